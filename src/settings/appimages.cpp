/*
 * Loads the application's SVG images and its style sheet from the Qt resource system. Each call
 * parses the SVG anew.
 */
#include "settings/appimages.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace appimages {

namespace {

QString path(const QString& name) { return QStringLiteral(":/images/%1.svg").arg(name); }

} // namespace

bool exists(const QString& name) { return QFile::exists(path(name)); }

QIcon icon(const QString& name) { return QIcon(path(name)); }

QPixmap pixmap(const QString& name, QSize size, qreal devicePixelRatio)
{
    QSvgRenderer renderer(path(name));
    if (!renderer.isValid() || size.isEmpty())
        return {};
    // The backing store is in device pixels: 40x40 at ratio 1.5 gives 60x60, which is then drawn
    // through a logical 40x40 rectangle.
    QPixmap image(size * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

void render(QPainter& painter, const QString& name, const QRectF& target)
{
    QSvgRenderer renderer(path(name));
    if (renderer.isValid() && !target.isEmpty())
        renderer.render(&painter, target);
}

QString styleSheet()
{
    QFile file(QStringLiteral(":/style/presenter.qss"));
    // An empty string when the resource cannot be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace appimages
