/*
 * Turns newline-separated JSON read from a local socket into the bus's attached, inputReport and
 * removed signals, and writes output reports back as JSON lines. Bytes collect in pending_, and
 * onReadyRead hands each complete line to handleLine. attached_, open_ and refusing_ record each
 * receiver by id; open and close change only open_, so input reaches listeners only between the
 * two. Losing the connection clears all three, emits removed for each receiver and arms the
 * single-shot reconnect timer, and connectNow drops any partial line before the next attempt.
 */
#include "receiver/emulatedhidbus.h"

#include "diag/logwrite.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace {

// An unsigned field of the attach line, or nothing when it is missing, not
// a whole number or out of range.
std::optional<qint64> integerField(const QJsonObject& object, const char* key, qint64 max)
{
    // Every JSON number reads as a double, so a value must be a number; a string such as "20" is
    // refused.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Refuses negatives, values above max and fractions: 20.5 truncates to 20, which differs from
    // 20.5, so it fails, and 65536 fails against 0xFFFF.
    if (d < 0 || d > static_cast<double>(max) || d != static_cast<double>(static_cast<qint64>(d)))
        return std::nullopt;
    return static_cast<qint64>(d);
}

bool isHex(QByteArrayView text)
{
    // Only whole pairs of hex digits pass, so "abc" is refused; an empty string passes and becomes
    // an empty report.
    if (text.size() % 2 != 0)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

} // namespace

EmulatedHidBus::EmulatedHidBus(const QString& socketPath, QObject* parent) : HidBus(parent), path_(socketPath)
{
    // The timer is single-shot, so every failed attempt must re-arm it, giving one try per
    // kReconnectMs.
    reconnect_.setInterval(kReconnectMs);
    reconnect_.setSingleShot(true);
    connect(&reconnect_, &QTimer::timeout, this, &EmulatedHidBus::connectNow);
    connect(&socket_, &QLocalSocket::readyRead, this, &EmulatedHidBus::onReadyRead);
    connect(&socket_, &QLocalSocket::disconnected, this, &EmulatedHidBus::onDisconnected);
    // A failed attempt schedules the next one unless one is already waiting; a connection lost
    // after it was made is handled by onDisconnected instead.
    connect(&socket_, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        if (!isConnected() && !reconnect_.isActive())
            reconnect_.start();
    });
}

EmulatedHidBus::~EmulatedHidBus()
{
    // Detaching first means no signal raised by abort() can reach onDisconnected, which would emit
    // removed and restart the timer during destruction.
    socket_.disconnect(this);
    socket_.abort();
}

bool EmulatedHidBus::start()
{
    // Answers true even when the socket is missing, because a missing socket only means trying
    // again later.
    connectNow();
    return true;
}

void EmulatedHidBus::connectNow()
{
    // A socket that is already connected returns here without re-arming the timer.
    if (socket_.state() != QLocalSocket::UnconnectedState) {
        // Still failing to connect: look again later.
        if (!isConnected())
            reconnect_.start();
        return;
    }
    // Bytes left over from the previous connection must not be joined to the new connection's
    // first line.
    pending_.clear();
    discarding_ = false;
    socket_.connectToServer(path_);
}

void EmulatedHidBus::onDisconnected()
{
    // The ids are copied before clearing, so listeners of removed already see the bus without
    // those receivers.
    const QList<QString> ids = attached_.keys();
    attached_.clear();
    open_.clear();
    refusing_.clear();
    for (const QString& id : ids)
        emit removed(id);
    reconnect_.start();
}

void EmulatedHidBus::onReadyRead()
{
    pending_.append(socket_.readAll());
    qsizetype from = 0;
    for (;;) {
        // Lines are handled in place and the consumed prefix is removed once at the end, so a
        // partial line waits for the next read: with "a\nbc" pending, "a" is handled, two bytes
        // are removed and "bc" stays.
        const qsizetype end = pending_.indexOf('\n', from);
        if (end < 0)
            break;
        // The first line feed after an overlong line ends it, and that tail is dropped instead of
        // being parsed as a line.
        if (discarding_)
            discarding_ = false;
        else
            handleLine(QByteArrayView(pending_).sliced(from, end - from));
        from = end + 1;
    }
    pending_.remove(0, from);
    // Only the unterminated remainder is measured, once per read. The log shows its first 64
    // bytes, and everything up to the next line feed is skipped.
    if (pending_.size() > kMaxLineLength) {
        reject(QStringLiteral("line longer than %1 bytes").arg(kMaxLineLength), QByteArrayView(pending_).first(64));
        pending_.clear();
        discarding_ = true;
    }
}

void EmulatedHidBus::reject(const QString& reason, QByteArrayView line)
{
    // Quotes at most 200 bytes of the offending line.
    logWrite("模拟接收器数据无效(%@): %@", reason, QString::fromUtf8(line.first(std::min<qsizetype>(line.size(), 200))));
}

