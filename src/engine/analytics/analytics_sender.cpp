#include "engine/analytics/analytics_sender.h"

#include <algorithm>
#include <vector>

#include "graphics/pixmap/resource_path.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/files/file.h"
#include "platform/json/json.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "platform/time/clock.h"

namespace {

std::vector<const CAnalyticsSender*> g_liveSenders;

constexpr int64_t kCopyChunk = 64 * 1024;

// A new UTF-16 text of a UTF-8 one, or null.
WChar* WideDup(const char* text) {
    return text ? Str_Utf8ToWDup(text) : nullptr;
}

// A new path: base + suffix (ASCII), or null.
WChar* WithSuffix(const WChar* base, const char* suffix) {
    if (!base) return nullptr;
    MemPtr<char> utf8(WStr_ToUtf8Dup(base));
    if (!utf8) return nullptr;
    int64_t size = Str_Len(utf8.get()) + Str_Len(suffix) + 1;
    MemPtr<char> joined(static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(size))));
    if (!joined) return nullptr;
    Str_NFormat(joined.get(), static_cast<uint64_t>(size), "%s%s", utf8.get(), suffix);
    return Str_Utf8ToWDup(joined.get());
}

int64_t FileSize(const WChar* path) {
    FileHandle* file = File_Open(path, 0);
    if (!file) return -1;
    int64_t size = File_GetSize(file);
    File_Close(file);
    return size;
}

// Appends count bytes of from (from its current position; count < 0: to the
// end) to to; false on any short read or write.
bool CopyBytes(FileHandle* from, FileHandle* to, int64_t count) {
    MemPtr<char> chunk(static_cast<char*>(Mem_Alloc(kCopyChunk)));
    if (!chunk) return false;
    while (count != 0) {
        int64_t want = count < 0 || count > kCopyChunk ? kCopyChunk : count;
        int64_t got = File_Read(from, chunk.get(), want);
        if (got <= 0) return count < 0;
        if (File_Write(to, chunk.get(), got) != got) return false;
        if (count > 0) count -= got;
    }
    return true;
}

// Appends the file at path (from offset on) to an open file; a missing file
// adds nothing.
bool AppendFile(FileHandle* to, const WChar* path, int64_t offset) {
    if (!File_Exists(path)) return true;
    FileHandle* from = File_Open(path, 0);
    if (!from) return false;
    bool ok = (offset == 0 || File_Seek(from, offset, 0)) && CopyBytes(from, to, -1);
    File_Close(from);
    return ok;
}

// Writes target anew from the listed parts (a file from an offset, in order)
// through target + "~", which then replaces it; an empty result deletes the
// target. False (the target unchanged) when anything fails.
struct FilePart {
    const WChar* path;
    int64_t offset;
};
bool RewriteFrom(const WChar* target, const FilePart* parts, int count) {
    MemPtr<WChar> temp(WithSuffix(target, "~"));
    if (!temp) return false;
    File_Delete(temp.get());
    FileHandle* out = File_Open(temp.get(), 5);
    if (!out) return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) ok = AppendFile(out, parts[i].path, parts[i].offset);
    int64_t size = ok ? File_GetSize(out) : -1;
    if (!File_Close(out)) ok = false;
    if (!ok || size < 0) {
        File_Delete(temp.get());
        return false;
    }
    if (size == 0) {
        File_Delete(temp.get());
        File_Delete(target);
        return true;
    }
    File_Delete(target);
    return File_Rename(temp.get(), target) == 1;
}

// Writes bytes to a new file at path (replacing one there) through path + "~".
bool WriteNew(const WChar* path, const char* data, int64_t length) {
    MemPtr<WChar> temp(WithSuffix(path, "~"));
    if (!temp) return false;
    File_Delete(temp.get());
    FileHandle* out = File_Open(temp.get(), 5);
    if (!out) return false;
    bool ok = File_Write(out, data, length) == length;
    if (!File_Close(out)) ok = false;
    if (ok) {
        File_Delete(path);
        ok = File_Rename(temp.get(), path) == 1;
    }
    if (!ok) File_Delete(temp.get());
    return ok;
}

// A clock value at or past the due time, across the 32-bit wrap.
bool Reached(uint32_t clock, uint32_t due) {
    return static_cast<int32_t>(clock - due) >= 0;
}

}  // namespace

