/*
 * Builds the JSON usage records of the current application and hands each one to m_sender. Page
 * visits are kept in m_visits by VisitKey, and each gathers seconds shown between enter, shown,
 * hidden and leave calls. A visit becomes one record when it is closed, either on leave or when
 * SetApp switches applications. Device texts are read once, on the first record. User events and
 * exceptions become records immediately.
 */
#include "engine/analytics/analytics.h"

#include <mxml.h>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/json/json.h"
#include "platform/port/sys_info.h"
#include "platform/text/md5.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "platform/time/clock.h"
#include "platform/time/date_record.h"
#include "platform/xml/xml.h"
#include "sprites/base/base_sprite.h"

namespace {

constexpr int64_t kInfoUnits = 65;
constexpr int64_t kConfigXmlMaxBytes = 256 * 1024;

// The information text of the kind as UTF-8; false when the port has none.
bool InfoText(int kind, std::string* out) {
    WChar text[kInfoUnits] = {};
    // A false answer leaves out unchanged.
    if (!Sys_GetInfo(kind, text, kInfoUnits)) return false;
    MemPtr<char> utf8(WStr_ToUtf8Dup(text));
    *out = utf8 ? utf8.get() : "";
    return true;
}

// An application name names one folder: no "..", separator or drive.
bool IsAppName(const char* name) {
    // For example, "game" passes, while "a/b", "..x" and "c:" fail.
    if (!name || !*name || Str_Str(name, "..")) return false;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':') return false;
    return true;
}

// "MODULE:\<name>\<file>" as UTF-16 (Mem_Free), or null.
WChar* AppFile(const char* name, const char* file) {
    if (!IsAppName(name)) return nullptr;
    char path[512];
    // A result of 511 or more means the path filled the buffer, so it is refused rather than used
    // cut short.
    if (Str_NFormat(path, sizeof path, "MODULE:\\%s\\%s", name, file) >=
        static_cast<int>(sizeof path) - 1)
        return nullptr;
    return Str_Utf8ToWDup(path);
}

// The "value" of the first Item named "app_version" in the application's
// config.xml.
bool ReadVersion(const char* name, std::string* out) {
    MemPtr<WChar> path(AppFile(name, "config.xml"));
    if (!path || !File_Exists(path.get())) return false;
    FileHandle* file = File_Open(path.get(), 0);
    if (!file) return false;
    int64_t size = File_GetSize(file);
    mxml_node_t* tree = nullptr;
    // An empty file or one larger than 256 KiB is never parsed; the file is closed either way.
    if (size > 0 && size <= kConfigXmlMaxBytes)
        tree = Xml_LoadFile(nullptr, file, MXML_OPAQUE_CALLBACK);
    File_Close(file);
    if (!tree) return false;
    bool found = false;
    for (mxml_node_t* item = mxmlFindElement(tree, tree, "Item", nullptr, nullptr, MXML_DESCEND);
         item; item = mxmlFindElement(item, tree, "Item", nullptr, nullptr, MXML_DESCEND)) {
        const char* itemName = mxmlElementGetAttr(item, "name");
        if (!itemName || Str_Cmp(itemName, "app_version") != 0) continue;
        const char* value = mxmlElementGetAttr(item, "value");
        if (value) {
            *out = value;
            found = true;
        }
        // The search stops at the first "app_version" Item, even when that Item has no value, so a
        // later Item is never used.
        break;
    }
    mxmlDelete(tree);
    return found;
}

std::string Slashed(const std::string& name) {
    std::string out = name;
    // For example, "menu\main" becomes "menu/main".
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

void AddText(JsonItem* object, const char* key, const std::string& text) {
    Json_AddItemToObject(object, key, Json_CreateString(text.c_str()));
}

}  // namespace

std::string Analytics_PageName(CBaseSprite* page) {
    // Any missing link in the name gives "".
    if (!page || !page->m_name || !page->m_name->text) return std::string();
    return page->m_name->text;
}

