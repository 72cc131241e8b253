#pragma once
// A registered component class (CMold) and one live instance of it (CToy).
// A CToy pointer is the instance handle every caller holds; the class's own
// handle (what its create callback answered) stays inside.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/component/variant.h"
#include "platform/text/wstr.h"

struct ComponentMethod;

// Class callbacks; any but create and release may be absent (the call then
// answers 0).
using ComponentCreateFn = void* (*)(const WChar* className);
using ComponentReleaseFn = int (*)(void* handle);
// names: nameCount consecutive NUL-terminated UTF-16 names; 1 when any is known.
using ComponentGetIDsOfNamesFn = int (*)(void* handle, const WChar* names, int64_t nameCount,
                                         int64_t* ids);
using ComponentGetParamTypesFn = int (*)(void* handle, int64_t methodId, _tagDISPPARAMS** types,
                                         _tagDISPPARAMS** directions, _tagVARIANT* result);
using ComponentInvokeFn = int (*)(void* handle, int64_t methodId, _tagDISPPARAMS* params,
                                  _tagVARIANT* result);
using ComponentOnMessageFn = int (*)(void* handle, int message, _tagDISPPARAMS* params,
                                     _tagVARIANT* result);

// Class flags.
enum : uint64_t {
    kMoldStatic = 1,   // every instance shares one handle
    kMoldPaint = 2,    // receives the per-frame paint broadcast
    kMoldCodec = 4,    // image codec
    kMoldEnabled = 8,  // persisted in the component repository
    // The engine's own classes (its component, its observers, the codecs):
    // scripts may not create them, and their instances are no handles a
    // script can pass on, since their methods and messages take addresses
    // that only the engine hands out.
    kMoldEngineOnly = 16,
};

struct ComponentCallbacks {
    ComponentCreateFn create;
    ComponentReleaseFn release;
    ComponentGetIDsOfNamesFn getIDsOfNames;
    ComponentGetParamTypesFn getParamTypes;
    ComponentInvokeFn invoke;
    ComponentOnMessageFn onMessage;
};

class CMold : public BaseClass {
public:
    // Copies the texts (null gives the empty text); flags start at 0.
    CMold(const WChar* name, const ComponentCallbacks& callbacks, const WChar* desc,
          const WChar* version);
    ~CMold() override;
    CMold(const CMold&) = delete;
    CMold& operator=(const CMold&) = delete;

    // Asked before the first instance is made; 0 refuses.
    virtual int CanCreate(const WChar* nickname);
    // Called when the last instance has been released.
    virtual int OnLastRelease();

    // False when a text copy could not be made.
    bool IsValid() const { return name_ && desc_ && version_; }

    const WChar* ObjectName() const { return name_; }
    const WChar* Version() const { return version_; }
    const WChar* Desc() const { return desc_; }
    int IsStatic() const { return GetFlags(kMoldStatic); }
    // 1 when every bit of the mask is set.
    int GetFlags(uint64_t mask) const { return (flags_ & mask) == mask ? 1 : 0; }
    uint64_t Flags() const { return flags_; }
    void SetFlags(uint64_t mask, int on);
    // Replace the text; 0 when the copy cannot be made (the old text stays).
    int SetDesc(const WChar* desc);
    int SetVersion(const WChar* version);

    int64_t RefCount() const { return refCount_; }
    int64_t AddRefCount() { return ++refCount_; }
    int64_t DecRefCount() { return --refCount_; }
    void* SharedHandle() const { return sharedHandle_; }
    void SetSharedHandle(void* handle) { sharedHandle_ = handle; }
    // The method table the class answers from (component.h), kept for those
    // that list what can be called; rows counts the null row too.
    void SetMethods(const ComponentMethod* table, int64_t rows) {
        methods_ = table;
        methodRows_ = rows;
    }
    const ComponentMethod* Methods(int64_t* rows) const {
        if (rows) *rows = methodRows_;
        return methods_;
    }

    void* CreateObject(const WChar* className);
    int ReleaseObject(void* handle);
    int GetIDsOfNames(void* handle, const WChar* names, int64_t nameCount, int64_t* ids);
    int GetParamTypes(void* handle, int64_t methodId, _tagDISPPARAMS** types,
                      _tagDISPPARAMS** directions, _tagVARIANT* result);
    int Invoke(void* handle, int64_t methodId, _tagDISPPARAMS* params, _tagVARIANT* result);
    int OnMessage(void* handle, int message, _tagDISPPARAMS* params, _tagVARIANT* result);

private:
    uint64_t flags_ = 0;
    int64_t refCount_ = 0;
    void* sharedHandle_ = nullptr;
    const ComponentMethod* methods_ = nullptr;
    int64_t methodRows_ = 0;
    WChar* name_;
    WChar* desc_;
    WChar* version_;
    ComponentCallbacks callbacks_;
};

class CToy : public BaseClass {
public:
    // Copies the nickname (null gives the empty text).
    CToy(CMold* mold, const WChar* nickname);
    ~CToy() override;
    CToy(const CToy&) = delete;
    CToy& operator=(const CToy&) = delete;

    bool IsValid() const { return nickname_ != nullptr; }
    CMold* GetMold() const { return mold_; }
    void* GetHandle() const { return handle_; }
    void SetHandle(void* handle) { handle_ = handle; }
    const WChar* NickName() const { return nickname_; }
    // The charge of the instance (component.h), given back at its release.
    int32_t chargeOwner = -1;
    uint64_t charged = 0;

private:
    CMold* mold_;
    void* handle_ = nullptr;
    WChar* nickname_;
};
