#pragma once

#include "update/httpfetch.h"
#include "update/retryschedule.h"
#include "update/updateservices.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

// The manifest of the newest version ("version.xml" on the update server):
// fetched, retried up to three times after a failure, and parsed element by
// element. Reports through its signals.
class UpgradeInfo final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = 1 << 20;
    static constexpr qint64 kRecheckSeconds = 604800; // seven days

    UpgradeInfo(const QUrl& manifest, const UpdateServices& services, QObject* parent = nullptr);

    void request();
    void retry();
    // Parses a manifest body; false (and logged) when it is not well formed.
    bool versionParser(const QByteArray& data);

    // The leading decimal integer of a text (spaces and a sign allowed),
    // limited to 32 bits; 0 when none.
    static qint64 leadingInteger(const QString& text);

    qint64 statusCode() const { return statusCode_; }
    qint64 retryCount() const { return retries_.count(); }
    QString appUrl() const { return appUrl_; }
    QString appName() const { return appName_; }
    QString appVersion() const { return appVersion_; }
    QString appMD5() const { return appMD5_; }
    QString appSHA256() const { return appSHA256_; }
    qint64 appCode() const { return appCode_; }
    qint64 appSize() const { return appSize_; }
    QDateTime appTime() const { return appTime_; }

signals:
    void infoReady(UpgradeInfo* info);
    void infoAbort(UpgradeInfo* info);
    void infoErrorNetwork(UpgradeInfo* info);
    void infoErrorServer(UpgradeInfo* info);
    // A final no: an address that is not https or an answer over the limit.
    void infoRefused(UpgradeInfo* info, HttpFetch::Refusal refusal);

private:
    void characters(qint64 phase, const QString& text);

    QUrl manifest_;
    const UpdateServices& services_;
    HttpFetch* fetch_;
    qint64 statusCode_ = 0;
    RetrySchedule retries_;
    QString appUrl_;
    QString appName_;
    QString appVersion_;
    QString appMD5_;
    QString appSHA256_;
    qint64 appCode_ = 0;
    qint64 appSize_ = 0;
    QDateTime appTime_;
};
