#pragma once

#include <QString>

#include <cstdio>

// The commands that run the receiver link without windows.
namespace receivercommands {

// Lists the matching receivers and whether they can be opened. Exit status.
int deviceScan(const QString& emulatorPath, std::FILE* out);

// Runs the link and prints every message until SIGINT or SIGTERM. Exit status.
int watch(const QString& emulatorPath, std::FILE* out);

} // namespace receivercommands
