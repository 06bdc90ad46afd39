/*
 * Gives chosen widgets an accessible role other than the one their class implies. assign records
 * the role as a widget property and, on its first call, installs a factory. When the accessibility
 * system asks for a widget's interface, the factory builds a RoleAccessible only for widgets
 * carrying that property. The overrides then fill in a name, the checked state and a press action
 * that the base class would leave out.
 */
#include "settings/roleaccessible.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocumentFragment>

namespace {

constexpr char kRoleProperty[] = "accessibleRole";

QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    // A widget never passed to assign has no such property and gets nullptr, which leaves it to
    // the other factories and the built-in interfaces.
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void RoleAccessible::assign(QWidget* widget, QAccessible::Role role)
{
    // The static initialiser runs once, so the factory is installed a single time however many
    // widgets are assigned.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, int(role));
}

RoleAccessible::RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

QString RoleAccessible::text(QAccessible::Text t) const
{
    QString text = QAccessibleWidget::text(t);
    // Only an empty Name is filled in; other texts, and a name that is already set, pass through
    // unchanged.
    if (t != QAccessible::Name || !text.isEmpty())
        return text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget()))
        return QString(button->text()).remove(u'&');
    if (const auto* label = qobject_cast<const QLabel*>(widget()))
        return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    return text;
}

QAccessible::State RoleAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget()); button && button->isCheckable()) {
        state.checkable = true;
        state.checked = button->isChecked();
        // A page tab is chosen rather than ticked.
        state.selectable = role() == QAccessible::PageTab;
        state.selected = state.selectable && button->isChecked();
    }
    return state;
}

QStringList RoleAccessible::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    if (qobject_cast<const QAbstractButton*>(widget()) || qobject_cast<const QLabel*>(widget()))
        names.prepend(pressAction());
    return names;
}

void RoleAccessible::doAction(const QString& actionName)
{
    // Any other action, and a press on a disabled widget, goes to the base class.
    if (actionName != pressAction() || !widget()->isEnabled()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
        button->click();
    } else if (qobject_cast<QLabel*>(widget())) {
        // As Enter on the link does.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The Return key press is what LinkKeys' filter turns into linkActivated for a label it
        // was installed on.
        QCoreApplication::sendEvent(widget(), &enter);
    }
}
