#pragma once
// The page history: which page is shown, which one is loading, and the
// pages that were left and can be shown again without loading, as whole
// element trees with their state.
#include <cstdint>

#include "graphics/core/base_object.h"
#include "platform/containers/array.h"
#include "platform/text/wstr.h"

class CBaseSprite;
class CHashTable;
class CNavigation;

// Element messages of the page life cycle.
enum : int64_t {
    kMsgActivate = 0,
    kMsgDeactivate = 1,
    kMsgPageLoadFailed = 21,
    kMsgTemplateFetchFailed = 27,
};

// One page of the history.
class CNavigationInfo : public BaseClass {
public:
    enum Activity : int32_t { kNew = 0, kActive = 1, kDeactivated = 2 };
    enum Place : int32_t { kPlaceNew = 0, kBackList = 1, kForwardList = 2, kCurrent = 3, kDetached = 4 };

    explicit CNavigationInfo(CNavigation* owner) : m_owner(owner) {}
    // Frees the URL; the page is not touched.
    ~CNavigationInfo() override;
    CNavigationInfo(const CNavigationInfo&) = delete;
    CNavigationInfo& operator=(const CNavigationInfo&) = delete;

    // Replaces the URL by a copy (null clears it); 1, or 0 when out of memory.
    int SetUrl(const WChar* url);
    // Builds the page of the URL: 1 with the page, 1 without one while it is
    // fetched, 0 when it cannot be loaded (also for a local page that does
    // not exist).
    int Load();
    // Load's work, for the application Load names.
    int Build();
    // Shows the entry's page: active and current, the pointer capture below
    // it released, MSG_ACTIVATE sent, the whole page invalidated.
    void Activate();
    // MSG_DEACTIVATE to the page; a page marked for release goes. 0 without
    // a page.
    int Deactivate();
    // The page leaves the shown pages and waits on the script delete list.
    void Release();

    CNavigation* m_owner;  // the history the entry belongs to
    WChar* m_url = nullptr;
    CBaseSprite* m_root = nullptr;
    int32_t m_activity = kNew;
    int32_t m_place = kPlaceNew;
    int32_t m_release = 0;  // the page is deleted when it stops being current
    int32_t m_keep = 1;     // a left page goes to the back or forward list (else detached)
    int64_t m_leftAt = 0;   // when the page was last left (a count of leavings)
    // Set by Load for a local page whose file does not exist.
    bool m_missing = false;
};

class CNavigation : public CBaseObject {
public:
    enum Direction { kDirectionNew = 0, kDirectionBack = 1, kDirectionForward = 2 };

    explicit CNavigation(CEngineState* engine);
    // Frees every entry; the pages still shown are deleted.
    ~CNavigation() override;
    CNavigation(const CNavigation&) = delete;
    CNavigation& operator=(const CNavigation&) = delete;

    // Shows the page of a URL (fresh: load again instead of showing a kept
    // tree; keep: what happens to the page being left). 1 shown or pending,
    // 0 not shown. Asked once the frame's page code has spent its budget
    // (or while earlier such navigations wait), it waits for the next frame,
    // in the order asked, and answers 1 unless the URL is the page shown.
    int Navigate(const WChar* url, int fresh, int keep);
    // Runs the navigations that wait, in order, while the frame's page code
    // has budget left (the engine's frame step).
    void RunWaiting();
    // Makes an existing page tree current; 0 when it already is.
    int NavigateSprite(CBaseSprite* root);
    int SwitchTo(CNavigationInfo* entry, int direction);
    // The last page of the back (forward) list; 0 when the list is empty.
    int SceneBack(int release, int keep);
    int SceneForward(int release, int keep);
    int MarkCurrentForRelease();
    int RemoveUrl(const WChar* url);
    int RemoveSprite(CBaseSprite* root);
    // 1 removed or marked, 0 nothing found.
    int RemoveEntry(CNavigationInfo* entry, CBaseSprite* root);
    // Entries of the back, forward and detached lists, in that order.
    CNavigationInfo* FindByUrl(const WChar* url);
    CNavigationInfo* FindBySprite(CBaseSprite* root);
    // An asynchronously loaded page has been built: shown when it is the
    // pending page (1); otherwise 0 and the root stays the caller's.
    int OnPageLoaded(CBaseSprite* root);
    // The pending page could not be loaded: the current page hears of it.
    int OnPageLoadFailed();
    // Whether a page root is one of the shown pages.
    bool IsShownPage(CBaseSprite* root) const;
    // Forgets a page root (it is being released).
    void ForgetShownPage(CBaseSprite* root);
    // A page root is being deleted: no entry holds it from then on (an entry
    // of the history loads its page again when it is shown).
    void ForgetRoot(CBaseSprite* root);
    // Releases the page of the application (app_ledger.h) that was left the
    // longest ago among the back, forward and detached lists, unless its
    // script is in use: its script state leaves the application at once and
    // is closed at the next safe point, and its elements count as released
    // until the delete list takes them. The entry stays in its list and
    // loads the page again when it is shown. 0 when the application keeps
    // no such page.
    int ReleaseOldestKept(int32_t app);
    // Whether a change of page is under way (its pages' handlers run).
    bool IsSwitching() const { return m_switching > 0; }

    CNavigationInfo* GetCurrent() const { return m_current; }
    CNavigationInfo* GetPending() const { return m_pending; }
    const CPtrArray& GetBackList() const { return m_back; }
    const CPtrArray& GetForwardList() const { return m_forward; }
    const CPtrArray& GetDetachedList() const { return m_detached; }

private:
    int NavigateNow(const WChar* url, int fresh, int keep);
    // A navigation asked for while a change of page runs: it is made after
    // that change, as a change of its own, in the order asked.
    struct Asked {
        enum Kind { kUrl, kSprite, kBack, kForward } kind;
        WChar* url;  // owned (kUrl)
        CBaseSprite* root;  // kSprite
        int a, b;  // fresh and keep (kUrl), release and keep (kBack, kForward)
    };
    int Ask(Asked::Kind kind, const WChar* url, CBaseSprite* root, int a, int b);
    void RunAsked();
    int Switch(CNavigationInfo* entry, int direction);
    int Step(CPtrArray* list, int release, int keep, int direction);
    // Takes the entry out of whichever list holds it.
    void TakeOut(CNavigationInfo* entry);
    void File(CNavigationInfo* left, int direction);

    CNavigationInfo* m_current;
    CNavigationInfo* m_pending;
    CPtrArray m_back;
    CPtrArray m_forward;
    CPtrArray m_detached;
    CHashTable* m_shown;  // one-word keys: page roots made current and not released
    CPtrArray m_waiting{16};  // navigations asked in a spent frame, oldest first
    int64_t m_leavings = 0;
    CNavigationInfo* m_arriving = nullptr;  // the entry a change of page shows
    int m_switching = 0;  // changes of page running (nested: a page loaded by one)
    CPtrArray m_asked;    // Asked records, oldest first
};
