/*
 * Runs the client side of the file share service. A share first checks the file's entry, then
 * reads and hashes the file on a pool thread, builds a signed token and asks the service with a
 * GET whether it already holds the file. Only when no address comes back is the file posted as a
 * multipart body. Worker results return through the watcher reading_, whose single pending
 * continuation whenRead_ is taken once; network answers return through finished signals on the
 * owner's thread. upload_ is the one running upload, and a newer post replaces it; every request
 * has its answer size capped by BoundedAnswer and is aborted by a deadline timer owned by its
 * reply.
 */
#include "share/shareclient.h"

#include "base/clock.h"
#include "diag/boundedanswer.h"
#include "diag/logexcerpt.h"
#include "diag/logwrite.h"
#include "platform/regularfile.h"
#include "platform/signalstack.h"

#include <QCryptographicHash>
#include <QDir>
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
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

// The same tag prefixes the data hashed in digest and fills the v= field of every token's query.
constexpr char kProductTag[] = "kv";

// What the platform's legacy URL escaping leaves as it is besides letters,
// digits and "-._~": the URL punctuation.
const QByteArray kUnescaped = QByteArrayLiteral("!#$&'()*+,/:;=?@[]");

// An invalid attribute gives 0 when the reply carries no HTTP status, so the callers' test for 200
// counts it as a failure.
int httpStatus(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

// network_ is parented to this client, so it is destroyed with it.
ShareClient::ShareClient(const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), network_(new QNetworkAccessManager(this))
{
    // Connected once for the client's life; each readInBackground only swaps the watched future,
    // so this one lambda serves every read.
    connect(&reading_, &QFutureWatcher<LoadedFile>::finished, this, [this] {
        if (!reading_.isFinished())
            return; // a late signal of a read that a newer one replaced
        // The continuation is taken out before it is called, so it runs at most once per read, and
        // a finish with no continuation waiting does nothing.
        const std::function<void(const LoadedFile&)> then = std::exchange(whenRead_, nullptr);
        if (then)
            then(reading_.result());
    });
}

ShareClient::~ShareClient()
{
    // Aborting finishes the reply at once: no signal of a half-destroyed
    // client may reach its owner.
    if (upload_) {
        // Disconnecting first keeps the finished signal that abort raises from reaching
        // uploadFinished.
        upload_->disconnect(this);
        upload_->abort();
    }
}

ShareClient::FileCheck ShareClient::checkFile(const QString& path)
{
    // Only what the file chooser gives: an absolute path, so that nothing is
    // taken from the working folder.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return FileCheck::Missing;
    // Only the entry is looked at (a link is followed), nothing is opened:
    // a FIFO here must not hold up the chooser.
    const QFileInfo entry(path);
    if (!entry.exists())
        return FileCheck::Missing;
    if (!entry.isFile())
        return FileCheck::NotRegular;
    if (entry.size() == 0)
        return FileCheck::Empty;
    // A file of exactly kMaxFileBytes is already refused here, matching readFile's read limit of
    // one byte less: 10485760 bytes gives TooLarge, 10485759 gives Ok.
    if (entry.size() >= kMaxFileBytes)
        return FileCheck::TooLarge;
    return FileCheck::Ok;
}

ShareClient::FileCheck ShareClient::readFile(const QString& path, QByteArray* content)
{
    content->clear();
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return FileCheck::Missing;
    // A share is smaller than the limit: a file of exactly the limit is refused.
    switch (regularfile::read(path, kMaxFileBytes - 1, content)) {
    // The read can find the file empty although checkFile saw bytes, when the file shrank in
    // between.
    case regularfile::Result::Ok: return content->isEmpty() ? FileCheck::Empty : FileCheck::Ok;
    case regularfile::Result::NotRegular: return FileCheck::NotRegular;
    case regularfile::Result::TooLarge: return FileCheck::TooLarge;
    // Missing and Unreadable both end as Missing, since FileCheck has no separate unreadable case.
    case regularfile::Result::Missing:
    case regularfile::Result::Unreadable: break;
    }
    return FileCheck::Missing;
}

quint64 ShareClient::digest(const QByteArray& content, const QString& deviceId)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(QByteArray(kProductTag) + deviceId.toUtf8());
    md5.addData(content);
    const QByteArray result = md5.result();
    quint64 hash = 0;
    // The loop starts at result[7] as the most significant byte, so a digest beginning 01 02 03 04
    // 05 06 07 08 gives 0x0807060504030201.
    for (int i = 7; i >= 0; --i)
        hash = hash << 8 | quint8(result[i]);
    return hash;
}

