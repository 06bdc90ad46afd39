#pragma once

#include "update/httpfetch.h"
#include "update/retryschedule.h"
#include "update/updateservices.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

// The package of the new version: fetched whole, retried like the manifest.
class UpgradeDownload final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = qint64(512) << 20;

    UpgradeDownload(const QUrl& defaultUrl, const UpdateServices& services, QObject* parent = nullptr);

    // An empty address fetches the default package.
    void request(const QString& url);
    // The most the package may hold (at most kMaxBytes); more is refused.
    void setMaxBytes(qint64 maxBytes);
    void retry();

    QString downloadURL() const { return downloadURL_; }
    qint64 statusCode() const { return statusCode_; }
    qint64 retryCount() const { return retries_.count(); }

signals:
    void downloadReady(UpgradeDownload* download, const QByteArray& data);
    void downloadAbort(UpgradeDownload* download);
    void downloadErrorNetwork(UpgradeDownload* download);
    void downloadErrorServer(UpgradeDownload* download);
    // A final no: an address that is not https or a package over the limit.
    void downloadRefused(UpgradeDownload* download, HttpFetch::Refusal refusal);

private:
    QUrl defaultUrl_;
    const UpdateServices& services_;
    HttpFetch* fetch_;
    qint64 statusCode_ = 0;
    RetrySchedule retries_;
    QString downloadURL_;
};
