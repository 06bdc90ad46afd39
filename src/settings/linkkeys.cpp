/*
 * Turns a label into a keyboard stop for its link. install attaches one filter object as the
 * label's child and sets the label up only the first time. eventFilter turns Enter, Return or
 * Space into the label's linkActivated signal with the stored address.
 */
#include "settings/linkkeys.h"

#include "settings/roleaccessible.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStyle>

void LinkKeys::install(QLabel* label, const QString& href)
{
    // Finding an existing direct child keeps a repeated install from adding a second filter; only
    // the address is replaced.
    auto* keys = label->findChild<LinkKeys*>(QString(), Qt::FindDirectChildrenOnly);
    if (!keys) {
        keys = new LinkKeys(label);
        label->installEventFilter(keys);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        label->setFocusPolicy(Qt::StrongFocus);
        // Styled as a link that can have the focus.
        label->setObjectName(QStringLiteral("Link"));
        RoleAccessible::assign(label, QAccessible::Link);
        // Unpolish then polish, so that style sheet rules keyed to the new object name apply at
        // once.
        label->style()->unpolish(label);
        label->style()->polish(label);
    }
    keys->href_ = href;
}

bool LinkKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
        return false;
    emit static_cast<QLabel*>(watched)->linkActivated(href_);
    return true;
}