quint64 ShareClient::getHash(const QString& path, const QString& deviceId)
{
    QByteArray content;
    const FileCheck check = readFile(path, &content);
    // An empty file has a digest; it is the share that refuses it.
    return check == FileCheck::Ok || check == FileCheck::Empty ? digest(content, deviceId) : 0;
}

QString ShareClient::languageTag(const QStringList& preferredLanguages)
{
    const QString first = preferredLanguages.value(0);
    // Only the first preferred language counts, compared without case: "zh-hans-cn" gives zh-CN,
    // while "zh-TW", an empty list or a Chinese tag in second place gives en-US.
    for (const char* chinese : {"zh-Hans-CN", "zh-Hans", "zh-CN"})
        if (first.compare(QLatin1String(chinese), Qt::CaseInsensitive) == 0)
            return QStringLiteral("zh-CN");
    return QStringLiteral("en-US");
}

QString ShareClient::getLanguage() { return languageTag(QLocale::system().uiLanguages()); }

QByteArray ShareClient::queryText(const Query& query)
{
    // The name is the path's last component, percent-encoded with URL punctuation kept; with no
    // path (a sync) n= stays empty, so a query begins like "v=kv&d=abc&s=0&n=&h=0".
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
    // The 20-byte SHA-1 MAC comes first and the plain query after it, both inside one Base64
    // string.
    return (QMessageAuthenticationCode::hash(query, key, QCryptographicHash::Sha1) + query).toBase64();
}

QByteArray ShareClient::getAuthorization(const QString& path, const QString& deviceId, quint64 hash, quint32 index,
                                         quint32 expires, bool password) const
{
    // Only the low 32 bits of the size go into the token: a 4294967297-byte file carries size 1,
    // and an empty path carries 0.
    const quint32 size = path.isEmpty() ? 0 : quint32(quint64(QFileInfo(path).size()) & 0xffffffffu);
    return token(path, size, deviceId, hash, index, expires, password);
}

QByteArray ShareClient::token(const QString& path, quint32 size, const QString& deviceId, quint64 hash, quint32 index,
                              quint32 expires, bool password) const
{
    Query query;
    query.deviceId = deviceId;
    query.password = password;
    query.path = path;
    query.hash = hash;
    query.index = index;
    // A clock before the epoch is clamped to 0 instead of wrapping to a huge unsigned time.
    query.time = quint64(std::max<qint64>(clock_.secondsSinceEpoch(), 0));
    // The range of the C library's generator, from a properly seeded source,
    // so that two runs do not repeat each other's tokens.
    query.random = QRandomGenerator::system()->bounded(quint32(RAND_MAX) + 1u);
    query.expires = expires;
    query.language = getLanguage();
    query.size = size;
    return authorization(configuration_.key, queryText(query));
}

std::optional<QString> ShareClient::getMimeType(const QString& path)
{
    const QFileInfo info(path);
    // Only a missing file yields no type, which leads to mimeTypeUnknown; a file with an
    // unfamiliar extension still gets one.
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
    // For example, the name a"b.txt appears in the header as a_b.txt.
    for (QChar& c : headerName)
        if (c == u'\r' || c == u'\n' || c == u'"')
            c = u'_';
    QByteArray body;
    // The 256 spare bytes cover the boundary lines and headers for ordinary names, so appending
    // seldom reallocates.
    body.reserve(content.size() + 256);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=file; filename=" + headerName.toUtf8() + "\r\n";
    body += "Content-Type: " + mimeType.toUtf8() + "\r\n\r\n";
    body += content;
    // The closing boundary has no CRLF after it.
    body += "\r\n--" + boundary + "--";
    return body;
}

int ShareClient::percent(qint64 written, qint64 expected)
{
    if (expected <= 0)
        return -1;
    // Truncates: 999 of 1000 gives 99, so 100 is reported only once every byte is written.
    return int(written * 100 / expected);
}

