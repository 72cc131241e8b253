/*
 * Keeps the registry of component classes (CMold) and the live instances (CToy) made from them.
 * Classes live in g_classes, looked up by case-insensitive name and read here without the lock;
 * instances live in g_manager's ComponentInstanceList, and every read or change of that list
 * happens under the mutex from Lock(). Creation checks the nickname, asks the class, charges the
 * application a fixed price through the charge hooks, makes or shares the class's object and then
 * lists the instance; a release removes it from the list first and undoes the rest. Every entry
 * point that reads an instance first checks that it is still listed, and Component_Init must run
 * before any class can be registered.
 */
#include "platform/component/component.h"

#include "platform/component/component_internal.h"
#include "platform/threads/hook.h"
#include "platform/threads/lock.h"

bool ComponentInstanceList::Add(CToy* toy) {
    // Appends the instance and maps it to its slot; when the map cannot take it, the slot is
    // dropped again so the two stay in step. Any allocation failure answers false instead of
    // throwing.
    try {
        slots_.push_back(toy);
        try {
            at_.emplace(toy, slots_.size() - 1);
        } catch (...) {
            slots_.pop_back();
            return false;
        }
    } catch (...) {
        return false;
    }
    return true;
}

bool ComponentInstanceList::Remove(const CToy* toy) {
    auto found = at_.find(toy);
    if (found == at_.end()) return false;
    // The slot is emptied rather than erased, so the indexes that at_ holds for later instances
    // stay right.
    slots_[found->second] = nullptr;
    at_.erase(found);
    ++empty_;
    // Empty slots at the end go at once, so the newest is always the last.
    while (!slots_.empty() && !slots_.back()) {
        slots_.pop_back();
        --empty_;
    }
    // Packs only when more than 64 slots are empty and they are over half the list: 200 slots with
    // 120 empty pack, 100 slots with 60 empty do not.
    if (empty_ > 64 && empty_ * 2 > slots_.size()) Pack();
    return true;
}

// Moves the live instances forward in their order and rewrites each one's index, so the newest
// stays last.
void ComponentInstanceList::Pack() {
    size_t to = 0;
    for (CToy* toy : slots_) {
        if (!toy) continue;
        at_[toy] = to;
        slots_[to++] = toy;
    }
    slots_.resize(to);
    empty_ = 0;
}

namespace component_internal {

ComponentClassList* g_classes = nullptr;
ComponentInstanceManager* g_manager = nullptr;

// Every use of g_manager and its instance list takes this one mutex.
Mutex* Lock() { return Sys_GetMutex(5); }

CMold* MoldAt(int64_t index) {
    return g_classes ? static_cast<CMold*>(g_classes->GetAt(index)) : nullptr;
}

// Names match case-insensitively, so two classes differing only in case cannot both register.
CMold* FindMold(const WChar* name) {
    if (!g_classes || !name) return nullptr;
    for (int64_t i = 0; i < g_classes->GetSize(); ++i) {
        CMold* mold = MoldAt(i);
        if (mold && WStr_ICmp(mold->ObjectName(), name) == 0) return mold;
    }
    return nullptr;
}

bool IsLive(const CToy* instance) {
    if (!instance) return false;
    CLock hold(Lock());
    return g_manager && g_manager->instances.Contains(instance);
}

bool OnOwnerThread() {
    CLock hold(Lock());
    // Answers true before Component_Init has made a manager.
    return !g_manager || Thread_IsSelf(g_manager->owner);
}

}  // namespace component_internal

using namespace component_internal;

