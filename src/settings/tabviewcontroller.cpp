/*
 * Base of every settings page: it names itself so the style sheet can paint it and keeps the
 * context it was built with. It supplies the shared on/off switch and a way to measure the page's
 * current size hint.
 */
#include "settings/tabviewcontroller.h"

#include "settings/appimages.h"

#include <QLayout>
#include <QPushButton>

TabViewController::TabViewController(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context)
{
    setObjectName(QStringLiteral("Page"));
    setAttribute(Qt::WA_StyledBackground);
}

QSize TabViewController::currentSizeHint()
{
    // Each descendant's cached geometry is dropped first, then every layout's cache, and only then
    // is the hint read.
    for (QWidget* child : findChildren<QWidget*>())
        child->updateGeometry();
    for (QLayout* layout : findChildren<QLayout*>())
        layout->invalidate();
    return QWidget::sizeHint();
}

QPushButton* TabViewController::switchButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("Switch"));
    button->setIconSize(QSize(44, 25));
    button->setFixedSize(48, 28);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus); // an image button, yet Tab and Space reach it
    button->setCheckable(true);              // so that a screen reader hears on or off
    return button;
}

void TabViewController::showSwitch(QPushButton* button, bool on, const QString& offImage)
{
    // The icon shows the state, the "on" property lets style sheet selectors match it, and the
    // checked state is what a screen reader reports.
    button->setIcon(appimages::icon(on ? QStringLiteral("SwitchOn") : offImage));
    button->setProperty("on", on);
    button->setChecked(on);
}
