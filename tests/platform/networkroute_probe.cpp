// Prints the local network's address as the local share would pick it, for
// the namespace test: `networkroute_probe [INTERFACE]`.
#include "platform/networkroute.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const QHostAddress address = networkroute::localNetworkAddress(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    std::printf("%s\n", address.isNull() ? "" : qPrintable(address.toString()));
    return 0;
}
