#include "config/settingsdomain.h"

#include "diag/logwrite.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>

namespace {

// QSettings parses INI leniently and would silently rewrite a damaged file
// with whatever it made of it; binary junk in particular parses "fine".
bool looksCorrupt(const QString& path, QSettings::Status status)
{
    if (status == QSettings::FormatError)
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError();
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
    settings_ = std::make_unique<QSettings>(path_, QSettings::NativeFormat);
    const QFileInfo info(path_);
    if (!info.exists())
        return;
    if (!info.isFile() || !info.isReadable()) {
        logFaultOnce(Fault::Unreadable);
        return;
    }
    if (!looksCorrupt(path_, settings_->status()))
        return;

    logFaultOnce(Fault::Corrupt);
    settings_.reset();
    // An earlier copy is kept: each corruption gets a name of its own.
    QString aside = path_ + QStringLiteral(".corrupt");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int n = 1; QFileInfo::exists(aside) && n < 1000; ++n)
        aside = path_ + u'.' + stamp + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".corrupt");
    if (QFile::rename(path_, aside)) {
        settings_ = std::make_unique<QSettings>(path_, QSettings::NativeFormat);
    } else {
        // Cannot keep a copy: forget what was parsed so that nothing of it is
        // read back or written out again.
        settings_ = std::make_unique<QSettings>(path_, QSettings::NativeFormat);
        settings_->clear();
    }
}

void SettingsDomain::logFaultOnce(Fault fault)
{
    if (faultLogged_)
        return;
    faultLogged_ = true;
    switch (fault) {
    case Fault::Unreadable: logWrite("无法读取配置文件，使用默认设置: %@", path_); break;
    case Fault::Corrupt: logWrite("配置文件已损坏，使用默认设置: %@", path_); break;
    case Fault::Unwritable: logWrite("无法保存配置文件: %@", path_); break;
    }
}

void SettingsDomain::registerDefaults(const QVariantMap& defaults)
{
    defaults_ = defaults;
}

QVariant SettingsDomain::object(const QString& key) const
{
    const QVariant stored = settings_ ? settings_->value(key) : memory_.value(key);
    if (stored.isValid() && !stored.isNull())
        return stored;
    return defaults_.value(key);
}

bool SettingsDomain::boolValue(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == u"true" || s == u"yes" || s.toLongLong() != 0;
    }
    return v.toBool();
}

namespace {

std::optional<qint64> parseInteger(const QVariant& v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    // "3.0" as written by a floating default, or a bool stored as text.
    const double d = v.toDouble(&ok);
    if (ok && d > -9.2e18 && d < 9.2e18)
        return static_cast<qint64>(d);
    if (v.typeId() == QMetaType::Bool || (v.typeId() == QMetaType::QString && (v.toString() == u"true" || v.toString() == u"false")))
        return v.toBool() ? 1 : 0;
    return std::nullopt;
}

} // namespace

qint64 SettingsDomain::integerValue(const QString& key) const
{
    if (const std::optional<qint64> stored = parseInteger(object(key)))
        return *stored;
    // A stored value that is no number reads as the registered default.
    return parseInteger(defaults_.value(key)).value_or(0);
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
