#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;
class QSocketNotifier;

namespace platform {

// One picture of an area of the desktop (in KWin's coordinates) as KWin
// composes it, through its screenshot service on the session bus
// (org.kde.KWin.ScreenShot2), which KWin answers only for a program whose
// desktop entry asks for it. Asked at once of `service` (the unique name
// compositorService found); KWin answers, then writes the pixels into a
// pipe of ours, and both arrive through the event loop: nothing waits.
// `taken` is called once: with the picture, or with a null image when the
// service refuses (refused: true), answers nonsense, cuts the pixels short
// or is later than timeoutMs; never once the object is gone.
class KwinScreenshot final : public QObject {
    Q_OBJECT

public:
    using Taken = std::function<void(const QImage& picture, bool refused)>;

    KwinScreenshot(const QDBusConnection& bus, const QString& service, const QRect& area, int timeoutMs, Taken taken,
                   QObject* parent = nullptr);
    ~KwinScreenshot() override;

private:
    struct Layout {
        int width = 0;
        int height = 0;
        int stride = 0;
        QImage::Format format = QImage::Format_Invalid;
    };

    void answered(QDBusPendingCallWatcher* call);
    void readable();
    void complete();
    void finish(const QImage& picture, bool refused);
    void closePipe();

    QRect area_;
    Taken taken_;
    int pipe_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray pixels_;
    qsizetype mostBytes_ = 0; // the most an answer for this area can bring
    bool ended_ = false;      // KWin closed its end
    std::optional<Layout> layout_;
    QTimer deadline_;
};

} // namespace platform
