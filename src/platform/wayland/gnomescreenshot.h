#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>

class QDBusPendingCallWatcher;
class QTemporaryDir;

namespace platform {

// One picture of an area of the desktop (in the compositor's pixels) as
// GNOME Shell composes it, through its screenshot service on the session bus
// (org.gnome.Shell.Screenshot), asked at once of `service` (the unique name
// compositorService found). The Shell writes a PNG file into a folder of
// ours that goes with the object; its answer arrives through the event
// loop. GNOME answers only programs it trusts. `taken` is called once: with
// the picture, or with a null image when the Shell refuses (refused: true),
// writes nonsense or is later than timeoutMs; never once the object is gone.
class GnomeScreenshot final : public QObject {
    Q_OBJECT

public:
    using Taken = std::function<void(const QImage& picture, bool refused)>;

    GnomeScreenshot(const QDBusConnection& bus, const QString& service, const QRect& area, int timeoutMs, Taken taken,
                    QObject* parent = nullptr);
    ~GnomeScreenshot() override;

private:
    void answered(QDBusPendingCallWatcher* call);
    void finish(const QImage& picture, bool refused);

    QRect area_;
    Taken taken_;
    std::unique_ptr<QTemporaryDir> folder_;
    QString file_;
    QTimer deadline_;
};

} // namespace platform
