/*
 * Loads one strings table from the resources at construction and answers lookups by key, falling
 * back to the caller's default text. A missing or malformed table only logs a warning and leaves
 * the table empty, so every lookup then returns its default. instance builds the process-wide
 * localizer once, in a language chosen from the system's preferred UI languages, and both
 * localizedString functions go through it.
 */
#include "base/localizer.h"

#include <QFile>
#include <QLocale>
#include <QtDebug>

Localizer::Localizer(const QString& language) : language_(language)
{
    QFile file(tablePath(language));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("localisation table for %s is missing", qPrintable(language));
        return;
    }
    StringsTable::ParseError error;
    if (auto table = StringsTable::parse(file.readAll(), &error))
        table_ = std::move(*table);
    else
        qWarning("localisation table for %s is malformed at line %d: %s", qPrintable(language),
                 error.line, qPrintable(error.reason));
}

const Localizer& Localizer::instance()
{
    // Built once on first use and never reloaded, so the language stays fixed for the life of the
    // process.
    static const Localizer localizer(tableLanguage(QLocale::system().uiLanguages()));
    return localizer;
}

QString Localizer::tableLanguage(const QStringList& preferredLanguages)
{
    // Only the first preferred language counts, e.g. ["en-US", "zh-CN"] gives "en"; any "zh"
    // prefix, in any case, gives "zh-Hans".
    if (!preferredLanguages.isEmpty() && preferredLanguages.first().startsWith(u"zh", Qt::CaseInsensitive))
        return QStringLiteral("zh-Hans");
    return QStringLiteral("en");
}

QString Localizer::tablePath(const QString& language)
{
    return QStringLiteral(":/l10n/%1.lproj/Localizable.strings").arg(language);
}

QString Localizer::text(const char* key, const QString& defaultText) const
{
    return text(QString::fromUtf8(key), defaultText);
}

QString Localizer::text(const QString& key, const QString& defaultText) const
{
    const QString found = table_.value(key);
    // An entry that is present but empty counts as missing, e.g. "Quit" mapped to "" returns the
    // default.
    return found.isEmpty() ? defaultText : found;
}

QString localizedString(const char* key, const char* defaultText)
{
    return Localizer::instance().text(key, QString::fromUtf8(defaultText));
}

QString localizedString(const QString& key, const QString& defaultText)
{
    return Localizer::instance().text(key, defaultText);
}
