#include "config/settingsdomain.h"

#include "diag/logwrite.h"
#include "platform/regularfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// The file's text; none for binary junk (a NUL byte, invalid UTF-8), which
// QSettings would parse "fine" and silently rewrite as whatever it made of it.
std::optional<QString> settingsText(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

// So does text of comments and headings alone, such as someone's notes.
bool looksCorrupt(const QString& text, const QSettings& settings)
{
    return settings.status() == QSettings::FormatError || (settings.allKeys().isEmpty() && !text.trimmed().isEmpty());
}

} // namespace

SettingsDomain::SettingsDomain(const QString& name, const QString& filePath) : name_(name), path_(filePath)
{
    open();
}

SettingsDomain::~SettingsDomain() = default;

void SettingsDomain::open()
{
    if (path_.isEmpty())
        return; // kept in memory
    // The bytes are read first, without blocking, and judged on what was
    // opened: a FIFO or a device would block the start, and what cannot be
    // read must not be overwritten either. A link to a settings file is the
    // user's choice and is followed.
    QByteArray bytes;
    switch (regularfile::read(path_, kMaxFileSize, &bytes)) {
    case regularfile::Result::Missing:
        // A new file, written on the first change.
        settings_ = std::make_unique<QSettings>(path_, QSettings::NativeFormat);
        return;
    case regularfile::Result::NotRegular:
    case regularfile::Result::Unreadable: logFaultOnce(Fault::Unreadable); return;
    case regularfile::Result::TooLarge:
        logFaultOnce(Fault::TooLarge);
        moveAside();
        return;
    case regularfile::Result::Ok: break;
    }
    if (const std::optional<QString> text = settingsText(bytes)) {
        settings_ = std::make_unique<QSettings>(path_, QSettings::NativeFormat);
        if (!looksCorrupt(*text, *settings_))
            return;
        settings_.reset();
    }
    logFaultOnce(Fault::Corrupt);
    moveAside();
}

void SettingsDomain::moveAside()
{
    // An earlier copy is kept: each corruption gets a name of its own.
    QString aside = path_ + QStringLiteral(".corrupt");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int n = 1; QFileInfo::exists(aside) && n < 1000; ++n)
        aside = path_ + u'.' + stamp + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".corrupt");
    // Without a copy the file stays as it is and the domain works in memory:
    // nothing of it is read back, and it is not overwritten.
    if (QFile::rename(path_, aside))
        settings_ = std::make_unique<QSettings>(path_, QSettings::NativeFormat);
}

void SettingsDomain::logFaultOnce(Fault fault)
{
    if (faultLogged_)
        return;
    faultLogged_ = true;
    switch (fault) {
    case Fault::Unreadable: logWrite("无法读取配置文件，使用默认设置: %@", path_); break;
    case Fault::Corrupt: logWrite("配置文件已损坏，使用默认设置: %@", path_); break;
    case Fault::TooLarge: logWrite("配置文件过大，使用默认设置: %@", path_); break;
    case Fault::Unwritable: logWrite("无法保存配置文件: %@", path_); break;
    }
}

void SettingsDomain::registerDefaults(const QVariantMap& defaults, const QHash<QString, Range>& ranges)
{
    defaults_ = defaults;
    ranges_ = ranges;
}

QVariant SettingsDomain::object(const QString& key) const
{
    const QVariant stored = settings_ ? settings_->value(key) : memory_.value(key);
    if (stored.isValid() && !stored.isNull())
        return stored;
    return defaults_.value(key);
}

namespace {

std::optional<qint64> parseInteger(const QVariant& v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    // "3.0" as written by a floating default, "1e9", or a number too large
    // for 64 bits, which the range then brings back.
    const double d = v.toDouble(&ok);
    if (ok && std::isfinite(d)) {
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(d);
    }
    if (v.typeId() == QMetaType::Bool || (v.typeId() == QMetaType::QString && (v.toString() == u"true" || v.toString() == u"false")))
        return v.toBool() ? 1 : 0;
    return std::nullopt;
}

std::optional<bool> parseBool(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == u"true" || s == u"yes" || s == u"on")
            return true;
        if (s == u"false" || s == u"no" || s == u"off")
            return false;
    }
    if (const std::optional<qint64> n = parseInteger(v))
        return *n != 0;
    return std::nullopt;
}

} // namespace

bool SettingsDomain::boolValue(const QString& key) const
{
    if (const std::optional<bool> stored = parseBool(object(key)))
        return *stored;
    // "maybe": the registered default, not false.
    return parseBool(defaults_.value(key)).value_or(false);
}

qint64 SettingsDomain::integerValue(const QString& key) const
{
    // A stored value that is no number reads as the registered default.
    const qint64 fallback = parseInteger(defaults_.value(key)).value_or(0);
    const std::optional<qint64> stored = parseInteger(object(key));
    if (!stored)
        return fallback;
    const auto range = ranges_.constFind(key);
    if (range == ranges_.cend() || (*stored >= range->minimum && *stored <= range->maximum))
        return *stored;
    return range->outside == Range::Clamp ? std::clamp(*stored, range->minimum, range->maximum) : fallback;
}

QString SettingsDomain::stringValue(const QString& key) const
{
    const QVariant v = object(key);
    if (!v.isValid() || v.isNull())
        return {};
    QString s = v.toString();
    if (s.isNull())
        s = QStringLiteral("");
    return s;
}

void SettingsDomain::setValue(const QString& key, const QVariant& value)
{
    if (!settings_) {
        memory_.insert(key, value);
        return;
    }
    // Some callers store the same value on every call; spare the disk.
    if (settings_->contains(key) && settings_->value(key) == value)
        return;
    settings_->setValue(key, value);
    sync();
}

void SettingsDomain::remove(const QString& key)
{
    if (!settings_) {
        memory_.remove(key);
        return;
    }
    settings_->remove(key);
    sync();
}

void SettingsDomain::sync()
{
    settings_->sync();
    if (settings_->status() == QSettings::AccessError)
        logFaultOnce(Fault::Unwritable);
}