namespace {

bool IsEmpty(const WChar* text) { return !text || !text[0]; }

ComponentChargeHooks g_chargeHooks{};

void GiveBack(CToy* toy) {
    // Hands back to the recorded owner exactly what the instance was charged, then clears it, so a
    // second call gives nothing.
    if (toy->charged && g_chargeHooks.give) g_chargeHooks.give(toy->chargeOwner, toy->charged);
    toy->charged = 0;
}

// The first live instance of a class, under the lock.
CToy* FirstInstanceOf(const CMold* mold) {
    CLock hold(Lock());
    if (!g_manager) return nullptr;
    for (int64_t i = 0; i < g_manager->instances.Slots(); ++i) {
        CToy* toy = g_manager->instances.At(i);
        if (toy && toy->GetMold() == mold) return toy;
    }
    return nullptr;
}

bool NicknameInUse(const WChar* nickname) {
    CLock hold(Lock());
    for (int64_t i = 0; g_manager && i < g_manager->instances.Slots(); ++i) {
        CToy* toy = g_manager->instances.At(i);
        // Nicknames compare case-sensitively, unlike class names.
        if (toy && WStr_Cmp(toy->NickName(), nickname) == 0) return true;
    }
    return false;
}

// The steps of creation after the nickname check. askCanCreate is false when
// the caller has asked the class already.
int MakeInstance(CMold* mold, const WChar* nickname, bool askCanCreate, CToy** out) {
    // Only the first instance of a class asks CanCreate; while any instance lives, later ones are
    // made without asking.
    if (askCanCreate && mold->RefCount() == 0 && !mold->CanCreate(nickname)) return 0;
    // An instance costs its application kComponentInstanceBytes, whatever its
    // record and its class's object take; a shared object (the network
    // manager behind every "HttpPipe") is the engine's, whichever page made
    // it first.
    MemNoCharge priced;
    auto* toy = new CToy(mold, nickname);
    if (!toy || !toy->IsValid()) {
        delete toy;
        return 0;
    }
    if (g_chargeHooks.take) {
        // take reports the payer in chargeOwner, which GiveBack later credits whichever thread
        // releases the instance.
        if (!g_chargeHooks.take(kComponentInstanceBytes, &toy->chargeOwner)) {
            delete toy;
            return 0;
        }
        toy->charged = kComponentInstanceBytes;
    }
    bool made = false;
    // A non-static class makes an object for every instance; a static class makes one only when it
    // has no instances, and every later instance shares it.
    if (!mold->IsStatic() || mold->RefCount() == 0) {
        mold->SetSharedHandle(mold->CreateObject(mold->ObjectName()));
        made = true;
    }
    toy->SetHandle(mold->SharedHandle());
    mold->AddRefCount();
    bool added;
    {
        CLock hold(Lock());
        added = g_manager && g_manager->instances.Add(toy);
    }
    if (!added) {
        // The list could not take it: undo as a release would.
        mold->DecRefCount();
        // Only an object made by this call is released; a shared one already in use stays.
        if (made) mold->ReleaseObject(toy->GetHandle());
        GiveBack(toy);
        delete toy;
        return 0;
    }
    *out = toy;
    return 1;
}

void FillMissing(ComponentInfo* info) {
    info->name = info->version = info->desc = nullptr;
    // A missing class reads as static, with no name, version or description.
    info->isStatic = 1;
    info->state = kComponentMissing;
}

int FillInfo(const CMold* mold, ComponentInfo* info) {
    if (!info) return 0;
    if (!mold) {
        FillMissing(info);
        return 0;
    }
    info->name = mold->ObjectName();
    info->version = mold->Version();
    info->desc = mold->Desc();
    info->isStatic = mold->IsStatic();
    info->state = mold->GetFlags(kMoldEnabled) ? kComponentEnabled : kComponentDisabled;
    return 1;
}

}  // namespace

const WChar kComponentRepositoryPath[] = u"MODULE:\\comrepository.xml";

int Component_Init() {
    // Repeated calls keep the existing class list and manager; the manager records the calling
    // thread as its owner.
    if (!g_classes) g_classes = new ComponentClassList(128);
    CLock hold(Lock());
    if (!g_manager) {
        auto* manager = new ComponentInstanceManager();
        if (!manager) return 1;
        manager->owner = Thread_Self();
        manager->frameHook = Hook_AddEvent(1, OnFrameEvent, nullptr);
        g_manager = manager;
    }
    return 1;
}

int Component_Shutdown() {
    CLock hold(Lock());
    ComponentInstanceManager* manager = g_manager;
    if (manager) {
        Hook_RemoveEvent(manager->frameHook);
        manager->frameHook = nullptr;
        // Marked shutting down, with its queued requests failed, while still locked and before any
        // instance goes.
        manager->shuttingDown = true;
        FailQueuedRequests(manager);
        // Unlocked so that Component_ReleaseObject below can take the lock itself.
        hold.Unlock();
        // Newest first; callbacks run without the lock.
        for (;;) {
            CToy* newest;
            {
                CLock again(Lock());
                newest = manager->instances.Newest();
                if (!newest) break;
            }
            Component_ReleaseObject(newest);
        }
        CLock again(Lock());
        // The manager is unpublished under the lock before it is deleted, so IsLive and the other
        // entry points find no manager rather than a freed one.
        g_manager = nullptr;
        delete manager;
    } else {
        hold.Unlock();
    }
    if (g_classes) {
        // Classes go only after every instance, since releasing an instance calls into its class.
        for (int64_t i = 0; i < g_classes->GetSize(); ++i) delete MoldAt(i);
        delete g_classes;
        g_classes = nullptr;
    }
    return 1;
}

