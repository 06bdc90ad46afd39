/*
 * Builds the help document address for a model, percent-encoding the model reported by the
 * receiver so that a slash or space in it cannot add path segments.
 */
#include "settings/helpaddress.h"

#include "base/localizer.h"
#include "config/localconfig.h"

#include <QUrl>

QString helpAddress(const LocalConfig& config, const QString& model, bool siteForKx10)
{
    // The match is exact and case-sensitive, so "kx10" takes the general path.
    if (siteForKx10 && model == u"KX10")
        return Localizer::instance().text("HelpUrlDefault", config.makerSite());
    // The model comes from the receiver: keep it one path segment.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(model));
    return Localizer::instance().text("HelpUrlPrefix", config.updateServerRoot())
         + localizedString("HelpUrlBrand", "kv") + u'/' + segment + u'/'
         + localizedString("HelpFilename", "help_en.pdf");
}
