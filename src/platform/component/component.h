#pragma once
// The component system: every extension of the engine (the engine itself, its
// observers, the network manager, the image codecs, the feature components)
// is a named class registered once at start. Instances are created by class
// name, their methods called by numeric id with typed argument lists, and
// they receive messages.
//
// Threads: registration, creation, release and method calls happen on the
// owner thread (the one that called Component_Init). Only SendMessage and
// BroadcastMessage may be called from other threads: such a send is copied
// into a queue under global lock 5 and the sender waits until the owner
// thread's next frame event (event 13) has delivered it.
//
// Every class's enabled state is persisted in "MODULE:\comrepository.xml".
#include <cstdint>

#include "platform/component/component_mold.h"
#include "platform/component/variant.h"
#include "platform/text/wstr.h"

// One row of a component's method table; the row index is the method id and
// the table ends with a row whose name is null.
using ComponentMethodInvokeFn = int (*)(void* handle, _tagDISPPARAMS* params,
                                        _tagVARIANT* result);
// Sets *types to a list whose values carry only types (one per parameter),
// *directions to a list of type-1 values (1 read from the caller, 0 written
// back), and the result to type 1, value 1; answers 1.
using ComponentMethodTypesFn = int (*)(void* handle, _tagDISPPARAMS** types,
                                       _tagDISPPARAMS** directions, _tagVARIANT* result);
struct ComponentMethod {
    const WChar* name;
    ComponentMethodInvokeFn invoke;
    ComponentMethodTypesFn types;
};

// What the info calls fill in; the texts point into the class.
struct ComponentInfo {
    const WChar* name;
    const WChar* version;
    const WChar* desc;
    int32_t isStatic;
    int32_t state;  // kComponentEnabled, kComponentDisabled or kComponentMissing
};
enum : int32_t { kComponentMissing = 1, kComponentDisabled = 2, kComponentEnabled = 3 };

// The frame event on which queued cross-thread messages are delivered.
constexpr int kComponentFrameEvent = 13;
// The paint broadcast that the engine sends after drawing the page tree.
constexpr int kComponentPaintMessage = 0x888;
// The repository of enabled states.
extern const WChar kComponentRepositoryPath[];

// Creates the class list and the instance manager once; the caller becomes
// the owner thread. 1.
int Component_Init();
// Releases every instance (newest first), answers every queued request with
// 0, then destroys the classes. 1.
int Component_Shutdown();

// 1 registered; 0 for a missing name, create or release callback, no class
// list, or a name already registered (ignoring ASCII case).
int Component_Register(const WChar* name, ComponentCreateFn create, ComponentReleaseFn release,
                       ComponentGetIDsOfNamesFn getIDsOfNames,
                       ComponentGetParamTypesFn getParamTypes, ComponentInvokeFn invoke,
                       ComponentOnMessageFn onMessage, uint64_t flags, const WChar* desc,
                       const WChar* version);
// Registers a class object made by the caller (a CMold subclass that
// overrides CanCreate or OnLastRelease); the list takes it over, also when
// the answer is 0 (it is then deleted).
int Component_RegisterMold(CMold* mold);
int Component_FinishRegistration();
// The static method table a registered class answers its names, types and
// calls from (rows counts the null row too), kept so that what a page can
// call is listed from the registration itself: a class whose methods are
// answered from such a table names it here once it is registered. 1, or 0
// for a class that is not registered.
int Component_SetMethodTable(const WChar* className, const ComponentMethod* table, int64_t rows);
// The name of the class's method id in that table; null for a class without
// one or an id outside it.
const WChar* Component_GetMethodName(const WChar* className, int64_t methodId);

