#include "platform/base/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/base/log.h"

bool LazyLibrary::Open() {
    if (IsOpen()) return true;
    // Global, as a library linked at start would be: libraries it loads
    // itself later (drivers, back ends) find its symbols. Two threads racing
    // here both get the same handle; the loader counts the second open.
    void* handle = dlopen(soname_, RTLD_LAZY | RTLD_GLOBAL);
    if (!handle) return false;
    handle_.store(handle, std::memory_order_release);
    return true;
}

bool LazyLibrary::Load(const char* feature) {
    if (Open()) return true;
    if (!said_.exchange(true)) {
        const char* why = dlerror();
        Sys_Log(kLogError, "cannot load %s (%s): %s is not available", soname_,
                why ? why : "not found", feature);
        fprintf(stderr, "cannot load %s (%s): %s is not available\n", soname_,
                why ? why : "not found", feature);
    }
    return false;
}

void* LazyLibrary::Require(const char* name) {
    if (!Open()) {
        const char* why = dlerror();
        fprintf(stderr, "cannot load %s: %s\n", soname_, why ? why : "not found");
        abort();
    }
    void* symbol = dlsym(handle_.load(std::memory_order_acquire), name);
    if (!symbol) {
        fprintf(stderr, "%s has no entry point %s\n", soname_, name);
        abort();
    }
    return symbol;
}
