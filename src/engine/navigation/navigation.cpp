#include "engine/navigation/navigation.h"

#include <initializer_list>

#include "engine/page/page_host.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "graphics/core/app_ledger.h"
#include "graphics/core/app_maker.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"
#include "platform/text/str.h"
#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"

namespace {

constexpr int64_t kListGrowStep = 128;

bool SameUrl(const WChar* a, const WChar* b) { return a && b && WStr_ICmp(a, b) == 0; }

CNavigationInfo* FindIn(const CPtrArray& list, const WChar* url, CBaseSprite* root) {
    for (int64_t i = 0; i < list.GetSize(); ++i) {
        auto* entry = static_cast<CNavigationInfo*>(list.GetAt(i));
        if (url ? SameUrl(entry->m_url, url) : entry->m_root == root) return entry;
    }
    return nullptr;
}

// The page history's answer when an application needs room.
bool ReleaseKeptPage(int32_t app) {
    CEngineState* engine = CEngineState::PeekInstance();
    return engine && engine->m_navigation && engine->m_navigation->ReleaseOldestKept(app);
}

// The elements of a released page count for nobody from now on: they wait
// for their deletion, and their application has the room.
void CountAsReleased(CBaseSprite* top) {
    for (CBaseSprite* e = top; e;) {
        if (e->m_app != kAppReleased) {
            AppLedger_AddElements(e->m_app, -1);
            AppLedger_AddElements(kAppReleased, 1);
            e->m_app = kAppReleased;
        }
        if (e->m_firstChild) {
            e = e->m_firstChild;
            continue;
        }
        while (e != top && !e->m_nextSibling) e = e->m_parent;
        e = e == top ? nullptr : e->m_nextSibling;
    }
}

void MakeRoot(CBaseSprite* root) {
    if (PageHost_Services().setRootSprite) {
        PageHost_Services().setRootSprite(root);
    } else if (CEngineState* engine = CEngineState::PeekInstance()) {
        engine->m_pageRoot = root;
    }
}

}  // namespace

CNavigation::CNavigation(CEngineState* engine)
    : CBaseObject(engine),
      m_current(nullptr),
      m_pending(nullptr),
      m_back(kListGrowStep),
      m_forward(kListGrowStep),
      m_detached(kListGrowStep),
      m_shown(CHashTable::Create(CHashTable::kKeyWord, nullptr)) {
    // The answer goes through the engine's history of the moment, so it
    // stays right when histories come and go.
    AppLedger_SetReleaser(ReleaseKeptPage);
}

CNavigation::~CNavigation() {
    m_asked.Clear();
    // The roots deleted below tell the history they go: it must hold no
    // entry by then.
    delete m_current;
    delete m_pending;
    m_current = nullptr;
    m_pending = nullptr;
    for (CPtrArray* list : {&m_back, &m_forward, &m_detached}) {
        for (int64_t i = list->GetSize() - 1; i >= 0; --i)
            delete static_cast<CNavigationInfo*>(list->GetAt(i));
        list->Truncate(0, 0);
    }
    if (m_shown) {
        CHashTable::Iteration it;
        CHashTable::FirstEntry(&it, m_shown);
        while (void* value = CHashTable::NextEntry(&it, nullptr)) {
            auto* root = static_cast<CBaseSprite*>(value);
            m_shown->RemoveKey(root);
            delete root;
        }
        delete m_shown;
    }
}

bool CNavigation::IsShownPage(CBaseSprite* root) const {
    return root && m_shown && m_shown->Lookup(root) != nullptr;
}

void CNavigation::ForgetShownPage(CBaseSprite* root) {
    if (m_shown && root) m_shown->RemoveKey(root);
}

