#pragma once

#include <QObject>

class QLabel;

// Lets the keyboard follow a label's one link as it follows a button: the
// label is one Tab stop (the toolkit's own link navigation makes it two, the
// first showing nothing), its style sheet shows the focus, and Enter or
// Space opens the link as a click does.
class LinkKeys final : public QObject {
    Q_OBJECT

public:
    // Makes `label`, which shows a link to `href`, such a stop; again for a
    // label that has one changes only where it leads.
    static void install(QLabel* label, const QString& href);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    QString href_;
};
