// Built only by the tests that expect the compiler to refuse it.
#include "diag/logwrite.h"

#include <QString>

int main(int argc, char**)
{
#if defined(REJECT_wrong_type)
    logWrite("%d", QStringLiteral("not a number"));
#elif defined(REJECT_too_few)
    logWrite("%@ and %@", argc);
#elif defined(REJECT_too_many)
    logWrite("%d", argc, argc);
#elif defined(REJECT_bad_conversion)
    logWrite("%y", argc);
#elif defined(REJECT_runtime_format)
    const char* format = argc > 1 ? "%d" : "%u";
    logWrite(format, argc);
#endif
    return 0;
}
