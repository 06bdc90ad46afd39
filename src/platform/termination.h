#pragma once

#include <functional>

class QObject;

namespace platform {

// Calls handler on the thread of context's event loop when the process is
// asked to end (SIGINT or SIGTERM). Install once.
bool onTerminationRequest(QObject* context, std::function<void()> handler);

} // namespace platform