void EmulatedHidBus::handleLine(QByteArrayView line)
{
    // Accepts CRLF endings. Blank lines are ignored without a log entry.
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.trimmed().isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (!document.isObject()) {
        // Invalid JSON is logged with the parser's message, and valid JSON that is an array or a
        // scalar as "not an object".
        reject(error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object"), line);
        return;
    }
    const QJsonObject object = document.object();
    const QString type = object.value(QLatin1String("type")).toString();
    const QString id = object.value(QLatin1String("id")).toString();
    // An id that is not a string reads as empty and is refused as missing, as is an id longer than
    // 256 characters.
    if (id.isEmpty() || id.size() > 256) {
        reject(QStringLiteral("missing id"), line);
        return;
    }

    if (type == u"attach") {
        const auto vendor = integerField(object, "vendorId", 0xFFFF);
        const auto product = integerField(object, "productId", 0xFFFF);
        const auto usagePage = integerField(object, "usagePage", 0xFFFF);
        const auto usage = integerField(object, "usage", 0xFFFF);
        const auto maxIn = integerField(object, "maxInputReportSize", std::numeric_limits<std::int32_t>::max());
        const auto maxOut = integerField(object, "maxOutputReportSize", std::numeric_limits<std::int32_t>::max());
        // All six fields are checked before the duplicate test, so a malformed attach for a known
        // id is logged as a range error.
        if (!vendor || !product || !usagePage || !usage || !maxIn || !maxOut) {
            reject(QStringLiteral("attach needs six whole numbers in range"), line);
            return;
        }
        // A second attach for the same id is refused, and the first receiver's info stays as it
        // was.
        if (attached_.contains(id)) {
            reject(QStringLiteral("already attached"), line);
            return;
        }
        platform::HidDeviceInfo info;
        info.id = id;
        info.vendorId = static_cast<std::uint16_t>(*vendor);
        info.productId = static_cast<std::uint16_t>(*product);
        info.usagePage = static_cast<std::uint16_t>(*usagePage);
        info.usage = static_cast<std::uint16_t>(*usage);
        info.maxInputReportSize = static_cast<std::int32_t>(*maxIn);
        info.maxOutputReportSize = static_cast<std::int32_t>(*maxOut);
        attached_.insert(id, info);
        // Only an explicit false makes open fail. A missing key or any other value leaves the
        // receiver openable.
        if (object.value(QLatin1String("openable")) == QJsonValue(false))
            refusing_.insert(id);
        emit attached(info);
    } else if (type == u"input") {
        const QJsonValue data = object.value(QLatin1String("data"));
        const QByteArray hex = data.toString().toLatin1();
        // The data check comes before the receiver lookup, so bad data is logged even for an
        // unknown id.
        if (!data.isString() || !isHex(hex)) {
            reject(QStringLiteral("data is not hexadecimal"), line);
            return;
        }
        if (!attached_.contains(id)) {
            reject(QStringLiteral("unknown receiver"), line);
            return;
        }
        // Input for an attached receiver that is not open is dropped without logging.
        if (open_.contains(id))
            emit inputReport(id, QByteArray::fromHex(hex));
    } else if (type == u"remove") {
        // QHash::remove answers how many entries it removed, so zero means the id was never
        // attached.
        if (!attached_.remove(id)) {
            reject(QStringLiteral("unknown receiver"), line);
            return;
        }
        open_.remove(id);
        refusing_.remove(id);
        emit removed(id);
    } else {
        reject(QStringLiteral("unknown type"), line);
    }
}

bool EmulatedHidBus::open(const QString& id, QString* reason)
{
    // Opening an open receiver again changes nothing, because open_ is a set.
    if (!attached_.contains(id)) {
        if (reason)
            *reason = QStringLiteral("no such receiver");
        return false;
    }
    if (refusing_.contains(id)) {
        if (reason)
            *reason = QStringLiteral("permission denied (emulated)");
        return false;
    }
    open_.insert(id);
    return true;
}

void EmulatedHidBus::close(const QString& id) { open_.remove(id); }

bool EmulatedHidBus::sendOutputReport(const QString& id, const QByteArray& data)
{
    // Writes nothing unless the receiver is open and the socket connected. Success needs the whole
    // line written and flushed, and bytes 01 ff travel as "data":"01ff".
    if (!open_.contains(id) || !isConnected())
        return false;
    QJsonObject object{{QStringLiteral("type"), QStringLiteral("output")},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("reportId"), 0},
                       {QStringLiteral("data"), QString::fromLatin1(data.toHex())}};
    // The compact form keeps the object on one line, so the appended line feed ends exactly one
    // message.
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    return socket_.write(line) == line.size() && socket_.flush();
}