void CNavigation::ForgetRoot(CBaseSprite* root) {
    if (!root) return;
    ForgetShownPage(root);
    for (CNavigationInfo* entry : {m_current, m_pending, m_arriving})
        if (entry && entry->m_root == root) entry->m_root = nullptr;
    for (CPtrArray* list : {&m_back, &m_forward, &m_detached})
        for (int64_t i = 0; i < list->GetSize(); ++i) {
            auto* entry = static_cast<CNavigationInfo*>(list->GetAt(i));
            if (entry->m_root == root) entry->m_root = nullptr;
        }
    m_asked.ForEach([root](Asked& asked) {
        if (asked.root == root) asked.root = nullptr;
    });
}

CNavigationInfo* CNavigation::FindByUrl(const WChar* url) {
    if (!url) return nullptr;
    CNavigationInfo* found = FindIn(m_back, url, nullptr);
    if (!found) found = FindIn(m_forward, url, nullptr);
    if (!found) found = FindIn(m_detached, url, nullptr);
    return found;
}

CNavigationInfo* CNavigation::FindBySprite(CBaseSprite* root) {
    if (!root) return nullptr;
    CNavigationInfo* found = FindIn(m_back, nullptr, root);
    if (!found) found = FindIn(m_forward, nullptr, root);
    if (!found) found = FindIn(m_detached, nullptr, root);
    return found;
}

void CNavigation::TakeOut(CNavigationInfo* entry) {
    for (CPtrArray* list : {&m_back, &m_forward, &m_detached}) {
        int64_t at = list->Find(entry);
        if (at >= 0) {
            list->RemoveAt(at);
            return;
        }
    }
}

void CNavigation::File(CNavigationInfo* left, int direction) {
    if (left == m_leaving) m_leaving = nullptr;
    if (!left) return;
    if (left->m_release) {
        delete left;  // its page was released when it was deactivated
        return;
    }
    CPtrArray* list = &m_back;
    int32_t place = CNavigationInfo::kBackList;
    if (!left->m_keep) {
        list = &m_detached;
        place = CNavigationInfo::kDetached;
    } else if (direction == kDirectionBack) {
        list = &m_forward;
        place = CNavigationInfo::kForwardList;
    }
    left->m_place = place;
    left->m_leftAt = ++m_leavings;
    if (list->Add(left) <= 0) {
        // No room to keep it: the page goes rather than being lost unowned.
        left->Release();
        delete left;
    }
}

int CNavigation::ReleaseOldestKept(int32_t app) {
    // The pages made under the application's own name go first, oldest
    // first; then those of the other names that count against its ceiling
    // (the names its pages started, or the one that started it): a page
    // that starts another name keeps its place while that name has pages of
    // its own to let go.
    const int32_t account = AppLedger_Account(app);
    CNavigationInfo* oldest = nullptr;
    for (const bool sameName : {true, false}) {
        for (CPtrArray* list : {&m_back, &m_forward, &m_detached}) {
            for (int64_t i = 0; i < list->GetSize(); ++i) {
                auto* entry = static_cast<CNavigationInfo*>(list->GetAt(i));
                CBaseSprite* root = entry->m_root;
                if (!root || root->m_app < 0) continue;
                if (sameName ? root->m_app != app : AppLedger_Account(root->m_app) != account)
                    continue;
                CScript* host = root->m_script;
                if (host && LuaPort_IsRunning(host->GetState())) continue;
                if (!oldest || entry->m_leftAt < oldest->m_leftAt) oldest = entry;
            }
        }
        if (oldest) break;
    }
    if (!oldest) return 0;
    CBaseSprite* root = oldest->m_root;
    // A call may still hold what the page made (its trees behind handles, its
    // root): the state is closed and the elements deleted at the next safe
    // point; until then nothing reaches them through the history.
    if (root->m_script && root->m_script->GetOwnerPage() == root) root->m_script->ReleaseState();
    CountAsReleased(root);
    oldest->Release();
    return 1;
}

bool CNavigation::MustWait(bool withFrame) const {
    return m_switching > 0 || m_running || !m_asked.Empty() || (withFrame && LuaPort_FrameSpent());
}

