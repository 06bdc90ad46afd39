#include "settings/tabviewcontroller.h"

#include <QLayout>

TabViewController::TabViewController(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context)
{
    setObjectName(QStringLiteral("Page"));
    setAttribute(Qt::WA_StyledBackground);
}

QSize TabViewController::currentSizeHint()
{
    for (QWidget* child : findChildren<QWidget*>())
        child->updateGeometry();
    for (QLayout* layout : findChildren<QLayout*>())
        layout->invalidate();
    return QWidget::sizeHint();
}
