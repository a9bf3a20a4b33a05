// Heap allocations counted through a replaced global operator new and delete (malloc and free
// underneath). The replacement comes with the lw_alloc_count library: a program that links it
// counts every allocation it makes, in every thread, from its start.
//
//   ThreadAllocCount: what this thread allocated while the count lived (the other threads of
//                     the program, a test runner's for one, are not counted);
//   AllocWindow:      what the whole program allocated while the window lived, each
//                     allocation's call stack printed to standard error when asked for.
#pragma once

namespace lwtest {

class ThreadAllocCount {
public:
    ThreadAllocCount();
    ThreadAllocCount(const ThreadAllocCount&) = delete;
    ThreadAllocCount& operator=(const ThreadAllocCount&) = delete;
    /// The allocations this thread has made since the count was made.
    unsigned long long made() const;

private:
    unsigned long long start_;
};

class AllocWindow {
public:
    /// With `traceStacks`, every allocation of any thread prints its call stack to standard
    /// error until the window closes. Windows nest: an inner window without tracing does not
    /// silence an outer one that traces.
    explicit AllocWindow(bool traceStacks = false);
    ~AllocWindow();
    AllocWindow(const AllocWindow&) = delete;
    AllocWindow& operator=(const AllocWindow&) = delete;
    /// The allocations of all threads since the window opened.
    unsigned long long made() const;

private:
    unsigned long long start_;
    bool outerTraced_;
};

}  // namespace lwtest
