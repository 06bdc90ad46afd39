/*
 * Maps each command text from another copy of the program to one AppDelegate call. A text that
 * matches no branch does nothing beyond the log line.
 */
#include "app/commandhandler.h"

#include "app/appdelegate.h"
#include "diag/logexcerpt.h"
#include "diag/logwrite.h"

void CommandHandler::run(const QString& command)
{
    logWrite("收到命令: %@", logexcerpt::excerpt(command));
    if (command == u"settings")
        app_.displaySettingWindow();
    else if (command == u"black-screen")
        app_.blackScreen(!app_.blackScreenEnabled(), false, false);
    else if (command == u"timer")
        app_.openScreenTimer();
    else if (command == u"update")
        app_.upgradeApplication();
    else if (command == u"quit")
        app_.quit();
}
