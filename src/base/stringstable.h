#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

// A localisation table in the "key" = "value"; form, with /* */ and // comments
// and the escapes \" \\ \n \t \r \uXXXX. UTF-8.
class StringsTable {
public:
    struct ParseError {
        int line = 0;
        QString reason;
    };

    static std::optional<StringsTable> parse(QByteArrayView text, ParseError* error = nullptr);

    // The text for key, or a null string when the table has none.
    QString value(const QString& key) const { return entries_.value(key); }
    bool contains(const QString& key) const { return entries_.contains(key); }
    const QHash<QString, QString>& entries() const { return entries_; }

private:
    QHash<QString, QString> entries_;
};