bool CNavigation::ShownOnceRun(const WChar* url, CBaseSprite* root) const {
    if (!m_asked.Empty()) {
        const Asked& last = m_asked.Back();
        if (last.kind == Asked::kUrl) return url && SameUrl(last.url.get(), url);
        if (last.kind == Asked::kSprite) return !url && root && last.root == root;
        return false;  // a step back or forward: its page is known when it runs
    }
    const CNavigationInfo* shown = m_switching > 0 ? m_target : m_current;
    if (!shown) return false;
    return url ? SameUrl(shown->m_url, url) : shown->m_root == root;
}

bool CNavigation::MayHold(const CPtrArray* list) const {
    if (!m_asked.Empty() || list->GetSize() > 0) return true;
    // The running change files the page it leaves: into the forward list
    // when it goes back, else into the back list, unless it is released or
    // detached.
    const CNavigationInfo* left = m_switching > 0 ? m_leaving : nullptr;
    if (!left || left->m_release || !left->m_keep) return false;
    return (m_direction == kDirectionBack) == (list == &m_forward);
}

int CNavigation::Ask(Asked::Kind kind, const WChar* url, CBaseSprite* root, int a, int b) {
    // The page whose code asks pays for the wait; one that asks for more
    // than it may have waiting is refused here, where it can hear it.
    const int32_t app = AppLedger_Acting();
    if (!m_asked.Quota().Open(app)) return 0;
    // A local page that does not exist is answered now, as it is when it
    // would be run at once: nothing could show it (looked for only once the
    // application may ask, so that asking past the bound costs no look).
    if (kind == Asked::kUrl && Navigation_LocalPageMissing(url)) return 0;
    Asked asked;
    asked.kind = kind;
    uint64_t bytes = 0;
    if (url) {
        bytes = static_cast<uint64_t>(WStr_Len(url) + 1) * sizeof(WChar);
        MemNoCharge counted;  // in bytes, with the entry
        asked.url.reset(WStr_Dup(url));
        if (!asked.url) return 0;
    }
    asked.root = root;
    asked.a = a;
    asked.b = b;
    asked.answered = 1;
    return m_asked.Push(app, bytes, std::move(asked)) ? 1 : 0;
}

void CNavigation::TellLoadFailed() {
    if (m_current && m_current->m_root) m_current->m_root->OnSpriteEvent(kMsgPageLoadFailed, nullptr);
}

void CNavigation::RunAsked(Asked* asked) {
    m_failureTold = false;
    bool shown = false;
    int result = 0;
    switch (asked->kind) {
        case Asked::kUrl:
            shown = m_current && SameUrl(m_current->m_url, asked->url.get());
            if (!shown) result = NavigateNow(asked->url.get(), asked->a, asked->b);
            break;
        case Asked::kSprite:
            // Cleared when the root was deleted meanwhile (freed, or
            // released for room by another page's build): nothing shows it,
            // and its caller, who heard 1, hears of the failure below.
            if (!asked->root) break;
            shown = m_current && m_current->m_root == asked->root;
            if (!shown) result = NavigateSpriteNow(asked->root);
            break;
        case Asked::kBack:
            result = StepNow(&m_back, asked->a, asked->b, kDirectionBack);
            break;
        case Asked::kForward:
            result = StepNow(&m_forward, asked->a, asked->b, kDirectionForward);
            break;
    }
    // Its caller heard 1: a change that then shows nothing is a failure the
    // page shown must hear of, as it hears of a page fetched that failed.
    if (asked->answered && !shown && !result && !m_failureTold) TellLoadFailed();
}

