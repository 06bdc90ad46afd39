#pragma once

#include <QString>

namespace platform {

// Swaps the two existing paths in one step, so that neither name is ever
// missing. Answers false when the file system cannot do it (the update then
// changes nothing and says where the new version is) or when either path does
// not exist.
bool exchangePaths(const QString& a, const QString& b);

} // namespace platform
