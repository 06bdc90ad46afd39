/*
 * Fetches the new package through one HttpFetch and turns its outcomes into this class's signals.
 * A network failure, a compressed answer or any status other than 200 first asks retry() for a
 * delay and then emits the matching failure signal; a refusal ends the download without a retry; a
 * 200 body goes out in downloadReady. retry repeats the last address used and emits downloadAbort
 * once the schedule gives no further delay.
 */
#include "update/upgradedownload.h"

#include "diag/logexcerpt.h"
#include "diag/logwrite.h"
#include "update/httpfetch.h"

#include <algorithm>

UpgradeDownload::UpgradeDownload(const QUrl& defaultUrl, const UpdateServices& services, QObject* parent)
    : QObject(parent), defaultUrl_(defaultUrl), services_(services), fetch_(new HttpFetch(services, kMaxBytes, this))
{
    connect(fetch_, &HttpFetch::failed, this, [this](const QString&) {
        logWrite("网络连接错误");
        retry();
        emit downloadErrorNetwork(this);
    });
    connect(fetch_, &HttpFetch::refused, this, [this](HttpFetch::Refusal refusal) {
        if (refusal == HttpFetch::Refusal::NotHttps)
            logWrite("软件包地址不是https地址，已拒绝: %@", logexcerpt::excerpt(downloadURL_));
        else
            logWrite("软件包超过%lld字节，已拒绝", static_cast<long long>(fetch_->maxBytes()));
        emit downloadRefused(this, refusal);
    });
    const auto serverError = [this] {
        logWrite("服务器返回错误");
        retry();
        emit downloadErrorServer(this);
    };
    // A compressed answer is as unusable as a bad status.
    connect(fetch_, &HttpFetch::serverFailed, this, serverError);
    connect(fetch_, &HttpFetch::finished, this, [this, serverError](int status, const QByteArray& body) {
        statusCode_ = status;
        if (status != 200) {
            serverError();
            return;
        }
        logWrite("软件下载成功");
        emit downloadReady(this, body);
    });
}

void UpgradeDownload::request(const QString& url)
{
    statusCode_ = 0;
    // The address is kept so that retry() and the refusal message use the same one; an empty one
    // falls back to the default package.
    downloadURL_ = url.isEmpty() ? defaultUrl_.toString() : url;
    fetch_->get(QUrl(downloadURL_));
}

// Negative values become 0 and larger ones are capped, so an announced 600 MiB still allows only
// 512 MiB.
void UpgradeDownload::setMaxBytes(qint64 maxBytes) { fetch_->setMaxBytes(std::clamp<qint64>(maxBytes, 0, kMaxBytes)); }

void UpgradeDownload::retry()
{
    const std::optional<qint64> delay = retries_.next(services_.random());
    if (!delay) {
        emit downloadAbort(this);
        return;
    }
    logWrite("%lld秒后重新尝试下载软件", static_cast<long long>(*delay));
    services_.schedule(*delay, this, [this] { request(downloadURL_); });
}
