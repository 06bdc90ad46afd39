#pragma once

class LocalConfig;

// The crash report collector with its handlers, for every mode that runs the
// receiver link: configured from the settings, the handlers installed on the
// calling (main) thread, the periodic post started. Call it before anything
// else of the mode runs.
void startCrashReporting(const LocalConfig& config);
