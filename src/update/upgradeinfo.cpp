/*
 * Fetches the version manifest, parses it and reports through signals, with the same retry wiring
 * as the package download. A 200 body goes to versionParser, which walks the XML with
 * QXmlStreamReader. A start element with a known name sets the phase, text under that phase goes
 * to characters, which stores and logs the field, and an end element resets the phase. Closing the
 * "xml" element emits infoReady and schedules another request kRecheckSeconds later, so one object
 * keeps re-checking while it lives. A body that never closes it counts as a server error and is
 * not retried.
 */
#include "update/upgradeinfo.h"

#include "diag/logexcerpt.h"
#include "diag/logwrite.h"
#include "update/httpfetch.h"

#include <QXmlStreamReader>

#include <limits>

namespace {

// The manifest's elements and the phase each one sets.
qint64 phaseOf(QStringView name)
{
    // The phase is the index plus one, from version as 1 to sha256 as 8, and characters' case
    // numbers depend on this order. An unknown name gives -1, which leaves the current phase
    // unchanged.
    static const char* const names[] = {"version", "code", "name", "url", "time", "size", "md5", "sha256"};
    for (qint64 i = 0; i < qint64(std::size(names)); ++i)
        if (name == QLatin1String(names[i]))
            return i + 1;
    return -1;
}

} // namespace

UpgradeInfo::UpgradeInfo(const QUrl& manifest, const UpdateServices& services, QObject* parent)
    : QObject(parent), manifest_(manifest), services_(services), fetch_(new HttpFetch(services, kMaxBytes, this))
{
    connect(fetch_, &HttpFetch::failed, this, [this](const QString&) {
        logWrite("网络错误");
        retry();
        emit infoErrorNetwork(this);
    });
    connect(fetch_, &HttpFetch::refused, this, [this](HttpFetch::Refusal refusal) {
        if (refusal == HttpFetch::Refusal::NotHttps)
            logWrite("版本信息地址不是https地址，已拒绝: %@", logexcerpt::excerpt(manifest_.toString()));
        else
            logWrite("版本信息超过%lld字节，已拒绝", static_cast<long long>(kMaxBytes));
        emit infoRefused(this, refusal);
    });
    const auto serverError = [this] {
        logWrite("服务器返回错误");
        retry();
        emit infoErrorServer(this);
    };
    // A compressed answer is as unusable as a bad status.
    connect(fetch_, &HttpFetch::serverFailed, this, serverError);
    connect(fetch_, &HttpFetch::finished, this, [this, serverError](int status, const QByteArray& body) {
        statusCode_ = status;
        if (status != 200) {
            serverError();
            return;
        }
        logWrite("版本请求成功");
        versionParser(body);
    });
}

void UpgradeInfo::request()
{
    // statusCode_ is reset so that a status from an earlier attempt is not read while this one is
    // in flight.
    statusCode_ = 0;
    fetch_->get(manifest_);
}

void UpgradeInfo::retry()
{
    // When RetrySchedule gives no further delay the check is abandoned with infoAbort.
    const std::optional<qint64> delay = retries_.next(services_.random());
    if (!delay) {
        emit infoAbort(this);
        return;
    }
    logWrite("%lld秒后重新尝试获取版本信息", static_cast<long long>(*delay));
    services_.schedule(*delay, this, [this] { request(); });
}

qint64 UpgradeInfo::leadingInteger(const QString& text)
{
    // Examples: "  -42kB" gives -42, "abc" and "" give 0, and "99999999999" gives 2147483647.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    qint64 value = 0;
    // Each step caps the value at 2^31, so it cannot overflow however many digits follow, and a
    // negative result can reach exactly -2147483648.
    constexpr qint64 kLimit = qint64(std::numeric_limits<qint32>::max()) + 1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(value * 10 + (text[i].unicode() - u'0'), kLimit);
    if (negative)
        return -value;
    return std::min<qint64>(value, std::numeric_limits<qint32>::max());
}

void UpgradeInfo::characters(qint64 phase, const QString& text)
{
    switch (phase) {
    case 1:
        // A later element with the same name overwrites the stored value.
        appVersion_ = text;
        logWrite("程序版本: %@", logexcerpt::excerpt(text));
        break;
    case 2:
        appCode_ = leadingInteger(text);
        logWrite("程序版本码: %@", logexcerpt::excerpt(text));
        break;
    case 3:
        appName_ = text;
        logWrite("程序名称: %@", logexcerpt::excerpt(text));
        break;
    case 4:
        appUrl_ = text;
        logWrite("程序下载地址: %@", logexcerpt::excerpt(text));
        break;
    case 5: {
        const QString trimmed = text.trimmed();
        appTime_ = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!appTime_.isValid())
            appTime_ = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm"));
        logWrite("程序发布时间: %@", logexcerpt::excerpt(text));
        break;
    }
    case 6:
        appSize_ = leadingInteger(text);
        logWrite("程序字节数: %@", logexcerpt::excerpt(text));
        break;
    case 7:
        appMD5_ = text;
        logWrite("程序MD5: %@", logexcerpt::excerpt(text));
        break;
    case 8:
        appSHA256_ = text;
        logWrite("程序SHA256: %@", logexcerpt::excerpt(text));
        break;
    default:
        break;
    }
}

bool UpgradeInfo::versionParser(const QByteArray& data)
{
    qint64 parserPhase = 0;
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (const qint64 phase = phaseOf(reader.name()); phase > 0)
                parserPhase = phase;
            break;
        case QXmlStreamReader::Characters:
            // The reader hands over an element's text in one piece.
            if (!reader.isWhitespace() || parserPhase != 0)
                characters(parserPhase, reader.text().toString());
            break;
        case QXmlStreamReader::EndElement:
            // Any other end element resets the phase, so text after a closing tag is not stored
            // under the previous field.
            if (reader.name() == u"xml") {
                logWrite("版本信息提取完成");
                emit infoReady(this);
                // Only a manifest that parsed schedules the weekly re-check.
                services_.schedule(kRecheckSeconds, this, [this] { request(); });
                return true;
            }
            parserPhase = 0;
            break;
        default:
            break;
        }
    }
    // Not well formed, or a document that never closes "xml": either way no
    // manifest, and the check must end here.
    logWrite("版本信息解析错误");
    // Unlike the server-error path, no retry is asked for. statusCode_ is already 200 here, and
    // Upgrader takes that combination to mean the check has ended.
    emit infoErrorServer(this);
    return false;
}
