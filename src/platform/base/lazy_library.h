#pragma once
// A shared library opened when a feature first calls into it instead of at
// program start. Large optional libraries (GL, the window library, the web
// view, media) cost their mappings, relocations and constructors in every
// process that links them, even one that never draws with GL or opens a web
// page; reached through LAZY_LIBRARY_ENTRY they are loaded by the first call
// and cost nothing before it.
//
// An entry is a function of the library's own name and signature, defined in
// the engine, that resolves the real one on its first call and forwards every
// call to it. Callers and the library's headers stay as they are; the
// compiler checks each entry against the header's declaration.
#include <atomic>

class LazyLibrary {
public:
    // soname: the file name the dynamic loader looks up ("libfoo.so.1"), the
    // major version the headers describe.
    explicit constexpr LazyLibrary(const char* soname) : soname_(soname) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Opens the library if that has not been done; false when it cannot be
    // loaded (not installed). Safe from any thread.
    bool Open();
    // Open for a feature about to make its first call: false when the
    // library cannot be loaded, said once (log and standard error) with the
    // loader's reason and what goes without it, so that feature fails alone
    // instead of the process.
    bool Load(const char* feature);
    // Whether this process has opened it through this object.
    bool IsOpen() const { return handle_.load(std::memory_order_acquire) != nullptr; }
    // The library's entry point of that name. A library or entry point that
    // is missing is a broken installation: the program ends with a message
    // naming it, as the dynamic loader would have at start.
    void* Require(const char* name);
    const char* Soname() const { return soname_; }

private:
    const char* soname_;
    std::atomic<void*> handle_{nullptr};
    std::atomic<bool> said_{false};
};

// Defines the entry point `name` with return type `ret`, parameter list
// `params` (in parentheses, with names) and argument list `args` (the same
// names in parentheses), forwarding to `library`'s own. Use at namespace
// scope after including the library's header.
#define LAZY_LIBRARY_ENTRY(library, ret, name, params, args)                   \
    extern "C" ret name params {                                               \
        using Fn = ret(*) params;                                              \
        static const Fn real = reinterpret_cast<Fn>((library).Require(#name)); \
        return real args;                                                      \
    }
