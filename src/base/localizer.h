#pragma once

#include "base/stringstable.h"

#include <QString>
#include <QStringList>

// Every user-visible text goes through here: the key is looked up in the
// table "Localizable" of the user's language, and a call site's own default
// text stands in when the table has no (or an empty) entry.
class Localizer {
public:
    // Loads the table of the given language from the application's resources
    // (":/l10n/<language>.lproj/Localizable.strings").
    explicit Localizer(const QString& language);

    // The process-wide localizer, in the user's preferred language.
    static const Localizer& instance();

    // "zh-Hans" when the first preferred language is Chinese, else "en".
    static QString tableLanguage(const QStringList& preferredLanguages);

    static QString tablePath(const QString& language);

    QString language() const { return language_; }
    const StringsTable& table() const { return table_; }

    QString text(const char* key, const QString& defaultText) const;
    QString text(const QString& key, const QString& defaultText) const;

private:
    QString language_;
    StringsTable table_;
};

// The localised text of key, or defaultText (UTF-8) when the table has none.
QString localizedString(const char* key, const char* defaultText);
// The same for keys made at run time ("Hotkey" + a function name).
QString localizedString(const QString& key, const QString& defaultText);
