#pragma once

#include <QAccessibleWidget>

// What a screen reader is told of a widget whose class says less than it
// is: a push button that chooses a page (a page tab), a label that holds a
// link, a plain widget that is a window or an alert. It keeps the name,
// the checked state and the press of a button, and a link's press opens it.
class RoleAccessible final : public QAccessibleWidget {
public:
    // Gives `widget` that role for assistive technology; before anything
    // asked for its accessible interface.
    static void assign(QWidget* widget, QAccessible::Role role);

    RoleAccessible(QWidget* widget, QAccessible::Role role);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};
