#include "platform/paths.h"

#include "appinfo.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString userCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString appCacheFolder()
{
    return userCacheFolder() + u'/' + QLatin1String(appinfo::kIdentifier);
}

// XDG: ~/.config/com.orvalis.presenter/, one INI file per domain. The global
// domain is the file named after the application identifier.
QString settingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/'
        + QLatin1String(appinfo::kIdentifier);
}

QString settingsFile(const QString& folder, const QString& domain)
{
    return folder + u'/' + domain + QStringLiteral(".conf");
}

} // namespace platform
