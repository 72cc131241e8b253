#include "engine/page/module_path.h"

#include "engine/page/page_host.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {

constexpr WChar kFileScheme[] = u"file://";
constexpr int64_t kFileSchemeUnits = 7;
constexpr WChar kModuleDrive[] = u"MODULE:\\";

bool IsSeparator(WChar c) { return c == u'/' || c == u'\\'; }

// Whether the part after "file://" stays inside the application's folder:
// no ".." component and no drive prefix.
bool StaysInside(const WChar* rest) {
    if (WStr_Chr(rest, u':')) return false;
    const WChar* p = rest;
    while (*p) {
        while (IsSeparator(*p)) ++p;
        const WChar* start = p;
        while (*p && !IsSeparator(*p)) ++p;
        if (p - start == 2 && start[0] == u'.' && start[1] == u'.') return false;
    }
    return true;
}

// Appends text to out at *at; false when it would not fit with a terminator.
bool Put(WChar* out, int64_t capacity, int64_t* at, const WChar* text, int64_t units) {
    if (*at + units >= capacity) return false;
    for (int64_t i = 0; i < units; ++i) out[(*at)++] = text[i];
    out[*at] = 0;
    return true;
}

// A name is one folder of its own, never a way to another one.
bool IsFolderName(const WChar* name) {
    return name && StaysInside(name) && !WStr_Chr(name, u'/') && !WStr_Chr(name, u'\\');
}

}  // namespace

int MapModulePathForApp(const WChar* path, const char* appName, WChar* out, int64_t capacity) {
    if (!path || !out || capacity <= 0) return 0;
    if (WStr_NICmp(path, kFileScheme, kFileSchemeUnits) != 0) return 0;
    out[0] = 0;
    const WChar* rest = path + kFileSchemeUnits;
    if (!StaysInside(rest)) return 0;
    int64_t at = 0;
    bool fits = Put(out, capacity, &at, kModuleDrive, WStr_Len(kModuleDrive));
    if (fits && appName && *appName) {
        MemPtr<WChar> name(Str_Utf8ToWDup(appName));
        fits = IsFolderName(name.get()) && Put(out, capacity, &at, name.get(), WStr_Len(name.get())) &&
               Put(out, capacity, &at, u"\\", 1);
    }
    int64_t start = at;
    fits = fits && Put(out, capacity, &at, rest, WStr_Len(rest));
    if (!fits) {
        out[0] = 0;  // refused, never cut
        return 0;
    }
    for (int64_t i = start; i < at; ++i)
        if (out[i] == u'/') out[i] = u'\\';
    return 1;
}

int MapModulePath(const WChar* path, WChar* out, int64_t capacity) {
    return MapModulePathForApp(path, PageHost_CurrentAppName(), out, capacity);
}

int MapModulePathUtf8(const char* path, WChar* out, int64_t capacity) {
    if (!path || !*path) return 0;
    MemPtr<WChar> wide(Str_Utf8ToWDup(path));
    return wide ? MapModulePath(wide.get(), out, capacity) : 0;
}
