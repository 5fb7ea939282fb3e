// GLib's mutexes and condition variables wait on futexes of their own, which
// ThreadSanitizer cannot see. Pango hands its font matches from worker
// threads of its own to the measuring thread through them, so without help
// every first use of a font looks like a race. Under ThreadSanitizer the test
// programs put these wrappers in front of GLib's: unlocking a mutex releases
// it and locking acquires it, which is exactly the ordering GLib provides.
// Nothing of our own is hidden from the checker.

#if defined(__SANITIZE_THREAD__)

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdint>
#include <cstdlib>

namespace {

template <class Function>
Function glibFunction(const char* name) {
    void* found = ::dlsym(RTLD_NEXT, name);
    if (!found) std::abort();
    return reinterpret_cast<Function>(found);
}

}  // namespace

extern "C" {

void g_mutex_lock(void* mutex) {
    static const auto real = glibFunction<void (*)(void*)>("g_mutex_lock");
    real(mutex);
    __tsan_acquire(mutex);
}

int g_mutex_trylock(void* mutex) {
    static const auto real = glibFunction<int (*)(void*)>("g_mutex_trylock");
    const int locked = real(mutex);
    if (locked) __tsan_acquire(mutex);
    return locked;
}

void g_mutex_unlock(void* mutex) {
    static const auto real = glibFunction<void (*)(void*)>("g_mutex_unlock");
    __tsan_release(mutex);
    real(mutex);
}

void g_cond_wait(void* cond, void* mutex) {
    static const auto real = glibFunction<void (*)(void*, void*)>("g_cond_wait");
    __tsan_release(mutex);
    real(cond, mutex);
    __tsan_acquire(mutex);
}

int g_cond_wait_until(void* cond, void* mutex, std::int64_t endTime) {
    static const auto real = glibFunction<int (*)(void*, void*, std::int64_t)>("g_cond_wait_until");
    __tsan_release(mutex);
    const int signalled = real(cond, mutex, endTime);
    __tsan_acquire(mutex);
    return signalled;
}

}  // extern "C"

#endif
