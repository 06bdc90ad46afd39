#include "settings/tabviewcontroller.h"

TabViewController::TabViewController(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context)
{
    setObjectName(QStringLiteral("Page"));
    setAttribute(Qt::WA_StyledBackground);
}