// What every instance costs the application it is made for, whatever its
// class: its record and handle, and what its class keeps for it. The engine
// fills the hooks with its ledger (a lower layer cannot name it): an
// instance whose charge does not fit is not made, and the charge goes back
// when the instance is released, so a page that makes instances without end
// meets its ceiling.
constexpr uint64_t kComponentInstanceBytes = 1024;
struct ComponentChargeHooks {
    // Charges bytes to the acting application; false when they do not fit.
    // *owner receives what give needs to find them again.
    bool (*take)(uint64_t bytes, int32_t* owner);
    void (*give)(int32_t owner, uint64_t bytes);
};
void Component_SetChargeHooks(const ComponentChargeHooks& hooks);

// 1 and the new instance; 0 when the class is not registered, the nickname
// is in use by a live instance, its charge does not fit, or the class
// refuses.
int Component_CreateObject(const WChar* className, const WChar* nickname, CToy** out);
// 1 released; 0 when the instance is not live.
int Component_ReleaseObject(CToy* instance);
// Whether the pointer names a live instance; the instance is not read.
bool Component_IsLive(const CToy* instance);
// The flags of a registered class (matched ignoring ASCII case), or of a
// live instance's class; 0 for an unknown class or an instance not live.
uint64_t Component_GetClassFlags(const WChar* className);
uint64_t Component_GetInstanceFlags(const CToy* instance);
// 1 when at least one name is known; 0 for a null or released instance.
int Component_GetIDsOfNames(CToy* instance, const WChar* names, int64_t nameCount,
                            int64_t* ids);
int Component_GetParamTypes(CToy* instance, int64_t methodId, _tagDISPPARAMS** types,
                            _tagDISPPARAMS** directions, _tagVARIANT* result);
int Component_Invoke(CToy* instance, int64_t methodId, _tagDISPPARAMS* params,
                     _tagVARIANT* result);
// The receiver's answer (0 for an instance that is not live). From another
// thread: blocks until the next frame event delivered it; 0 when shutdown has
// begun or the arguments cannot be copied.
int Component_SendMessage(CToy* instance, int message, _tagDISPPARAMS* params,
                          _tagVARIANT* result);
// To every live instance whose class has all the flags, in creation order.
void Component_BroadcastMessage(uint64_t flags, int message, _tagDISPPARAMS* params,
                                _tagVARIANT* result);

// First live instance matching the class name and nickname exactly (either
// may be null or empty for "any"); null with neither. Never creates.
CToy* Component_FindObject(const WChar* className, const WChar* nickname);
// From the class at *cursor on, the first class with all the flags whose
// live instance (or, for a class without one, a new instance) knows the
// method. 1 with the instance and id, the cursor one past that class; 0 at
// the end of the list.
int Component_FindNextWithMethod(int64_t* cursor, uint64_t flags, const WChar* method,
                                 CToy** out, int64_t* methodId);

int64_t Component_GetCount();
// 1 filled; 0 with the no-such-class record.
int Component_GetInfoByIndex(int64_t index, ComponentInfo* info);
int Component_GetInfoByName(const WChar* name, ComponentInfo* info);
// 1 enable, 2 disable: 1 done and the repository rewritten; 2 for a class
// that is not registered or another code.
int Component_SetState(const WChar* name, int code);
// Installing and removing component packages is not supported: 11 and 12.
int Component_Install(const WChar* package);
int Component_Uninstall(const WChar* name);

// The three calls a component's own callbacks forward to, over its static
// table; rowCount counts the rows before the null row plus that row.
int MethodTable_GetIDsOfNames(const ComponentMethod* table, int64_t rowCount, void* handle,
                              const WChar* names, int64_t nameCount, int64_t* ids);
int MethodTable_Invoke(const ComponentMethod* table, int64_t rowCount, void* handle,
                       int64_t methodId, _tagDISPPARAMS* params, _tagVARIANT* result);
int MethodTable_GetParamTypes(const ComponentMethod* table, int64_t rowCount, void* handle,
                              int64_t methodId, _tagDISPPARAMS** types,
                              _tagDISPPARAMS** directions, _tagVARIANT* result);

// Number of cross-thread requests waiting for the next frame (for the frame
// loop's diagnostics and tests).
int64_t Component_PendingCount();
