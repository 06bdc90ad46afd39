#include "platform/loginitem.h"

#include "appinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

namespace {

// Quoting of an Exec argument by the Desktop Entry rules: inside double
// quotes, the characters " ` $ \ take a backslash. The file format then
// escapes each backslash once more.
QString quoteExecArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return quoted;
}

} // namespace

QString loginItemPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
         + QLatin1String(appinfo::kIdentifier) + QStringLiteral(".desktop");
}

bool writeLoginItem(bool runAtLoad, const QString& executable)
{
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
                             .arg(QLatin1String(appinfo::kDisplayName), quoteExecArgument(executable),
                                  QLatin1String(appinfo::kIdentifier), runAtLoad ? QStringLiteral("false") : QStringLiteral("true"),
                                  enabled);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace platform
