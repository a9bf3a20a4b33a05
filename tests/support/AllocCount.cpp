// The replaced global operator new and delete behind AllocCount.h: each form of new counts
// the allocation (for the program and for the thread) and takes it from malloc; each form of
// delete gives it back with free.
#include "tests/support/AllocCount.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<unsigned long long> g_allocations{0};
std::atomic<bool> g_trace{false};
// Trivially built and destroyed, so operator new may touch it on any thread at any time.
thread_local unsigned long long t_allocations = 0;
thread_local bool t_inTrace = false;  // backtrace() itself may allocate

void noteAllocation() {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    if (!g_trace.load(std::memory_order_relaxed) || t_inTrace) return;
    t_inTrace = true;
    void* frames[32];
    const int n = backtrace(frames, 32);
    static const char kLine[] = "---- allocation\n";
    (void)!write(2, kLine, sizeof kLine - 1);
    backtrace_symbols_fd(frames, n, 2);
    t_inTrace = false;
}

unsigned long long allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}

}  // namespace

namespace lwtest {

ThreadAllocCount::ThreadAllocCount() : start_(t_allocations) {}

unsigned long long ThreadAllocCount::made() const {
    return t_allocations - start_;
}

AllocWindow::AllocWindow(bool traceStacks)
    : start_(allocations()), outerTraced_(g_trace.load(std::memory_order_relaxed)) {
    g_trace.store(traceStacks || outerTraced_, std::memory_order_relaxed);
}

AllocWindow::~AllocWindow() {
    g_trace.store(outerTraced_, std::memory_order_relaxed);
}

unsigned long long AllocWindow::made() const {
    return allocations() - start_;
}

}  // namespace lwtest

void* operator new(std::size_t size) {
    noteAllocation();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    noteAllocation();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// The no-throw forms too, so that every form pairs with the others (the library frees some
// buffers it took with the no-throw new through the sized delete).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
