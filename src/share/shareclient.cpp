#include "share/shareclient.h"

#include "base/clock.h"
#include "diag/logwrite.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>

#include <cstdlib>
#include <memory>

namespace {

constexpr char kProductTag[] = "kv";

// What the platform's legacy URL escaping leaves as it is besides letters,
// digits and "-._~": the URL punctuation.
const QByteArray kUnescaped = QByteArrayLiteral("!#$&'()*+,/:;=?@[]");

struct Answer {
    QByteArray body;
    bool tooLarge = false;
};

int httpStatus(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

ShareClient::ShareClient(const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), network_(new QNetworkAccessManager(this))
{
}

ShareClient::~ShareClient()
{
    if (upload_)
        upload_->abort();
}

quint64 ShareClient::getHash(const QString& path, const QString& deviceId)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(QByteArray(kProductTag) + deviceId.toUtf8());
    QByteArray chunk(16384, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read <= 0)
            break;
        md5.addData(QByteArrayView(chunk.constData(), read));
    }
    const QByteArray digest = md5.result();
    quint64 hash = 0;
    for (int i = 7; i >= 0; --i)
        hash = hash << 8 | quint8(digest[i]);
    return hash;
}

QString ShareClient::languageTag(const QStringList& preferredLanguages)
{
    const QString first = preferredLanguages.value(0);
    for (const char* chinese : {"zh-Hans-CN", "zh-Hans", "zh-CN"})
        if (first.compare(QLatin1String(chinese), Qt::CaseInsensitive) == 0)
            return QStringLiteral("zh-CN");
    return QStringLiteral("en-US");
}

QString ShareClient::getLanguage() { return languageTag(QLocale::system().uiLanguages()); }

QByteArray ShareClient::queryText(const Query& query)
{
    const QByteArray name =
        query.path.isEmpty() ? QByteArray() : QUrl::toPercentEncoding(QFileInfo(query.path).fileName(), kUnescaped);
    return QByteArrayLiteral("v=") + kProductTag + "&d=" + query.deviceId.toUtf8() + "&s=" + (query.password ? "1" : "0")
         + "&n=" + name + "&h=" + QByteArray::number(query.hash) + "&i=" + QByteArray::number(query.index)
         + "&t=" + QByteArray::number(query.time) + "&r=" + QByteArray::number(query.random)
         + "&e=" + QByteArray::number(query.expires) + "&l=" + query.language.toUtf8()
         + "&c=" + QByteArray::number(query.size);
}

QByteArray ShareClient::authorization(const QByteArray& key, const QByteArray& query)
{
    return (QMessageAuthenticationCode::hash(query, key, QCryptographicHash::Sha1) + query).toBase64();
}

QByteArray ShareClient::getAuthorization(const QString& path, const QString& deviceId, quint64 hash, quint32 index,
                                         quint32 expires, bool password) const
{
    Query query;
    query.deviceId = deviceId;
    query.password = password;
    query.path = path;
    query.hash = hash;
    query.index = index;
    query.time = quint64(std::max<qint64>(clock_.secondsSinceEpoch(), 0));
    // The range of the C library's generator, from a properly seeded source,
    // so that two runs do not repeat each other's tokens.
    query.random = QRandomGenerator::system()->bounded(quint32(RAND_MAX) + 1u);
    query.expires = expires;
    query.language = getLanguage();
    query.size = path.isEmpty() ? 0 : quint32(quint64(QFileInfo(path).size()) & 0xffffffffu);
    return authorization(configuration_.key, queryText(query));
}

std::optional<QString> ShareClient::getMimeType(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return std::nullopt;
    // By the extension only, as the service expects; unknown ones are octets.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(info.fileName());
    if (types.isEmpty())
        return QStringLiteral("application/octet-stream");
    return types.first().name();
}

QByteArray ShareClient::uploadBody(const QByteArray& boundary, const QString& fileName, const QString& mimeType,
                                   const QByteArray& content)
{
    // The service reads the name unquoted; only the characters that could end
    // the header or start another are replaced.
    QString headerName = fileName;
    for (QChar& c : headerName)
        if (c == u'\r' || c == u'\n' || c == u'"')
            c = u'_';
    QByteArray body;
    body.reserve(content.size() + 256);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=file; filename=" + headerName.toUtf8() + "\r\n";
    body += "Content-Type: " + mimeType.toUtf8() + "\r\n\r\n";
    body += content;
    body += "\r\n--" + boundary + "--";
    return body;
}

int ShareClient::percent(qint64 written, qint64 expected)
{
    if (expected <= 0)
        return -1;
    return int(written * 100 / expected);
}

bool ShareClient::endpointUsable() const
{
    return configuration_.endpoint.isValid() && configuration_.endpoint.scheme() == u"https";
}

