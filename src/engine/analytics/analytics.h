#pragma once
// CAnalytics: the page analytics of an application that ships an analytics
// configuration ("analytics_config.json" in its folder). It tracks which
// pages the user visits and for how long, records script events and uncaught
// script exceptions as JSON records, and hands them to its CAnalyticsSender,
// which keeps and reports them. The engine owns one for the current
// application (CEngineState::m_analytics) and calls it on application
// changes, page root changes, pause, resume, every tick and stop. Main
// thread only.
#include <cstdint>
#include <map>
#include <string>

#include "engine/analytics/analytics_sender.h"

class CBaseSprite;

// A page being visited. Times are system times in seconds.
struct PageVisit {
    std::string name;  // the page's name, "" when unnamed
    std::string from;  // name of the page the user came from, "" when none
    bool hasFrom = false;
    int64_t start = 0;
    int64_t shown = -1;  // last shown time, -1 while hidden
    bool hidden = false;
    int64_t seconds = 0;  // accumulated time on show
};

class CAnalytics {
public:
    CAnalytics() = default;
    CAnalytics(const CAnalytics&) = delete;
    CAnalytics& operator=(const CAnalytics&) = delete;

    // Closes the visits of the pages still open (recorded for the old
    // application), switches the sender to the application and reads its
    // version.
    void SetApp(const char* name);
    void OnPageEnter(CBaseSprite* page, CBaseSprite* previous);
    void OnPageLeave(CBaseSprite* page);
    void OnPageShown(CBaseSprite* page);
    void OnPageHidden(CBaseSprite* page);
    void Flush();
    void Tick(uint32_t clock);
    // A script's event (its text stored as JSON when it parses, else as a
    // text value); sends when the policy asks after every record.
    void AddUserEvent(const char* text, const char* pageName);
    // An uncaught script exception; no trigger.
    void AddException(const char* text, const char* pageName);

    CAnalyticsSender& sender() { return m_sender; }
    int64_t VisitCount() const { return static_cast<int64_t>(m_visits.size()); }

private:
    // The visits table's key of a page: its name, or for an unnamed page a
    // key of its own.
    static std::string VisitKey(CBaseSprite* page);
    // Adds the time shown up to now and records the visit, when it lasted.
    void CloseVisit(PageVisit* visit, int64_t now);
    // Reads the device texts once.
    void LoadDeviceTexts();
    // Builds and records one record; nothing without an appid.
    void Write(int64_t time, const char* pageName, const char* actionId, int64_t actionTime,
               const char* userData, bool isVisit);

    std::map<std::string, PageVisit> m_visits;
    bool m_deviceTextsRead = false;
    std::string m_imsi, m_hashSource, m_imei, m_platform;
    std::string m_version;
    bool m_hasVersion = false;
    CAnalyticsSender m_sender;
};

// 1 when the application's analytics configuration exists and parses as a
// JSON document, else 0.
int AppHasAnalytics(const char* name);
// Registers "Vestrel_AnalyticsObserver", which hands the reports' answers to
// their sender. 1 when registered.
int RegisterAnalyticsObserver();
// A page's analytics name: its root element's name, "" when unnamed.
std::string Analytics_PageName(CBaseSprite* page);