int Component_RegisterMold(CMold* mold) {
    // Takes ownership of the mold: it is deleted on every failure, including a name already
    // registered in any case.
    if (!mold) return 0;
    if (!g_classes || !mold->IsValid() || IsEmpty(mold->ObjectName()) ||
        FindMold(mold->ObjectName())) {
        delete mold;
        return 0;
    }
    mold->SetFlags(kMoldEnabled, 1);
    ReadEnabledState(mold);
    if (g_classes->Add(mold) <= 0) {
        delete mold;
        return 0;
    }
    return 1;
}

int Component_Register(const WChar* name, ComponentCreateFn create, ComponentReleaseFn release,
                       ComponentGetIDsOfNamesFn getIDsOfNames,
                       ComponentGetParamTypesFn getParamTypes, ComponentInvokeFn invoke,
                       ComponentOnMessageFn onMessage, uint64_t flags, const WChar* desc,
                       const WChar* version) {
    // create and release are required; the other callbacks may be null.
    if (IsEmpty(name) || !create || !release || !g_classes || FindMold(name)) return 0;
    ComponentCallbacks callbacks{create, release, getIDsOfNames, getParamTypes, invoke, onMessage};
    auto* mold = new CMold(name, callbacks, desc, version);
    if (!mold) return 0;
    mold->SetFlags(flags, 1);
    return Component_RegisterMold(mold);
}

int Component_FinishRegistration() { return 1; }

int Component_SetMethodTable(const WChar* className, const ComponentMethod* table, int64_t rows) {
    CMold* mold = FindMold(className);
    if (!mold) return 0;
    // A null table is stored with zero rows, whatever rows says.
    mold->SetMethods(table, table ? rows : 0);
    return 1;
}

const WChar* Component_GetMethodName(const WChar* className, int64_t methodId) {
    CMold* mold = FindMold(className);
    int64_t rows = 0;
    const ComponentMethod* table = mold ? mold->Methods(&rows) : nullptr;
    if (!table || methodId < 0 || methodId >= rows) return nullptr;
    // The null row ends the table early for a caller that counted past it.
    for (int64_t row = 0; row <= methodId; ++row)
        if (!table[row].name) return nullptr;
    // Example: with 5 rows and row 2's name null, method 3 answers null while method 1 answers its
    // name.
    return table[methodId].name;
}

void Component_SetChargeHooks(const ComponentChargeHooks& hooks) { g_chargeHooks = hooks; }

int Component_CreateObject(const WChar* className, const WChar* nickname, CToy** out) {
    if (!out) return 0;
    *out = nullptr;
    CMold* mold = FindMold(className);
    // Fails before Component_Init has made the manager.
    if (!mold || !g_manager) return 0;
    // An empty or null nickname skips the uniqueness check, so any number of unnamed instances may
    // exist.
    if (!IsEmpty(nickname) && NicknameInUse(nickname)) return 0;
    return MakeInstance(mold, nickname, true, out);
}

bool Component_IsLive(const CToy* instance) { return IsLive(instance); }

uint64_t Component_GetClassFlags(const WChar* className) {
    CMold* mold = FindMold(className);
    return mold ? mold->Flags() : 0;
}

uint64_t Component_GetInstanceFlags(const CToy* instance) {
    // A released or unknown instance answers 0, as an unknown class does in
    // Component_GetClassFlags.
    if (!IsLive(instance) || !instance->GetMold()) return 0;
    return instance->GetMold()->Flags();
}

int Component_ReleaseObject(CToy* instance) {
    if (!instance) return 0;
    {
        CLock hold(Lock());
        // Removal under the lock decides who releases: a second release of the same instance, or
        // one never listed, answers 0 and touches nothing.
        if (!g_manager || !g_manager->instances.Remove(instance)) return 0;
    }
    CMold* mold = instance->GetMold();
    int64_t left = mold->DecRefCount();
    // A static class's shared object goes only with its last instance; OnLastRelease follows once
    // the count reaches zero, for either kind.
    if (!mold->IsStatic() || left == 0) mold->ReleaseObject(instance->GetHandle());
    if (left == 0) mold->OnLastRelease();
    // The charge goes back and the record is freed last, after the class is done with the handle.
    GiveBack(instance);
    delete instance;
    return 1;
}