int AppHasAnalytics(const char* name) {
    MemPtr<WChar> path(AppFile(name, "analytics_config.json"));
    if (!path || !File_Exists(path.get())) return 0;
    FileHandle* file = File_Open(path.get(), 0);
    if (!file) return 0;
    // The handle is only used for the size; the text is then read again by path.
    int64_t size = File_GetSize(file);
    File_Close(file);
    // Answers 1 only when the size is within 1 to kAnalyticsConfigMaxBytes and the text parses as
    // JSON.
    if (size <= 0 || size > kAnalyticsConfigMaxBytes) return 0;
    char* text = nullptr;
    int answer = 0;
    if (File_ReadAll(path.get(), &text) > 0 && text) {
        JsonItem* document = Json_Parse(text);
        answer = document ? 1 : 0;
        Json_Delete(document);
    }
    Mem_Free(text);
    return answer;
}

void CAnalytics::SetApp(const char* name) {
    // Pages still open belong to the application that showed them: their
    // visits are written with its configuration, into its cache, before the
    // switch, and none is carried into the next application's reports.
    int64_t now = Sys_Time();
    for (auto& [key, visit] : m_visits) CloseVisit(&visit, now);
    m_visits.clear();
    m_sender.SetApp(name);
    // A null name leaves no version; a failed read clears any version from the last application.
    m_hasVersion = name && ReadVersion(name, &m_version);
    if (!m_hasVersion) m_version.clear();
}

void CAnalytics::LoadDeviceTexts() {
    if (m_deviceTextsRead) return;
    // Set before reading, so texts the port lacks are not asked for again.
    m_deviceTextsRead = true;
    InfoText(5, &m_imsi);
    InfoText(10, &m_hashSource);
    InfoText(4, &m_imei);
    WChar platform[kPlatformStringBytes] = {};
    Sys_GetPlatformString(platform, kPlatformStringBytes);
    MemPtr<char> utf8(WStr_ToUtf8Dup(platform));
    m_platform = utf8 ? utf8.get() : "";
}

void CAnalytics::Write(int64_t time, const char* pageName, const char* actionId, int64_t actionTime,
                       const char* userData, bool isVisit) {
    const char* appid = m_sender.config().appid;
    // Without an appid in the sender's configuration, no record is built, and device texts are not
    // read.
    if (!appid) return;
    LoadDeviceTexts();
    JsonItem* record = Json_CreateObject();
    if (!record) return;
    AddText(record, "appid", appid);
    AddText(record, "org_imsi", m_imsi);
    // The digest uses m_imsi, or m_hashSource when m_imsi is empty.
    const std::string& source = m_imsi.empty() ? m_hashSource : m_imsi;
    // The digest of an empty text is the defined digest of no bytes (the
    // one-shot helper refuses a count of 0).
    unsigned char digest[16];
    Md5Context md5;
    Md5_Init(&md5);
    Md5_Update(&md5, source.data(), source.size());
    Md5_Final(digest, &md5);
    char hex[33];
    // Each byte writes two lowercase hex digits and a terminator, so the 16 bytes fill 32
    // characters plus the final 0.
    for (int i = 0; i < 16; ++i) Str_NFormat(hex + 2 * i, 3, "%02x", digest[i]);
    AddText(record, "imsi", hex);
    AddText(record, "imei", m_imei);
    AddText(record, "ua", m_platform);
    DateRecord date{};
    char stamp[32] = "";
    // When the time can't be split, "time" is written as "".
    if (Date_Split(time, &date))
        Str_NFormat(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month,
                    date.day, date.hour, date.minute, date.second);
    AddText(record, "time", stamp);
    std::string info;
    if (InfoText(7, &info)) AddText(record, "nettype", info);
    if (InfoText(6, &info)) AddText(record, "operator", info);
    // An unnamed page has no known name, so no page id (never a shared "").
    if (pageName && *pageName) AddText(record, "pageid", Slashed(pageName));
    if (m_hasVersion) AddText(record, "version", m_version);
    if (isVisit) {
        // In a visit record, actionid is the previous page's name and actiontime is the seconds
        // shown.
        AddText(record, "actionid", Slashed(actionId ? actionId : ""));
        Json_AddItemToObject(record, "actiontime",
                             Json_CreateNumber(static_cast<double>(actionTime)));
    } else {
        if (actionId) AddText(record, "actionid", actionId);
        // A script's text goes in as JSON when it is JSON; an exception's
        // text is always a text value.
        JsonItem* data = userData && !actionId ? Json_Parse(userData) : nullptr;
        if (!data) data = Json_CreateString(userData ? userData : "");
        // If the item can't be added, it is deleted here so it is not lost.
        if (!Json_AddItemToObject(record, "userdata", data)) Json_Delete(data);
    }
    char* text = Json_PrintCompact(record);
    Json_Delete(record);
    // The text is freed once Record returns, so the sender can't keep this pointer.
    if (text) m_sender.Record(text);
    Mem_Free(text);
}

