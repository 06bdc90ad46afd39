#pragma once

#include <csignal>
#include <cstddef>

// An alternate stack for the signal handlers of the calling thread while the
// object lives, so that a stack overflow on this thread still reaches the
// crash handler. Every thread we start makes one first thing, on its own
// stack; it must end on the thread that made it.
class SignalStack {
public:
    SignalStack();
    ~SignalStack();
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

    // Whether the stack is in place (memory and the system call both worked).
    bool installed() const { return installed_; }

    static std::size_t size();

private:
    void* memory_ = nullptr;
    std::size_t mapped_ = 0;
    stack_t previous_{};
    bool installed_ = false;
};
