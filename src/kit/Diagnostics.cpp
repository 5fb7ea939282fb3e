/*
 * Holds one replaceable diagnostic handler in a mutex-guarded shared pointer. Reporting calls it,
 * or falls back to stderr when none is set.
 */
#include "kit/Diagnostics.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace kit {
namespace {

using Handler = std::function<void(std::string)>;

std::mutex& handlerMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const Handler>& handlerSlot() {
    static std::shared_ptr<const Handler> slot;
    return slot;
}

}  // namespace

void setDiagnosticHandler(std::function<void(std::string)> handler) {
    // An empty function stores null, which reportDiagnostic treats as the stderr default.
    auto next = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
    std::lock_guard lock(handlerMutex());
    handlerSlot() = std::move(next);
}

void reportDiagnostic(std::string line) {
    std::shared_ptr<const Handler> handler;
    {
        std::lock_guard lock(handlerMutex());
        // The copied pointer keeps this handler alive for the call, even if another thread
        // replaces it meanwhile.
        handler = handlerSlot();
    }
    // The handler runs outside the lock so that it may report or replace itself.
    if (handler) {
        (*handler)(std::move(line));
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace kit
