#pragma once

#include <QString>
#include <QUrl>

class LocalConfig;

// The help document opened at a user's very first start. The receiver's
// settings keep FirstLaunch, so every new receiver starts without it; a
// marker in the global settings makes the help open once per user.
class FirstLaunchHelp {
public:
    FirstLaunchHelp(LocalConfig& config, QString executable);

    // Whether this is the first start: marks it done for the receiver and
    // for the user either way.
    bool takeFirstLaunch();

    // The guide in the user's language as installed with the application,
    // else the online help of the model.
    QUrl document(const QString& productModel) const;

    static constexpr char kShownKey[] = "FirstLaunchHelpShown";

private:
    LocalConfig& config_;
    QString executable_;
};