bool ShareClient::endpointUsable() const
{
    // Anything but https is refused, so no request carrying a token goes out over plain HTTP.
    return configuration_.endpoint.isValid() && configuration_.endpoint.scheme() == u"https";
}

QNetworkRequest ShareClient::request() const
{
    QNetworkRequest request(configuration_.endpoint);
    // The idle limit ends a stalled transfer early; the deadline of each
    // request bounds the whole of it.
    request.setTransferTimeout(configuration_.timeoutMs);
    // The token is for the service alone: no redirect to another host, port
    // or scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    BoundedAnswer::prepare(&request);
    // The configured PEM file is added to the default trust store, which is kept.
    if (!configuration_.caCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(configuration_.caCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

void ShareClient::setDeadline(QNetworkReply* reply, qint64 ms)
{
    // Parented to the reply, the timer is destroyed with it and cannot fire on a reply already
    // gone.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] { reply->abort(); });
    // A negative ms fires at once, and anything above INT_MAX ms is capped instead of overflowing
    // the int.
    deadline->start(int(std::clamp<qint64>(ms, 0, INT_MAX)));
}

void ShareClient::readInBackground(const QString& path, const QString& deviceId,
                                   std::function<void(const LoadedFile&)> then)
{
    // The continuation of an earlier read still running is dropped here; that read's result is
    // never handed on.
    whenRead_ = std::move(then);
    // The worker sees copies only; what it finds comes back through the
    // watcher, on this thread.
    reading_.setFuture(QtConcurrent::run([path, deviceId] {
        const SignalStack signalStack; // a pool thread: a stack overflow here is reported too
        LoadedFile file;
        file.check = readFile(path, &file.content);
        // A refused file gets no hash; readFile's limit keeps the content under kMaxFileBytes.
        if (file.check == FileCheck::Ok)
            file.hash = digest(file.content, deviceId);
        return file;
    }));
}

void ShareClient::share(const QString& path, const QString& deviceId, bool password)
{
    // The entry is checked on this thread, so a plainly bad file is refused without a worker; the
    // worker checks again because the file may change meanwhile.
    if (const FileCheck check = checkFile(path); check != FileCheck::Ok) {
        emit fileRefused(check);
        return;
    }
    readInBackground(path, deviceId, [this, path, deviceId, password](const LoadedFile& file) {
        if (file.check != FileCheck::Ok) {
            emit fileRefused(file.check);
            return;
        }
        // The token's size and hash are those of the bytes actually read, with index 0 and
        // kFileLifetime as its expiry.
        const QByteArray auth = token(path, quint32(file.content.size()), deviceId, file.hash, 0, kFileLifetime, password);
        // The bytes that were hashed are the bytes that are sent.
        lookUp(auth, [this, path, auth, content = file.content] {
            const std::optional<QString> mimeType = getMimeType(path);
            if (!mimeType) {
                emit mimeTypeUnknown();
                return;
            }
            post(path, *mimeType, auth, content);
        });
    });
}

void ShareClient::cacheHit(const QString& path, const QByteArray& auth)
{
    lookUp(auth, [this, path, auth] { uploadFile(path, auth); });
}

void ShareClient::lookUp(const QByteArray& auth, std::function<void()> fallback)
{
    // With no usable endpoint there is nothing to ask; the fallback still runs, and its post then
    // reports uploadFailed.
    if (!endpointUsable()) {
        fallback();
        return;
    }
    get(auth, [this, fallback = std::move(fallback)](const std::optional<UploadResponse>& response) {
        // A failed request, a refusal and an answer without an address all fall through to the
        // fallback.
        if (response && !response->downloadUrl.isEmpty()) {
            logWrite("文件极速上传完成: %@", logexcerpt::excerpt(response->downloadUrl));
            emit shared(*response, true);
            return;
        }
        fallback();
    });
}

void ShareClient::get(const QByteArray& auth, std::function<void(const std::optional<UploadResponse>&)> then)
{
    QNetworkRequest signedRequest = request();
    signedRequest.setRawHeader("Authorization", auth);
    QNetworkReply* reply = network_->get(signedRequest);
    // The body is read no further than maxAnswerBytes; a larger answer shows up as a refusal
    // below.
    BoundedAnswer* answer = BoundedAnswer::read(reply, configuration_.maxAnswerBytes);
    setDeadline(reply, configuration_.timeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer, then = std::move(then)] {
        // deleteLater rather than delete, because the reply is still inside its finished signal.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError || httpStatus(reply) != 200
            || answer->refusal() != BoundedAnswer::Refusal::None) {
            then(std::nullopt);
            return;
        }
        then(UploadResponse::fromString(QString::fromUtf8(answer->body()), quint64(clock_.secondsSinceEpoch())));
    });
}

void ShareClient::uploadFile(const QString& path, const QByteArray& auth)
{
    const std::optional<QString> mimeType = getMimeType(path);
    if (!mimeType) {
        emit mimeTypeUnknown();
        return;
    }
    // The device id is left empty: the hash that the read computes is not used on this path, only
    // the check and the content.
    readInBackground(path, QString(), [this, path, auth, mimeType = *mimeType](const LoadedFile& file) {
        if (file.check != FileCheck::Ok) {
            emit fileRefused(file.check);
            return;
        }
        post(path, mimeType, auth, file.content);
    });
}

void ShareClient::post(const QString& path, const QString& mimeType, const QByteArray& auth, const QByteArray& content)
{
    if (upload_) {
        // A new upload replaces the one still running.
        upload_->disconnect(this);
        upload_->abort();
        upload_->deleteLater();
    }
    // Reset so that the first progress of the new upload is reported even when it equals the old
    // upload's last value.
    lastPercent_ = 0;

    if (!endpointUsable()) {
        logWrite("HTTP请求失败");
        emit uploadFailed();
        return;
    }
    // The boundary is the current time in hex; 255 seconds would give "ff".
    const QByteArray boundary = QByteArray::number(clock_.secondsSinceEpoch(), 16);
    const QByteArray body = uploadBody(boundary, QFileInfo(path).fileName(), mimeType, content);
    QNetworkRequest post = request();
    post.setRawHeader("Authorization", auth);
    post.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    QNetworkReply* reply = network_->post(post, body);
    // A QPointer, so it clears itself if the reply is destroyed elsewhere; isUploading reads it.
    upload_ = reply;
    BoundedAnswer* answer = BoundedAnswer::read(reply, configuration_.maxAnswerBytes);
    // The rate is at least 1 byte per second, so the division below can never be by zero.
    const qint64 rate = std::max<qint64>(configuration_.minUploadBytesPerSecond, 1);
    // For example, a 5000 ms timeout and a 1 MiB body at 32768 bytes/s give 5000 +
    // 1048576*1000/32768 = 37000 ms.
    setDeadline(reply, configuration_.timeoutMs + body.size() * 1000 / rate);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 written, qint64 expected) {
        const int now = percent(written, expected);
        // Only changes of a whole percent are signalled; -1 (an unknown total) is dropped.
        if (now < 0 || now == lastPercent_)
            return;
        lastPercent_ = now;
        emit uploadProgress(now);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer] { uploadFinished(reply, answer); });
}

