/*
 * Turns the share service's JSON answer into an UploadResponse, reading each member by its
 * expected type and falling back to an empty string or 0 rather than failing, so a partial or
 * malformed answer still yields a usable value.
 */
#include "share/uploadresponse.h"

#include "diag/logexcerpt.h"
#include "diag/logwrite.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace {

QString stringMember(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // A member of any other type, such as a number or null, reads as an empty string.
    return value.isString() ? value.toString() : QString();
}

// A number member in [0, max]; a numeric string counts too, anything else
// (missing, negative, not a number) is 0.
quint64 numberMember(const QJsonObject& object, const char* name, quint64 max)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isString()) {
        bool ok = false;
        // Trimmed so that " 42 " counts; a string that is not a whole number, such as "1.5", gives
        // 0.
        const quint64 number = value.toString().trimmed().toULongLong(&ok);
        return ok ? std::min(number, max) : 0;
    }
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // Written as !(number > 0) so that zero, negatives and NaN all give 0.
    if (!(number > 0))
        return 0;
    // Clamped while still a double, since converting a double beyond the integer's range is
    // undefined; 1e30 as FileSize gives 4294967295.
    if (number >= double(max))
        return max;
    // A fraction is dropped: 12.9 gives 12.
    return quint64(std::floor(number));
}

} // namespace

UploadResponse UploadResponse::fromString(const QString& body, quint64 now)
{
    UploadResponse response;
    response.expired = now;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        logWrite("节点状态内容错误: %@", logexcerpt::excerpt(body));
        return response;
    }
    const QJsonObject object = document.object();
    response.downloadUrl = stringMember(object, "DownloadUrl");
    response.logoUrl = stringMember(object, "Logo");
    response.securityCode = stringMember(object, "SecurityCode");
    response.fileName = stringMember(object, "FileName");
    response.fileSize = quint32(numberMember(object, "FileSize", std::numeric_limits<quint32>::max()));
    // Capped at half of quint64's range.
    response.expired = numberMember(object, "Expired", std::numeric_limits<quint64>::max() / 2);
    return response;
}
