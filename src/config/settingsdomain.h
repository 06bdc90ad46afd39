#pragma once

#include <QHash>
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
// A corrupt or oversized file, or text from which no setting is read, is
// moved aside (".corrupt") and the domain starts empty. A path that is not a
// readable regular file (a FIFO, a device, a folder) is never read or waited
// for: the domain then works in memory, as it does when the file cannot be
// written.
// Each fault is logged once per domain; nothing here throws.
//
// Numbers are read within the range registered for their key, and a bool
// that does not read as one answers its default.
class SettingsDomain {
public:
    // Larger files are no settings of ours; reading and rewriting them on
    // every change would stall the application.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    struct Range {
        qint64 minimum;
        qint64 maximum;
        // A measure is clamped to its range; for a choice among a few values
        // nothing near a stray value means anything, so it reads the default.
        enum Outside { Clamp, UseDefault } outside = Clamp;
    };

    // An empty filePath keeps the domain in memory only.
    SettingsDomain(const QString& name, const QString& filePath);
    ~SettingsDomain();
    SettingsDomain(const SettingsDomain&) = delete;
    SettingsDomain& operator=(const SettingsDomain&) = delete;

    QString name() const { return name_; }
    QString filePath() const { return path_; }

    // Replaces the registered defaults and ranges.
    void registerDefaults(const QVariantMap& defaults, const QHash<QString, Range>& ranges = {});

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
    void moveAside();
    void sync();
    enum class Fault { Unreadable, Corrupt, TooLarge, Unwritable };
    void logFaultOnce(Fault fault);

    const QString name_;
    const QString path_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap defaults_;
    QHash<QString, Range> ranges_;
    QVariantMap memory_; // the values of a domain without a file
    bool faultLogged_ = false;
};