CAnalyticsSender::CAnalyticsSender() {
    g_liveSenders.push_back(this);
    if (Component_CreateObject(u"HttpPipe", nullptr, &m_pipe) && m_pipe &&
        Component_GetIDsOfNames(m_pipe, u"AppendCommand", 1, &m_appendId) && m_appendId >= 0 &&
        Component_CreateObject(u"Vestrel_AnalyticsObserver", nullptr, &m_observer) && m_observer)
        return;
    if (m_pipe) Component_ReleaseObject(m_pipe);
    if (m_observer) Component_ReleaseObject(m_observer);
    m_pipe = nullptr;
    m_observer = nullptr;
    m_appendId = -1;
    Sys_Log(kLogError, "Can't init Analytics HttpPipe.");
}

CAnalyticsSender::~CAnalyticsSender() {
    g_liveSenders.erase(std::remove(g_liveSenders.begin(), g_liveSenders.end(), this),
                        g_liveSenders.end());
    // A report still in flight stays in its side file and goes back into the
    // cache when the application starts again.
    SetApp(nullptr);
    AnalyticsConfig_Free(&m_config);
    Mem_Free(m_sentPath);
    Mem_Free(m_sentCache);
    if (m_pipe && Component_IsLive(m_pipe)) Component_ReleaseObject(m_pipe);
    if (m_observer && Component_IsLive(m_observer)) Component_ReleaseObject(m_observer);
}

bool CAnalyticsSender::IsLive(const CAnalyticsSender* sender) {
    return sender &&
           std::find(g_liveSenders.begin(), g_liveSenders.end(), sender) != g_liveSenders.end();
}

void CAnalyticsSender::LoadConfig(const WChar* path) {
    int64_t size = FileSize(path);
    if (size <= 0 || size > kAnalyticsConfigMaxBytes) return;
    char* text = nullptr;
    if (File_ReadAll(path, &text) > 0 && text) AnalyticsConfig_Apply(&m_config, text);
    Mem_Free(text);
}

void CAnalyticsSender::SetApp(const char* name) {
    m_appName = static_cast<char*>(Mem_Free(m_appName));
    m_cachePath = static_cast<WChar*>(Mem_Free(m_cachePath));
    m_configPath = static_cast<WChar*>(Mem_Free(m_configPath));
    // Nothing of the previous application's configuration (its appid, its
    // addresses, its policy) carries over into this one's.
    AnalyticsConfig_Free(&m_config);
    m_config = AnalyticsConfig{};
    if (!name) return;
    m_appName = Str_Dup(name);
    char path[512];
    if (!m_appName || Str_NFormat(path, sizeof path, "MODULE:\\%s\\analytics_config.json", name) >=
                          static_cast<int>(sizeof path) - 1)
        return;
    m_configPath = WideDup(path);
    if (m_configPath) LoadConfig(m_configPath);
    Str_NFormat(path, sizeof path, "CACHE:\\analytics_%s.json", name);
    m_cachePath = WideDup(path);
    m_nextReport = Sys_GetTickMs() + static_cast<uint32_t>(m_config.intervalMs);
    // Records of a report that was never answered (the program ended first).
    MemPtr<WChar> side(WithSuffix(m_cachePath, ".sent"));
    if (!m_sentPath && side && File_Exists(side.get())) {
        FilePart parts[] = {{side.get(), 0}, {m_cachePath, 0}};
        if (RewriteFrom(m_cachePath, parts, 2)) File_Delete(side.get());
    }
    RequestUpdate();
    if (m_config.policy & kAnalyticsOnSetApp) Send();
}

void CAnalyticsSender::Record(const char* text) {
    if (!m_cachePath || !text) return;
    int64_t length = Str_Len(text);
    // A record that can never fit into a report would block the cache.
    if (length == 0 || length + 2 > kAnalyticsReportMaxBytes) return;
    FileHandle* file = File_Open(m_cachePath, 5);
    if (!file) return;
    if (File_GetSize(file) > kAnalyticsCacheMaxBytes) {
        File_Close(file);
        File_Delete(m_cachePath);
        file = File_Open(m_cachePath, 5);
        if (!file) return;
    }
    File_Write(file, text, length + 1);  // with its 0 byte
    File_Close(file);
}

void CAnalyticsSender::OnEvent(int kind, uint32_t clock) {
    if ((m_config.policy & kind) != kind) return;
    if (kind == kAnalyticsPeriodic) {
        if (!Reached(clock, m_nextReport)) return;
        m_nextReport = clock + static_cast<uint32_t>(m_config.intervalMs);
    }
    Send();
}

