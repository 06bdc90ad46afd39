#pragma once

#include <QString>

class LocalConfig;

// The address of the online help document of a product model:
// "HelpUrlPrefix" "HelpUrlBrand" "/" model "/" "HelpFilename". With
// siteForKx10, the model KX10 gets the maker's web site instead.
QString helpAddress(const LocalConfig& config, const QString& model, bool siteForKx10);
