#pragma once

#include "diag/logformat.h"
#include "diag/logsink.h"

#include <array>
#include <type_traits>

// The one logging call of the whole application: a printf-style format with
// "%@" for values that have a text form, checked against its arguments while
// compiling. A null format writes nothing.
//
//   logWrite("启动应用程序: %@ 版本: %@", name, version);
template <class... Args>
void logWrite(logfmt::Format<std::type_identity_t<Args>...> format, const Args&... args)
{
    if (!format.text)
        return;
    const std::array<logfmt::Arg, sizeof...(Args)> list{logfmt::toArg(args)...};
    LogSink::current().logWrite(logfmt::format(format.text, list));
}
