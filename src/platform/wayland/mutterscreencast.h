#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>

class QDBusMessage;

namespace platform {

// One picture of an area of GNOME's desktop (in the compositor's
// coordinates), every program's windows included, through Mutter's screen
// cast service on the session bus (org.gnome.Mutter.ScreenCast), which
// records the area into a PipeWire stream; the first frame is the picture.
// Asked at once of `service` (the unique name compositorService found); a
// session is opened for the picture and stopped once it is taken, and while
// it is open GNOME shows that the screen is being shared. Nothing waits.
// `taken` is called once: with the picture, or with a null image when the
// service refuses (refused: true), PipeWire fails or the whole is later than
// timeoutMs; never once the object is gone.
class MutterScreenCast final : public QObject {
    Q_OBJECT

public:
    using Taken = std::function<void(const QImage& picture, bool refused)>;

    MutterScreenCast(const QDBusConnection& bus, const QString& service, const QRect& area, int timeoutMs, Taken taken,
                     QObject* parent = nullptr);
    ~MutterScreenCast() override;

private slots:
    void streamAdded(uint node);

private:
    void created(const QString& session, const QDBusMessage& reply);
    void ask(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments,
             std::function<void(const QDBusMessage&)> answered);
    void finish(const QImage& picture, bool refused);
    void stop();

    QDBusConnection bus_;
    QString service_;
    QRect area_;
    Taken taken_;
    QString session_;
    QString stream_;
    QObject* frame_ = nullptr;
    QTimer deadline_;
};

} // namespace platform