void ShareClient::uploadFinished(QNetworkReply* reply, const BoundedAnswer* answer)
{
    reply->deleteLater();
    if (upload_ == reply)
        upload_.clear();
    // A transport error, a deadline abort, a non-200 status and an oversized or refused answer all
    // end as uploadFailed.
    if (reply->error() != QNetworkReply::NoError || httpStatus(reply) != 200
        || answer->refusal() != BoundedAnswer::Refusal::None) {
        emit uploadFailed();
        return;
    }
    const UploadResponse response =
        UploadResponse::fromString(QString::fromUtf8(answer->body()), quint64(clock_.secondsSinceEpoch()));
    // A 200 answer without an address counts as a failure too.
    if (response.downloadUrl.isEmpty()) {
        emit uploadFailed();
        return;
    }
    logWrite("文件上传完成: %@", logexcerpt::excerpt(response.downloadUrl));
    emit shared(response, false);
}

void ShareClient::qrSync(const QByteArray& auth)
{
    if (!endpointUsable())
        return;
    get(auth, [this](const std::optional<UploadResponse>& response) {
        if (!response)
            return; // a failed sync is silent
        if (!response->downloadUrl.isEmpty())
            logWrite("从服务器成功获取本地资料分享链接: %@", logexcerpt::excerpt(response->downloadUrl));
        // Unlike lookUp, this passes on an answer without an address as well.
        emit synced(*response);
    });
}
