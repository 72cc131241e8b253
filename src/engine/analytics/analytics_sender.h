#pragma once
// CAnalyticsSender: keeps an application's analytics records in its cache
// file and reports them in batches through the "HttpPipe" component's
// "AppendCommand", as the application's report policy asks.
//
// A batch leaves the cache for a side file (cache path + ".sent") before it
// is sent and is deleted only when the server accepted it (answer 208); a
// failed report, or one still unanswered when the program ended, goes back
// into the cache. One report is in flight at a time. Without a "reportUri"
// in the configuration nothing is sent. Main thread only.
#include <cstdint>

#include "engine/analytics/analytics_config.h"
#include "platform/text/wstr.h"

class CToy;

// Report triggers; a trigger sends only when all its bits are in the policy.
enum : int {
    kAnalyticsOnRecord = 1,
    kAnalyticsOnSetApp = 2,
    kAnalyticsOnFlush = 4,
    kAnalyticsOnShown = 8,
    kAnalyticsOnHidden = 16,
    kAnalyticsPeriodic = 32,
};

// Event ids of the two requests (failures add 0x8000).
constexpr int kAnalyticsReportEvent = 208;
constexpr int kAnalyticsUpdateEvent = 209;
// The cache starts over when it grows past this.
constexpr int64_t kAnalyticsCacheMaxBytes = 0x1000000;

class CAnalyticsSender {
public:
    // Makes the pipe and observer instances; without them reporting is off.
    CAnalyticsSender();
    ~CAnalyticsSender();
    CAnalyticsSender(const CAnalyticsSender&) = delete;
    CAnalyticsSender& operator=(const CAnalyticsSender&) = delete;

    // Switches to the application (null: none): configuration, cache path,
    // the periodic report's next time, the configuration update, and a
    // report when the policy has bit 2.
    void SetApp(const char* name);
    // Appends a record to the cache.
    void Record(const char* text);
    // A trigger at the millisecond clock.
    void OnEvent(int kind, uint32_t clock);
    // A network answer for this sender (the observer's message code).
    void OnAnswer(int code);

    // Whether the pointer names a live sender (the observer's check).
    static bool IsLive(const CAnalyticsSender* sender);

    const AnalyticsConfig& config() const { return m_config; }
    const WChar* cachePath() const { return m_cachePath; }
    bool reporting() const { return m_pipe != nullptr; }

    // ---- Fields ----
    CToy* m_pipe = nullptr;
    CToy* m_observer = nullptr;
    int64_t m_appendId = -1;
    int64_t m_reportCount = 0;
    uint32_t m_nextReport = 0;
    char* m_appName = nullptr;
    AnalyticsConfig m_config;
    WChar* m_cachePath = nullptr;   // "CACHE:\analytics_<name>.json"
    WChar* m_configPath = nullptr;  // "MODULE:\<name>\analytics_config.json"

private:
    void Send();
    void RequestUpdate();
    void LoadConfig(const WChar* path);
    // Puts the records of the report in flight back in front of the cache.
    void ReturnSent();
    bool Append(const char* address, const void* body, int64_t length, int eventId);

    // The report in flight: its side file and the cache it came from.
    WChar* m_sentPath = nullptr;
    WChar* m_sentCache = nullptr;
};
