/*
 * Keeps one running copy per user through a local socket. claim first tries to connect; if a copy
 * answers it gives up, else it listens, removing a leftover socket once if needed, and turns each
 * received line into a signal. Clients speak a line protocol through send: "reopen\n" raises
 * reopenRequested, and "command X\n" raises commandReceived with X. release closes the server and
 * also runs from the destructor.
 */
#include "app/singleinstance.h"

#include "appinfo.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

// Bounds each blocking wait, the connects in claim and send and the write in send, to one second.
constexpr int kTimeoutMs = 1000;
const QByteArray kReopen = QByteArrayLiteral("reopen\n");

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() { release(); }

QString SingleInstance::defaultName()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/'
         + QLatin1String(appinfo::kIdentifier) + QStringLiteral(".instance");
}

bool SingleInstance::claim()
{
    QLocalSocket probe;
    probe.connectToServer(name_);
    // Any answer within the timeout means another copy listens, so this one must not.
    if (probe.waitForConnected(kTimeoutMs))
        return false;
    server_ = new QLocalServer(this);
    // Limits the socket to the current user, in keeping with the per-user runtime folder.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // Nobody answered, so the socket is left over from a copy that died.
        QLocalServer::removeServer(name_);
        server_->listen(name_);
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // Drains every pending connection, since one newConnection signal may stand for several.
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            const auto read = [this, peer] {
                while (peer->canReadLine()) {
                    // At most 256 bytes per read; a longer line comes back in pieces, and a piece
                    // without its final newline matches neither form and is dropped.
                    const QByteArray line = peer->readLine(256);
                    if (line == kReopen)
                        emit reopenRequested();
                    else if (line.startsWith("command ") && line.endsWith('\n'))
                        emit commandReceived(QString::fromUtf8(line.mid(8).chopped(1)));
                }
            };
            connect(peer, &QLocalSocket::readyRead, this, read);
            // Called at once as well, because data may have arrived before the readyRead
            // connection was made.
            read();
        }
    });
    return true;
}

bool SingleInstance::activateOther() { return send(kReopen); }

bool SingleInstance::sendCommand(const QString& command) { return send("command " + command.toUtf8() + '\n'); }

bool SingleInstance::send(const QByteArray& line)
{
    QLocalSocket peer;
    peer.connectToServer(name_);
    if (!peer.waitForConnected(kTimeoutMs))
        return false;
    peer.write(line);
    // True means the bytes were written within the timeout, not that the other copy acted on them.
    const bool written = peer.waitForBytesWritten(kTimeoutMs);
    peer.disconnectFromServer();
    return written;
}

void SingleInstance::release()
{
    // Has no effect when not listening, so a second call, or the destructor after release, does
    // nothing.
    if (!server_)
        return;
    server_->close();
    delete server_;
    server_ = nullptr;
}
