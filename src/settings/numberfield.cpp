#include "settings/numberfield.h"

#include <QKeyEvent>
#include <QValidator>

namespace {

// Digits that read as a whole number from 1 to the maximum; an empty text
// is allowed while editing, so that shortening is always possible, and
// becomes 1 when the editing ends.
class WholeNumberValidator final : public QValidator {
public:
    WholeNumberValidator(int maximum, QObject* parent) : QValidator(parent), maximum_(maximum) {}

    State validate(QString& input, int&) const override
    {
        if (input.isEmpty())
            return Intermediate;
        for (const QChar c : input)
            if (c < u'0' || c > u'9')
                return Invalid;
        bool ok = false;
        const long long value = input.toLongLong(&ok);
        return ok && value > 0 && value <= maximum_ ? Acceptable : Invalid;
    }
    // A field left empty takes the smallest value when the editing ends.
    void fixup(QString& input) const override
    {
        if (input.isEmpty())
            input = QStringLiteral("1");
    }

private:
    int maximum_;
};

} // namespace

NumberField::NumberField(int maximum, QWidget* parent) : QLineEdit(parent), maximum_(maximum)
{
    setValidator(new WholeNumberValidator(maximum, this));
    setAlignment(Qt::AlignCenter);
    setApplied(true);
    connect(this, &QLineEdit::textEdited, this, [this] { emit valueEdited(value()); });
}

void NumberField::showValue(int value, bool edited)
{
    setText(QString::number(value));
    setApplied(!edited);
}

void NumberField::setApplied(bool applied)
{
    applied_ = applied;
    setStyleSheet(applied ? QStringLiteral("color: #FFD66B;") : QStringLiteral("color: #FFFFFF;"));
}

void NumberField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        if (value() < maximum_)
            emit valueEdited(value() + 1);
        return;
    case Qt::Key_Down:
        if (value() >= 2)
            emit valueEdited(value() - 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit applyRequested();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

bool NumberField::focusNextPrevChild(bool next)
{
    // Tab applies the value, like Return, and moves on: the focus first, so
    // that applying, which gives the focus up, does not send it back to the
    // window's first control.
    const bool moved = QLineEdit::focusNextPrevChild(next);
    emit applyRequested();
    return moved;
}
