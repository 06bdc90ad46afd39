#pragma once

#include "support/wait.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

// A session bus of the test's own (a dbus-daemon of its own), with two
// connections on it: one for the service the test plays, one for the client
// under test.
class PrivateBus {
public:
    // False when dbus-daemon is not installed or did not start.
    bool start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return false;
        daemon_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted() || !waitUntil([this] { return daemon_.canReadLine(); }))
            return false;
        const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
        service_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, kService));
        client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, kClient));
        return service_->isConnected() && client_->isConnected();
    }

    ~PrivateBus()
    {
        service_.reset();
        client_.reset();
        QDBusConnection::disconnectFromBus(kService);
        QDBusConnection::disconnectFromBus(kClient);
        daemon_.kill();
        daemon_.waitForFinished();
    }

    QDBusConnection& service() { return *service_; }
    QDBusConnection& client() { return *client_; }

private:
    inline static const QString kService = QStringLiteral("test-service");
    inline static const QString kClient = QStringLiteral("test-client");
    QProcess daemon_;
    std::unique_ptr<QDBusConnection> service_;
    std::unique_ptr<QDBusConnection> client_;
};