int Component_GetIDsOfNames(CToy* instance, const WChar* names, int64_t nameCount,
                            int64_t* ids) {
    if (!IsLive(instance) || !instance->GetMold()) return 0;
    return instance->GetMold()->GetIDsOfNames(instance->GetHandle(), names, nameCount, ids);
}

int Component_GetParamTypes(CToy* instance, int64_t methodId, _tagDISPPARAMS** types,
                            _tagDISPPARAMS** directions, _tagVARIANT* result) {
    // Scripts hold instances as plain numbers: a released one must be
    // recognised before it is read, not after.
    if (!IsLive(instance) || !instance->GetMold()) return 0;
    return instance->GetMold()->GetParamTypes(instance->GetHandle(), methodId, types, directions,
                                              result);
}

int Component_Invoke(CToy* instance, int64_t methodId, _tagDISPPARAMS* params,
                     _tagVARIANT* result) {
    if (!IsLive(instance) || !instance->GetMold()) return 0;
    return instance->GetMold()->Invoke(instance->GetHandle(), methodId, params, result);
}

CToy* Component_FindObject(const WChar* className, const WChar* nickname) {
    // An empty key matches anything and both empty match nothing; names compare case-sensitively
    // and the first listed match wins.
    bool byClass = !IsEmpty(className), byNick = !IsEmpty(nickname);
    if (!byClass && !byNick) return nullptr;
    CLock hold(Lock());
    for (int64_t i = 0; g_manager && i < g_manager->instances.Slots(); ++i) {
        CToy* toy = g_manager->instances.At(i);
        if (!toy) continue;
        if (byClass && WStr_Cmp(toy->GetMold()->ObjectName(), className) != 0) continue;
        if (byNick && WStr_Cmp(toy->NickName(), nickname) != 0) continue;
        return toy;
    }
    return nullptr;
}

int Component_FindNextWithMethod(int64_t* cursor, uint64_t flags, const WChar* method,
                                 CToy** out, int64_t* methodId) {
    if (out) *out = nullptr;
    if (!cursor || !out || !methodId || !method || !g_classes) return 0;
    int64_t count = g_classes->GetSize();
    // A negative cursor starts at the first class.
    for (int64_t i = *cursor < 0 ? 0 : *cursor; i < count; ++i) {
        CMold* mold = MoldAt(i);
        *cursor = i + 1;
        if (!mold->GetFlags(flags)) continue;
        int64_t id = -1;
        // A class with a live instance is asked only through its first instance; if that one does
        // not know the method, the class is skipped and no new instance is made.
        if (CToy* live = FirstInstanceOf(mold)) {
            if (mold->GetIDsOfNames(live->GetHandle(), method, 1, &id)) {
                *out = live;
                *methodId = id;
                return 1;
            }
            continue;
        }
        // A class with no instance is asked with a null handle, and only then gets an unnamed
        // instance; CanCreate was asked here, so MakeInstance does not ask again.
        if (!mold->CanCreate(nullptr) || !mold->GetIDsOfNames(nullptr, method, 1, &id)) continue;
        CToy* made = nullptr;
        if (MakeInstance(mold, nullptr, false, &made)) {
            *out = made;
            *methodId = id;
            return 1;
        }
    }
    *cursor = count;
    return 0;
}

// The count is cut to its low 16 bits.
int64_t Component_GetCount() { return g_classes ? g_classes->GetSize() & 0xFFFF : 0; }

int Component_GetInfoByIndex(int64_t index, ComponentInfo* info) {
    if (!info) return 0;
    // Negative indexes, indexes with bit 15 set and those past the count read as a missing class
    // and answer 0.
    if (index < 0 || (index & 0x8000) || index >= Component_GetCount()) return FillInfo(nullptr, info);
    return FillInfo(MoldAt(index), info);
}

int Component_GetInfoByName(const WChar* name, ComponentInfo* info) {
    return FillInfo(FindMold(name), info);
}

int Component_SetState(const WChar* name, int code) {
    CMold* mold = FindMold(name);
    // Code 1 enables and 2 disables; any other code or an unknown name answers 2 and changes
    // nothing.
    if (!mold || (code != 1 && code != 2)) return 2;
    mold->SetFlags(kMoldEnabled, code == 1);
    // The state holds for this run even when the file cannot be rewritten.
    WriteRepository();
    return 1;
}

// Answers 11 for any path, changing nothing.
int Component_Install(const WChar*) { return 11; }

// Answers 12 for any path, changing nothing.
int Component_Uninstall(const WChar*) { return 12; }
