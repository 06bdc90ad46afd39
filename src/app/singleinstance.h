#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One copy of the application per user: the first copy listens on a local
// socket in the user's runtime folder; a later copy finds it there, asks it
// to come forward and ends.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket of this user's copy, in the user's runtime folder.
    static QString defaultName();

    // Answers true when this is the first copy (it then listens), false when
    // another copy runs.
    bool claim();
    // Asks the copy that runs to come forward; false when it did not answer in time.
    bool activateOther();
    // Hands a command to the copy that runs; false when none runs.
    bool sendCommand(const QString& command);
    // Stops listening, so that a new copy can start.
    void release();

signals:
    // Another copy was started and asks this one to come forward.
    void reopenRequested();
    // "presenter -c COMMAND" was run.
    void commandReceived(const QString& command);

private:
    bool send(const QByteArray& line);

    QString name_;
    QLocalServer* server_ = nullptr;
};
