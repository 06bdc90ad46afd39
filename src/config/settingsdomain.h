#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// One persistent key-value domain of the user's settings: a file in the
// platform's native settings format, plus defaults registered in memory that
// answer for keys the file does not hold. Registered defaults are never
// written to the file. Every write reaches the disk before it returns.
//
// A corrupt file is moved aside (".corrupt") and the domain starts empty; an
// unreadable or unwritable file leaves the domain working in memory. Either
// fault is logged once per domain; nothing here throws.
class SettingsDomain {
public:
    // An empty filePath keeps the domain in memory only.
    SettingsDomain(const QString& name, const QString& filePath);
    ~SettingsDomain();
    SettingsDomain(const SettingsDomain&) = delete;
    SettingsDomain& operator=(const SettingsDomain&) = delete;

    QString name() const { return name_; }
    QString filePath() const { return path_; }

    // Replaces the registered defaults.
    void registerDefaults(const QVariantMap& defaults);

    // The stored value, else the registered default; an invalid QVariant when
    // there is neither (a stored null counts as absent).
    QVariant object(const QString& key) const;
    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    // A null QString when absent.
    QString stringValue(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

private:
    void open();
    void sync();
    enum class Fault { Unreadable, Corrupt, Unwritable };
    void logFaultOnce(Fault fault);

    const QString name_;
    const QString path_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap defaults_;
    QVariantMap memory_; // the values of a domain without a file
    bool faultLogged_ = false;
};
