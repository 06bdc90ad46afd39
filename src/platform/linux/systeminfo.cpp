#include "platform/systeminfo.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <algorithm>

namespace platform {

namespace {

// One value of os-release: NAME="Debian GNU/Linux" or VERSION_ID=12.
QString unquote(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    return value;
}

} // namespace

OsVersion osVersion()
{
    OsVersion result;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QHash<QString, QString> values;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
            const qsizetype equals = line.indexOf(u'=');
            if (equals > 0 && !line.startsWith(u'#'))
                values.insert(line.left(equals), unquote(line.mid(equals + 1)));
        }
        result.name = values.value(QStringLiteral("NAME"), QStringLiteral("Linux"));
        result.version = values.value(QStringLiteral("VERSION_ID"));
        return result;
    }
    result.name = QStringLiteral("Linux");
    return result;
}

bool isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Xwayland names its outputs XWAYLAND0, XWAYLAND1...
bool runsOnXwayland()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [](const QScreen* screen) { return screen->name().startsWith(u"XWAYLAND"); });
}

} // namespace platform
