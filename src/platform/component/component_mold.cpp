/*
 * Implements the class record and the instance record. A CMold owns copies of its name,
 * description and version texts. It forwards each call to the matching callback given at
 * construction, answering 0 or null when that callback is absent. A CToy keeps its class and owns
 * a copy of its nickname.
 */
#include "platform/component/component_mold.h"

#include "platform/base/mem.h"

namespace {
// A null text is copied as the empty text; a null answer means the copy failed, which IsValid and
// the setters check.
WChar* CopyOrEmpty(const WChar* text) { return WStr_Dup(text ? text : u""); }
}  // namespace

CMold::CMold(const WChar* name, const ComponentCallbacks& callbacks, const WChar* desc,
             const WChar* version)
    : name_(CopyOrEmpty(name)),
      desc_(CopyOrEmpty(desc)),
      version_(CopyOrEmpty(version)),
      callbacks_(callbacks) {}

CMold::~CMold() {
    Mem_Free(name_);
    Mem_Free(desc_);
    Mem_Free(version_);
}

// These defaults accept every nickname and report the last release as handled; subclasses override
// them.
int CMold::CanCreate(const WChar*) { return 1; }

int CMold::OnLastRelease() { return 1; }

void CMold::SetFlags(uint64_t mask, int on) {
    if (on)
        flags_ |= mask;
    else
        flags_ &= ~mask;
}

// The copy is made before the old text is freed, so a failed copy leaves the old text in place.
int CMold::SetDesc(const WChar* desc) {
    WChar* copy = CopyOrEmpty(desc);
    if (!copy) return 0;
    Mem_Free(desc_);
    desc_ = copy;
    return 1;
}

int CMold::SetVersion(const WChar* version) {
    WChar* copy = CopyOrEmpty(version);
    if (!copy) return 0;
    Mem_Free(version_);
    version_ = copy;
    return 1;
}

void* CMold::CreateObject(const WChar* className) {
    return callbacks_.create ? callbacks_.create(className) : nullptr;
}

int CMold::ReleaseObject(void* handle) {
    return callbacks_.release ? callbacks_.release(handle) : 0;
}

int CMold::GetIDsOfNames(void* handle, const WChar* names, int64_t nameCount, int64_t* ids) {
    return callbacks_.getIDsOfNames ? callbacks_.getIDsOfNames(handle, names, nameCount, ids) : 0;
}

int CMold::GetParamTypes(void* handle, int64_t methodId, _tagDISPPARAMS** types,
                         _tagDISPPARAMS** directions, _tagVARIANT* result) {
    if (!callbacks_.getParamTypes) return 0;
    return callbacks_.getParamTypes(handle, methodId, types, directions, result);
}

int CMold::Invoke(void* handle, int64_t methodId, _tagDISPPARAMS* params, _tagVARIANT* result) {
    return callbacks_.invoke ? callbacks_.invoke(handle, methodId, params, result) : 0;
}

int CMold::OnMessage(void* handle, int message, _tagDISPPARAMS* params, _tagVARIANT* result) {
    return callbacks_.onMessage ? callbacks_.onMessage(handle, message, params, result) : 0;
}

CToy::CToy(CMold* mold, const WChar* nickname) : mold_(mold), nickname_(CopyOrEmpty(nickname)) {}

CToy::~CToy() { Mem_Free(nickname_); }
