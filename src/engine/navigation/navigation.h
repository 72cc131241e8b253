#pragma once
// The page history: which page is shown, which one is loading, and the
// pages that were left and can be shown again without loading, as whole
// element trees with their state.
#include <cstdint>

#include "graphics/core/app_queue.h"
#include "graphics/core/base_object.h"
#include "platform/base/mem.h"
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

// The longest page address the history takes: a web address of at most
// kNavigationWebUrlBytes of UTF-8, its query included; any other a path of
// at most kPagePathUnits UTF-16 units (page_loader.h), the text before its
// last "?", and a query after it (the new page's globals) of at most
// kScriptDocumentBytes of UTF-8 (script_charge.h), the bound of a document
// a page hands the engine. A longer one is refused, never cut: the
// navigation asked for it shows nothing and answers 0.
constexpr int64_t kNavigationWebUrlBytes = 255;
// Whether a page address (UTF-8, UTF-16) is within those bounds; measured
// without a copy, so a caller can refuse it before it copies anything.
bool Navigation_UrlFits(const char* url);
bool Navigation_WideUrlFits(const WChar* url);
// Whether a local page address (within the bounds) names a file that does
// not exist; false for a web address.
bool Navigation_LocalPageMissing(const WChar* url);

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
    // 0 not shown.
    //
    // A navigation asked for while a change of page runs (by the handlers of
    // its pages or the chunk of the page it loads), while earlier ones wait,
    // or once the frame's page code has spent its budget (the new page's
    // scripts would start with no time left) waits: it runs after what was
    // asked before it, as a change of its own, from RunWaiting. Its answer
    // is given at once from what is known then: 0 for an address past the
    // bounds above (before anything is copied), 0 when the page it asks for
    // is the one that will be shown by then, 0 for a local page that does
    // not exist (as at once, where it cannot be loaded), 0 when the
    // application has as many navigations waiting as it may (kAskedPerApp)
    // or no room for the copy of its address; else 1, and a waiting
    // navigation that then shows nothing is told to the page shown as a page
    // that could not be loaded is (element message 21).
    int Navigate(const WChar* url, int fresh, int keep);
    // Runs the navigations that wait, oldest first, while the frame's budget
    // lasts: those asked before it began, so that one a page asks for as
    // this shows it waits for the next time (a page that keeps redirecting
    // costs a change of page a frame, and never stack). Building a page is
    // page work (LuaPort_BeginPageWork): each navigation begun with budget
    // left runs whole on one call's budget of its own, page code and native
    // build together, and its whole time spends the frame's budget; what
    // remains waits, in order, for the next frame. The engine's frame step
    // runs it with safePoints: what the ceiling released for one build
    // (kept pages, their states) goes before the next build starts. The end
    // of a change of page made outside page code runs it too (inside page
    // code the navigations asked meanwhile wait for the frame's turn: they
    // would be built on the time left to the running call). Never inside a
    // change of page or inside itself.
    void RunWaiting(bool safePoints = false);
    // Whether navigations wait.
    bool HasWaiting() const { return !m_asked.Empty(); }
    // The most navigations one application may have waiting.
    static constexpr int64_t kAskedPerApp = 1024;
    // Makes an existing page tree current; 0 when it already is.
    int NavigateSprite(CBaseSprite* root);
    int SwitchTo(CNavigationInfo* entry, int direction);
    // The last page of the back (forward) list; 0 when the list is empty.
    // While navigations wait (see Navigate) it waits after them: 0 at once
    // when the list is empty and nothing before it can fill it.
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
    // A navigation kept for later, owned by the history (the address is its
    // copy) and charged to the application whose page asked for it.
    struct Asked {
        enum Kind { kUrl, kSprite, kBack, kForward } kind = kUrl;
        MemPtr<WChar> url;  // kUrl
        CBaseSprite* root = nullptr;  // kSprite; cleared when the root is deleted
        int a = 0, b = 0;  // fresh and keep (kUrl), release and keep (kBack, kForward)
        int answered = 0;  // what its caller was told
    };
    int NavigateNow(const WChar* url, int fresh, int keep);
    int NavigateSpriteNow(CBaseSprite* root);
    int StepNow(CPtrArray* list, int release, int keep, int direction);
    // Whether a navigation asked now must wait for those before it or for
    // the running change (and, withFrame, for a frame with budget).
    bool MustWait(bool withFrame) const;
    // Whether the page shown once every waiting navigation has run is the
    // page of the URL (or the root); false when that is not known yet.
    bool ShownOnceRun(const WChar* url, CBaseSprite* root) const;
    // Whether the list may hold a page once every waiting navigation and the
    // running change have run (false only when it surely holds none).
    bool MayHold(const CPtrArray* list) const;
    int Ask(Asked::Kind kind, const WChar* url, CBaseSprite* root, int a, int b);
    void RunAsked(Asked* asked);
    // The page shown hears that a page could not be loaded (message 21).
    void TellLoadFailed();
    int Switch(CNavigationInfo* entry, int direction);
    // Frees an entry the running change was to show.
    void Drop(CNavigationInfo* entry);
    // Takes the entry out of whichever list holds it.
    void TakeOut(CNavigationInfo* entry);
    void File(CNavigationInfo* left, int direction);

    CNavigationInfo* m_current;
    CNavigationInfo* m_pending;
    CPtrArray m_back;
    CPtrArray m_forward;
    CPtrArray m_detached;
    CHashTable* m_shown;  // one-word keys: page roots made current and not released
    int64_t m_leavings = 0;
    CNavigationInfo* m_arriving = nullptr;  // the entry a change of page shows, while the left page hears it
    int m_switching = 0;  // changes of page running (nested: a page loaded by one)
    // The running change: the entry it shows (null once freed), the entry it
    // leaves until that is filed, and its direction.
    CNavigationInfo* m_target = nullptr;
    CNavigationInfo* m_leaving = nullptr;
    int m_direction = kDirectionNew;
    AppQueue<Asked> m_asked{kAskedPerApp};  // oldest first
    bool m_running = false;  // RunWaiting's loop is under way
    bool m_failureTold = false;  // the running change told the page shown of its failure
};
