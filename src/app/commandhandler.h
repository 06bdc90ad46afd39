#pragma once

#include <QString>

class AppDelegate;

// The commands of "presenter -c" that reach the running copy: settings,
// black-screen, timer, update and quit. Anything else is logged and dropped.
class CommandHandler {
public:
    explicit CommandHandler(AppDelegate& app) : app_(app) {}

    void run(const QString& command);

private:
    AppDelegate& app_;
};
