#include "platform/signalstack.h"

#include <algorithm>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

std::size_t SignalStack::size()
{
    // The crash handler unwinds and formats frames on it: far more than the
    // minimum the system asks for.
    const long minimum = ::sysconf(_SC_SIGSTKSZ);
    return std::max<std::size_t>(64 * 1024, minimum > 0 ? std::size_t(minimum) * 4 : 0);
}

SignalStack::SignalStack()
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t usable = (size() + page - 1) / page * page;
    mapped_ = usable + page; // a guard page below, so that an overflow of this stack faults
    void* memory = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;
    memory_ = memory;
    ::mprotect(memory_, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory_) + page;
    stack.ss_size = usable;
    stack_t previous{};
    installed_ = ::sigaltstack(&stack, &previous) == 0;
    previousBase_ = previous.ss_sp;
    previousSize_ = previous.ss_size;
    previousFlags_ = previous.ss_flags;
}

SignalStack::~SignalStack()
{
    if (installed_) {
        // Back to what the thread had (another library's stack, or none).
        stack_t back{};
        back.ss_sp = previousBase_;
        back.ss_size = previousSize_;
        back.ss_flags = previousFlags_;
        if (back.ss_flags & SS_DISABLE || !back.ss_sp) {
            back = stack_t{};
            back.ss_flags = SS_DISABLE;
        }
        ::sigaltstack(&back, nullptr);
    }
    if (memory_)
        ::munmap(memory_, mapped_);
}
