#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. Parsing needs no display, so --help and
// --version work on a machine without one.
class CommandLine {
public:
    enum class Action { Run, ShowHelp, ShowVersion, DeviceScan, Watch, SendCommand, CrashReport, Error };

    static CommandLine parse(const QStringList& arguments);

    Action action() const { return action_; }
    // The help text, the version text or the error message, by action.
    QString text() const { return text_; }
    // Started by the login agent rather than by the user.
    bool autoLaunched() const { return autoLaunched_; }
    // The socket of an emulated receiver bus, or empty for the real devices.
    QString receiverEmulator() const { return receiverEmulator_; }
    // Run with the built-in demonstration receiver.
    bool demo() const { return demo_; }
    // The command for the running copy ("settings", "black-screen", "timer", "quit").
    QString command() const { return command_; }
    static const QStringList& commands();
    // The crash file to report (the crash handler starts us with it).
    QString crashReport() const { return crashReport_; }
    // Whether the action shows windows (and so needs a display).
    bool needsDisplay() const { return action_ == Action::Run; }

private:
    Action action_ = Action::Run;
    QString text_;
    bool autoLaunched_ = false;
    QString receiverEmulator_;
    bool demo_ = false;
    QString crashReport_;
    QString command_;
};