void CNavigation::RunWaiting(bool safePoints) {
    if (m_switching > 0 || m_running) return;
    m_running = true;
    // What is asked while this runs waits for the next time.
    int64_t due = m_asked.Size();
    Asked asked;
    while (due-- > 0 && !LuaPort_FrameSpent() && m_asked.Pop(&asked)) {
        const bool work = LuaPort_BeginPageWork();
        // What the navigation makes (its history entry and copy of the
        // address, the page) is the current application's, as the page is.
        const int32_t maker = AppLedger_SetMaker(AppLedger_Current());
        RunAsked(&asked);
        asked = Asked();
        AppLedger_SetMaker(maker);
        if (work) LuaPort_EndPageWork();
        // What the ceiling released for this build goes before the next
        // build needs room again.
        if (safePoints) ScriptSafePoint();
    }
    m_running = false;
}

int CNavigation::SwitchTo(CNavigationInfo* entry, int direction) {
    if (!entry) return 0;
    // The handlers of the pages, and the chunk of a page being loaded, run
    // inside the change: a navigation they ask for waits for it to end.
    CNavigationInfo* const outerTarget = m_target;
    CNavigationInfo* const outerLeaving = m_leaving;
    const int outerDirection = m_direction;
    m_target = entry;
    m_leaving = m_current;
    m_direction = direction;
    ++m_switching;
    const int result = Switch(entry, direction);
    --m_switching;
    m_target = outerTarget;
    m_leaving = outerLeaving;
    m_direction = outerDirection;
    // Outside page code the navigations asked meanwhile follow at once, as
    // steps of their own; inside it they would be built on the time left to
    // the running call (a page's chunk cut half way): they wait for the
    // frame's turn.
    if (m_switching == 0 && !LuaPort_InPageCode()) RunWaiting();
    return result;
}

void CNavigation::Drop(CNavigationInfo* entry) {
    if (m_target == entry) m_target = nullptr;
    delete entry;
}

int CNavigation::Switch(CNavigationInfo* entry, int direction) {
    if (!entry->m_root) {
        if (!entry->Load()) {
            bool missing = entry->m_missing;
            Drop(entry);
            // A page that does not exist is reported to the page shown.
            if (missing && m_current && m_current->m_root) {
                m_failureTold = true;
                TellLoadFailed();
            }
            return 0;
        }
        if (!entry->m_root) {
            // Being fetched: the current page stays until it arrives.
            if (m_pending != entry) delete m_pending;
            m_pending = entry;
            return 1;
        }
    }
    // A page waiting for its deletion is never shown again.
    if (CScript::IsQueued(entry->m_root)) {
        entry->m_root = nullptr;
        Drop(entry);
        return 0;
    }
    CNavigationInfo* left = m_current;
    m_arriving = entry;
    if (left) left->Deactivate();
    m_arriving = nullptr;
    if (!entry->m_root) {
        // The left page's handler deleted the page being shown.
        Drop(entry);
        if (left) left->Activate();
        return 0;
    }
    if (m_shown) m_shown->AddIfAbsent(entry->m_root, entry->m_root);
    MakeRoot(entry->m_root);
    // The history is whole before the page hears it is shown: its handler
    // finds itself current and the left page filed.
    m_current = entry;
    File(left, direction);
    entry->Activate();
    return 1;
}

int CNavigation::Navigate(const WChar* url, int fresh, int keep) {
    if (!url || !Navigation_WideUrlFits(url)) return 0;
    if (!MustWait(true)) return NavigateNow(url, fresh, keep);
    if (ShownOnceRun(url, nullptr)) return 0;
    return Ask(Asked::kUrl, url, nullptr, fresh, keep);
}

int CNavigation::NavigateNow(const WChar* url, int fresh, int keep) {
    if (m_current) {
        if (SameUrl(m_current->m_url, url)) return 0;
        if (CNavigationInfo* found = FindByUrl(url)) {
            TakeOut(found);
            if (!fresh) {
                m_current->m_keep = keep;
                return SwitchTo(found, kDirectionNew);
            }
            found->Release();
            delete found;
        }
    }
    auto* entry = new CNavigationInfo(this);
    if (!entry) return 0;
    if (!entry->SetUrl(url)) {
        delete entry;
        return 0;
    }
    if (m_current) m_current->m_keep = keep;
    return SwitchTo(entry, kDirectionNew);
}