QNetworkRequest ShareClient::request() const
{
    QNetworkRequest request(configuration_.endpoint);
    request.setTransferTimeout(configuration_.timeoutMs);
    if (!configuration_.caCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(configuration_.caCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

void ShareClient::collect(QNetworkReply* reply, QByteArray* buffer, bool* tooLarge)
{
    if (!reply->isOpen())
        return; // aborted or timed out
    const QByteArray data = reply->readAll();
    if (*tooLarge)
        return;
    if (buffer->size() + data.size() > configuration_.maxAnswerBytes) {
        *tooLarge = true;
        buffer->clear();
        reply->abort();
        return;
    }
    buffer->append(data);
}

void ShareClient::cacheHit(const QString& path, const QByteArray& auth)
{
    if (!endpointUsable()) {
        uploadFile(path, auth);
        return;
    }
    QNetworkRequest lookUp = request();
    lookUp.setRawHeader("Authorization", auth);
    QNetworkReply* reply = network_->get(lookUp);
    auto answer = std::make_shared<Answer>();
    connect(reply, &QNetworkReply::readyRead, this,
            [this, reply, answer] { collect(reply, &answer->body, &answer->tooLarge); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer, path, auth] {
        reply->deleteLater();
        if (!answer->tooLarge)
            collect(reply, &answer->body, &answer->tooLarge);
        if (reply->error() == QNetworkReply::NoError && httpStatus(reply) == 200 && !answer->tooLarge) {
            const UploadResponse response =
                UploadResponse::fromString(QString::fromUtf8(answer->body), quint64(clock_.secondsSinceEpoch()));
            if (!response.downloadUrl.isEmpty()) {
                logWrite("文件极速上传完成: %@", response.downloadUrl);
                emit shared(response, true);
                return;
            }
        }
        uploadFile(path, auth);
    });
}

void ShareClient::uploadFile(const QString& path, const QByteArray& auth)
{
    const std::optional<QString> mimeType = getMimeType(path);
    if (!mimeType) {
        emit mimeTypeUnknown();
        return;
    }
    if (upload_) {
        // A new upload replaces the one still running.
        upload_->disconnect(this);
        upload_->abort();
        upload_->deleteLater();
    }
    responseData_.clear();
    responseTooLarge_ = false;
    lastPercent_ = 0;

    QFile file(path);
    if (!endpointUsable() || !file.open(QIODevice::ReadOnly)) {
        logWrite("HTTP请求失败");
        emit uploadFailed();
        return;
    }
    const QByteArray boundary = QByteArray::number(clock_.secondsSinceEpoch(), 16);
    const QByteArray body = uploadBody(boundary, QFileInfo(path).fileName(), *mimeType, file.readAll());
    QNetworkRequest post = request();
    post.setRawHeader("Authorization", auth);
    post.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    QNetworkReply* reply = network_->post(post, body);
    upload_ = reply;
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 written, qint64 expected) {
        const int now = percent(written, expected);
        if (now < 0 || now == lastPercent_)
            return;
        lastPercent_ = now;
        emit uploadProgress(now);
    });
    connect(reply, &QNetworkReply::readyRead, this,
            [this, reply] { collect(reply, &responseData_, &responseTooLarge_); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { uploadFinished(reply); });
}

void ShareClient::uploadFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (upload_ == reply)
        upload_.clear();
    if (!responseTooLarge_)
        collect(reply, &responseData_, &responseTooLarge_);
    if (reply->error() != QNetworkReply::NoError || httpStatus(reply) != 200 || responseTooLarge_) {
        emit uploadFailed();
        return;
    }
    const UploadResponse response =
        UploadResponse::fromString(QString::fromUtf8(responseData_), quint64(clock_.secondsSinceEpoch()));
    responseData_.clear();
    if (response.downloadUrl.isEmpty()) {
        emit uploadFailed();
        return;
    }
    logWrite("文件上传完成: %@", response.downloadUrl);
    emit shared(response, false);
}

void ShareClient::qrSync(const QByteArray& auth)
{
    if (!endpointUsable())
        return;
    QNetworkRequest sync = request();
    sync.setRawHeader("Authorization", auth);
    QNetworkReply* reply = network_->get(sync);
    auto answer = std::make_shared<Answer>();
    connect(reply, &QNetworkReply::readyRead, this,
            [this, reply, answer] { collect(reply, &answer->body, &answer->tooLarge); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer] {
        reply->deleteLater();
        if (!answer->tooLarge)
            collect(reply, &answer->body, &answer->tooLarge);
        if (reply->error() != QNetworkReply::NoError || httpStatus(reply) != 200 || answer->tooLarge)
            return; // a failed sync is silent
        const UploadResponse response =
            UploadResponse::fromString(QString::fromUtf8(answer->body), quint64(clock_.secondsSinceEpoch()));
        if (!response.downloadUrl.isEmpty())
            logWrite("从服务器成功获取本地资料分享链接: %@", response.downloadUrl);
        emit synced(response);
    });
}