bool CAnalyticsSender::Append(const char* address, const void* body, int64_t length, int eventId) {
    if (!m_pipe || !Component_IsLive(m_pipe) || m_appendId < 0) return false;
    CResourcePath resource(address, m_appName);
    _tagVARIANT values[8] = {};
    Variant_SetLong(&values[0], 1);  // POST
    Variant_SetUtf8(&values[1], address);
    Variant_SetBytes(&values[2], const_cast<void*>(body), length);
    Variant_SetWStr(&values[3], resource.GetLocalPath());
    Variant_SetObject(&values[4], m_observer);
    Variant_SetInt(&values[5], eventId);
    Variant_SetObject(&values[6], this);
    Variant_SetInt(&values[7], 0);
    _tagDISPPARAMS params{8, values};
    _tagVARIANT result{};
    Component_Invoke(m_pipe, m_appendId, &params, &result);
    return result.type == kVarLong && result.llVal == 1;
}

void CAnalyticsSender::RequestUpdate() {
    if (!m_config.updateUri || !m_config.appid) return;
    JsonItem* object = Json_CreateObject();
    if (!object) return;
    Json_AddItemToObject(object, "appid", Json_CreateString(m_config.appid));
    char* body = Json_PrintCompact(object);
    Json_Delete(object);
    if (!body) return;
    Append(m_config.updateUri, body, Str_Len(body), kAnalyticsUpdateEvent);
    Mem_Free(body);
}

void CAnalyticsSender::Send() {
    if (!m_pipe || m_appendId < 0 || !m_config.reportUri || !m_cachePath) return;
    if (m_sentPath) return;  // one report at a time
    FileHandle* file = File_Open(m_cachePath, 0);
    if (!file) return;
    int64_t size = File_GetSize(file);
    int64_t want = size < kAnalyticsReportMaxBytes ? size : kAnalyticsReportMaxBytes;
    MemPtr<char> data(want > 0 ? static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(want)))
                               : nullptr);
    int64_t got = 0;
    while (data && got < want) {
        int64_t n = File_Read(file, data.get() + got, want - got);
        if (n <= 0) break;
        got += n;
    }
    File_Close(file);
    AnalyticsBatch batch;
    if (got <= 0 || !AnalyticsCache_Split(data.get(), got, &batch) || batch.records == 0) return;
    data.reset();
    MemPtr<WChar> side(WithSuffix(m_cachePath, ".sent"));
    // The batch's bytes move to the side file, then the cache keeps the rest.
    bool moved = false;
    if (side) {
        FileHandle* cache = File_Open(m_cachePath, 0);
        MemPtr<char> head(static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(batch.consumed))));
        if (cache && head && File_Read(cache, head.get(), batch.consumed) == batch.consumed) {
            File_Close(cache);
            cache = nullptr;
            if (WriteNew(side.get(), head.get(), batch.consumed)) {
                FilePart rest[] = {{m_cachePath, batch.consumed}};
                moved = RewriteFrom(m_cachePath, rest, 1);
                if (!moved) File_Delete(side.get());
            }
        }
        if (cache) File_Close(cache);
    }
    if (!moved) {
        AnalyticsBatch_Free(&batch);
        return;
    }
    m_sentPath = side.release();
    m_sentCache = WStr_Dup(m_cachePath);
    bool queued = Append(m_config.reportUri, batch.body, batch.bodyLength, kAnalyticsReportEvent);
    AnalyticsBatch_Free(&batch);
    if (!queued) ReturnSent();
}

void CAnalyticsSender::ReturnSent() {
    if (!m_sentPath) return;
    if (m_sentCache) {
        FilePart parts[] = {{m_sentPath, 0}, {m_sentCache, 0}};
        // When the cache cannot be rewritten the side file stays and comes
        // back at the next start.
        if (RewriteFrom(m_sentCache, parts, 2)) File_Delete(m_sentPath);
    }
    m_sentPath = static_cast<WChar*>(Mem_Free(m_sentPath));
    m_sentCache = static_cast<WChar*>(Mem_Free(m_sentCache));
}

void CAnalyticsSender::OnAnswer(int code) {
    switch (code) {
        case kAnalyticsReportEvent:
            ++m_reportCount;
            if (m_sentPath) File_Delete(m_sentPath);
            m_sentPath = static_cast<WChar*>(Mem_Free(m_sentPath));
            m_sentCache = static_cast<WChar*>(Mem_Free(m_sentCache));
            break;
        case kAnalyticsReportEvent + 0x8000:
            ReturnSent();
            break;
        case kAnalyticsUpdateEvent: {
            if (!m_config.updateUri) break;
            CResourcePath resource(m_config.updateUri, m_appName);
            if (const WChar* path = resource.GetLocalPath()) LoadConfig(path);
            break;
        }
        default:
            break;
    }
}
