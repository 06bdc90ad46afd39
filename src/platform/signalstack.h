#pragma once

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
    // What the thread had before, put back at the end (kept in plain types so
    // that this header names nothing of the system).
    void* previousBase_ = nullptr;
    std::size_t previousSize_ = 0;
    int previousFlags_ = 0;
    bool installed_ = false;
};