int CNavigation::NavigateSprite(CBaseSprite* root) {
    if (!root || CScript::IsQueued(root)) return 0;
    if (MustWait(false)) {
        if (ShownOnceRun(nullptr, root)) return 0;
        return Ask(Asked::kSprite, nullptr, root, 0, 0);
    }
    return NavigateSpriteNow(root);
}

int CNavigation::NavigateSpriteNow(CBaseSprite* root) {
    if (CScript::IsQueued(root)) return 0;
    if (m_current && m_current->m_root == root) return 0;
    if (CNavigationInfo* found = FindBySprite(root)) {
        TakeOut(found);
        return SwitchTo(found, kDirectionNew);
    }
    auto* entry = new CNavigationInfo(this);
    if (!entry) return 0;
    MemPtr<WChar> url(root->m_name && root->m_name->text ? Str_Utf8ToWDup(root->m_name->text) : nullptr);
    entry->m_url = url.release();
    entry->m_root = root;
    return SwitchTo(entry, kDirectionNew);
}

int CNavigation::StepNow(CPtrArray* list, int release, int keep, int direction) {
    if (list->GetSize() == 0) return 0;
    if (m_current) {
        m_current->m_keep = keep;
        if (release) m_current->m_release = 1;
    }
    auto* entry = static_cast<CNavigationInfo*>(list->GetAt(list->GetSize() - 1));
    list->RemoveAt(list->GetSize() - 1);
    return SwitchTo(entry, direction);
}

int CNavigation::SceneBack(int release, int keep) {
    if (!MustWait(false)) return StepNow(&m_back, release, keep, kDirectionBack);
    if (!MayHold(&m_back)) return 0;
    return Ask(Asked::kBack, nullptr, nullptr, release, keep);
}

int CNavigation::SceneForward(int release, int keep) {
    if (!MustWait(false)) return StepNow(&m_forward, release, keep, kDirectionForward);
    if (!MayHold(&m_forward)) return 0;
    return Ask(Asked::kForward, nullptr, nullptr, release, keep);
}

int CNavigation::MarkCurrentForRelease() {
    if (!m_current) return 0;
    m_current->m_release = 1;
    return 1;
}

int CNavigation::RemoveEntry(CNavigationInfo* entry, CBaseSprite* root) {
    if (!entry) {
        if (!root || !m_current || m_current->m_root != root) return 0;
        m_current->m_release = 1;
        return 1;
    }
    if (entry == m_current) return MarkCurrentForRelease();
    if (entry == m_pending) {
        m_pending = nullptr;
    } else {
        TakeOut(entry);
    }
    entry->Release();
    delete entry;
    return 1;
}

int CNavigation::RemoveUrl(const WChar* url) { return RemoveEntry(FindByUrl(url), nullptr); }

int CNavigation::RemoveSprite(CBaseSprite* root) { return RemoveEntry(FindBySprite(root), root); }

int CNavigation::OnPageLoaded(CBaseSprite* root) {
    if (!root || !m_pending || !m_pending->m_url || !root->m_name || !root->m_name->text) return 0;
    MemPtr<char> pending(WStr_ToUtf8Dup(m_pending->m_url));
    if (!pending || Str_ICmp(pending.get(), root->m_name->text) != 0) return 0;
    delete m_pending;
    m_pending = nullptr;
    root->m_flags2 |= kSpritePageRoot;
    return NavigateSprite(root);
}

int CNavigation::OnPageLoadFailed() {
    if (!m_pending || !m_current || !m_current->m_root) return 0;
    m_current->m_root->OnSpriteEvent(kMsgPageLoadFailed, nullptr);
    return 1;
}
