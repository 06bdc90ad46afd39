#include "platform/loginitem.h"

#include "appinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>

namespace platform {

namespace {

// An Exec argument by the Desktop Entry rules, which a reader undoes in the
// opposite order: the file's string escapes, then the quoting, then the
// field codes. So a literal percent becomes "%%"; inside double quotes the
// characters " ` $ \ take a backslash; then each backslash is escaped once
// more and tab, newline and carriage return are written as \t, \n, \r.
// Other control characters have no form in the file: answers nothing.
std::optional<QString> execArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7F;
        if (control && c != u'\t' && c != u'\n' && c != u'\r')
            return std::nullopt;
        if (c == u'%')
            quoted += u'%';
        else if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    QString escaped;
    for (const QChar c : std::as_const(quoted)) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

QString loginItemPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
         + QLatin1String(appinfo::kIdentifier) + QStringLiteral(".desktop");
}

bool writeLoginItem(bool runAtLoad, const QString& executable)
{
    const std::optional<QString> exec = execArgument(executable);
    if (!exec)
        return false;
    const QString path = loginItemPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString enabled = runAtLoad ? QStringLiteral("true") : QStringLiteral("false");
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2 -runMode autoLaunched\n"
                                        "Icon=%3\n"
                                        "Terminal=false\n"
                                        "NoDisplay=true\n"
                                        "Hidden=%4\n"
                                        "X-GNOME-Autostart-enabled=%5\n")
                             .arg(QLatin1String(appinfo::kDisplayName), *exec,
                                  QLatin1String(appinfo::kIdentifier), runAtLoad ? QStringLiteral("false") : QStringLiteral("true"),
                                  enabled);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace platform
