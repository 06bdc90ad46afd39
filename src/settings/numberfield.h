#pragma once

#include <QLineEdit>

// A field for a whole number from 1 to a maximum: only digits can be typed,
// never a 0 alone, and an empty field is 1 once left; the arrow keys step
// the value; Return and Tab apply it.
// The text is white while edited and yellow once applied.
class NumberField final : public QLineEdit {
    Q_OBJECT

public:
    explicit NumberField(int maximum, QWidget* parent = nullptr);

    int maximum() const { return maximum_; }
    int value() const { return text().toInt(); }
    // Shows a value; edited tells whether it differs from the applied one.
    void showValue(int value, bool edited);
    void setApplied(bool applied);
    bool isApplied() const { return applied_; }

signals:
    // The user typed or stepped to a value (0 when the text is empty).
    void valueEdited(int value);
    // Return or Tab.
    void applyRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    int maximum_;
    bool applied_ = true;
};
