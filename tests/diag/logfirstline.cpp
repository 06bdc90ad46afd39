// Writes the first line of many new daily logs, in step with a twin process,
// for the test of two processes that open the same new file at once:
//   logfirstline FOLDER ROUNDS NAME STEP_FILE
// Round i logs "NAME i" into FOLDER/i. Before each round both processes meet
// at a counter in STEP_FILE (shared memory), so that they start it together.
#include "diag/logger.h"

#include "support/fakeclock.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: logfirstline FOLDER ROUNDS NAME STEP_FILE\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int rounds = std::atoi(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);

    const int fd = ::open(argv[4], O_RDWR);
    if (fd < 0)
        return 3;
    void* shared = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (shared == MAP_FAILED)
        return 3;
    std::atomic_ref<int> arrived(*static_cast<int*>(shared));

    // A day away from midnight, so that each round has one file.
    const FakeClock clock(localTime(2026, 3, 14, 12, 0));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int i = 0; i < rounds; ++i) {
        arrived.fetch_add(1);
        while (arrived.load() < 2 * (i + 1)) {
            if (std::chrono::steady_clock::now() > giveUp)
                return 4; // the twin is gone
            std::this_thread::yield();
        }
        Logger logger(folder + u'/' + QString::number(i), clock);
        logger.logWrite(name + u' ' + QString::number(i));
    }
    return 0;
}
