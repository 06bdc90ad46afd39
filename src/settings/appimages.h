#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;
class QWidget;

// The application's named images ("TrayPlugIn", "BatteryL3", ...), drawn from
// their SVG sources at the size asked for and the screen's pixel ratio.
namespace appimages {

QIcon icon(const QString& name);
QPixmap pixmap(const QString& name, QSize size, qreal devicePixelRatio = 1.0);
// Draws the image into a rectangle, sharp at any pixel ratio.
void render(QPainter& painter, const QString& name, const QRectF& target);
// Whether an image of that name exists.
bool exists(const QString& name);

// The dark style sheet of every window of the application.
QString styleSheet();

} // namespace appimages