void CAnalytics::CloseVisit(PageVisit* visit, int64_t now) {
    // A hidden visit already counted its time when it was hidden.
    if (!visit->hidden) visit->seconds += now - visit->shown;
    // A visit that gathered no seconds writes no record. A visit with no previous page gets "" as
    // its action id.
    if (visit->seconds != 0)
        Write(visit->start, visit->name.c_str(), visit->hasFrom ? visit->from.c_str() : "",
              visit->seconds, nullptr, true);
}

std::string CAnalytics::VisitKey(CBaseSprite* page) {
    std::string name = Analytics_PageName(page);
    if (!name.empty()) return name;
    // Unnamed pages are told apart by their root; a key that starts with a
    // 0 byte never equals a page name.
    return std::string(1, '\0') + std::to_string(reinterpret_cast<uintptr_t>(page));
}

void CAnalytics::OnPageEnter(CBaseSprite* page, CBaseSprite* previous) {
    if (!page) return;
    std::string key = VisitKey(page);
    // Entering the same key again is ignored, so the first start time stands.
    if (m_visits.count(key)) return;
    PageVisit visit;
    visit.name = Analytics_PageName(page);
    if (previous) {
        visit.from = Analytics_PageName(previous);
        visit.hasFrom = true;
    }
    visit.start = visit.shown = Sys_Time();
    m_visits[key] = visit;
}

void CAnalytics::OnPageLeave(CBaseSprite* page) {
    if (!page) return;
    auto it = m_visits.find(VisitKey(page));
    if (it == m_visits.end()) return;
    // Leaving a page with no open visit does nothing.
    CloseVisit(&it->second, Sys_Time());
    m_visits.erase(it);
}

void CAnalytics::OnPageShown(CBaseSprite* page) {
    auto it = m_visits.find(VisitKey(page));
    if (it != m_visits.end()) {
        PageVisit& visit = it->second;
        int64_t now = Sys_Time();
        // A second show of a visible page adds the time since the last show rather than losing it.
        if (!visit.hidden) visit.seconds += now - visit.shown;
        visit.shown = now;
        visit.hidden = false;
    }
    // The sender hears of the show even when no visit matched.
    m_sender.OnEvent(kAnalyticsOnShown, Sys_GetTickMs());
}

void CAnalytics::OnPageHidden(CBaseSprite* page) {
    auto it = m_visits.find(VisitKey(page));
    if (it != m_visits.end()) {
        PageVisit& visit = it->second;
        // For example, shown at 100 and hidden at 130 adds 30 seconds; shown is set to -1 while
        // hidden.
        if (!visit.hidden) visit.seconds += Sys_Time() - visit.shown;
        visit.shown = -1;
        visit.hidden = true;
    }
    m_sender.OnEvent(kAnalyticsOnHidden, Sys_GetTickMs());
}

void CAnalytics::Flush() {
    m_sender.OnEvent(kAnalyticsOnFlush, Sys_GetTickMs());
}

void CAnalytics::Tick(uint32_t clock) {
    // Passes the caller's clock rather than reading the tick count.
    m_sender.OnEvent(kAnalyticsPeriodic, clock);
}

void CAnalytics::AddUserEvent(const char* text, const char* pageName) {
    // With no action id, a text that parses as JSON goes in as JSON; the sender is then told a
    // record was added.
    Write(Sys_Time(), pageName, nullptr, 0, text, false);
    m_sender.OnEvent(kAnalyticsOnRecord, Sys_GetTickMs());
}

void CAnalytics::AddException(const char* text, const char* pageName) {
    // The text always goes in as a text value, and the sender gets no record event.
    Write(Sys_Time(), pageName, "UncaughtException", 0, text, false);
}
