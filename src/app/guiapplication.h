#pragma once

class CommandLine;

// Runs the desktop application until it quits; the exit status.
int runGuiApplication(const CommandLine& commandLine);
