/*
 * Decides whether the help should open at this start and where the document comes from.
 * takeFirstLaunch reads the receiver's FirstLaunch flag and the user's global shown key, then sets
 * both. document prefers a PDF beside the program, then one in the standard data folders, and
 * otherwise falls back to the model's online help address.
 */
#include "app/firstlaunchhelp.h"

#include "appinfo.h"
#include "base/localizer.h"
#include "config/localconfig.h"
#include "config/settingsdomain.h"
#include "settings/helpaddress.h"

#include <QFileInfo>
#include <QStandardPaths>

FirstLaunchHelp::FirstLaunchHelp(LocalConfig& config, QString executable)
    : config_(config), executable_(std::move(executable))
{
}

bool FirstLaunchHelp::takeFirstLaunch()
{
    SettingsDomain& global = config_.globalData();
    const QString shownKey = QLatin1String(kShownKey);
    // First only when neither marker is set. A new receiver (FirstLaunch false) for a user who has
    // already seen the help gives false, and so does a set FirstLaunch with no global mark.
    const bool first = !config_.firstLaunch() && !global.boolValue(shownKey);
    // Each value is written only when it is missing, so a repeat call stores nothing and returns
    // false.
    if (!config_.firstLaunch())
        config_.setFirstLaunch(true);
    if (!global.boolValue(shownKey))
        global.setValue(shownKey, true);
    return first;
}

QUrl FirstLaunchHelp::document(const QString& productModel) const
{
    // Any language other than zh-Hans gets the English file.
    const QString language = Localizer::instance().language() == u"zh-Hans" ? QStringLiteral("zh") : QStringLiteral("en");
    const QString name = QLatin1String(appinfo::kName) + QStringLiteral("/help-%1.pdf").arg(language);
    // A portable copy keeps it beside its program, in <folder>/share.
    const QString beside = QFileInfo(executable_).absolutePath() + QStringLiteral("/../share/") + name;
    // With an executable in /opt/p/bin, the first candidate is /opt/p/bin/../share/<app
    // name>/help-en.pdf, resolved to its canonical path. Failing that, locate searches the generic
    // data folders and yields empty when nothing matches.
    const QString local = QFileInfo::exists(beside) ? QFileInfo(beside).canonicalFilePath()
                                                    : QStandardPaths::locate(QStandardPaths::GenericDataLocation, name);
    if (!local.isEmpty())
        return QUrl::fromLocalFile(local);
    return QUrl(helpAddress(config_, productModel, true));
}
