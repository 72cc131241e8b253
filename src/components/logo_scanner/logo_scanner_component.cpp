/*
 * Binds the LogoScanner script methods to a LogoAndScanner object per handle. Each entry fetches
 * the handle's object through FeatureHandle_Object, unpacks its arguments and writes the object's
 * answer into the result. When no object can be had, the result stays untouched and the entry
 * still returns 1.
 */
#include "components/common/feature_component.h"
#include "components/logo_scanner/logo_scanner.h"

namespace {

LogoAndScanner* MakeScanner() {
    return new LogoAndScanner();
}

// The handle's object, with MakeScanner passed as the way to make one.
_LogoScanner* Object(void* handle) {
    return FeatureHandle_Object<LogoAndScanner>(handle, MakeScanner);
}

void SetLong(_tagVARIANT* result, int64_t value) {
    if (result) Variant_SetLong(result, value);
}

int Start(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    _LogoScanner* scanner = Object(handle);
    if (!scanner) return 1;
    // Argument 0 is the observer object, 1 the value and 2 the type.
    SetLong(result, scanner->Start(static_cast<CToy*>(Params_GetObject(p, 0)), Params_GetLong(p, 1),
                                   Params_GetLong(p, 2)));
    return 1;
}

int SetSVM(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_LogoScanner* scanner = Object(handle))
        SetLong(result, scanner->SetSVM(Params_GetWStr(p, 0)));
    return 1;
}

int SetPreferences(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_LogoScanner* scanner = Object(handle))
        SetLong(result, scanner->SetPreferences(Params_GetUtf8(p, 0), Params_GetUtf8(p, 1)));
    return 1;
}

int GetPreferences(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    _LogoScanner* scanner = Object(handle);
    // GetPreferences answers "" for a null or unknown key, never null.
    if (scanner && result) Variant_SetUtf8(result, scanner->GetPreferences(Params_GetUtf8(p, 0)));
    return 1;
}

const ComponentMethod kTable[] = {
    {u"StartLogoScanner", Start, nullptr},
    {u"SetSVM", SetSVM, nullptr},
    {u"SetPreferences", SetPreferences, nullptr},
    {u"GetPreferences", GetPreferences, nullptr},
    {nullptr, nullptr, nullptr},
};
const FeatureSignature kSignatures[] = {
    {"611", 2},
    {"5", 1},
    {"77", 2},
    {"7", 1},
};
const FeatureMethods kMethods = Feature_Methods(kTable, kSignatures);

}  // namespace

int RegisterLogoScannerComponent() {
    // FeatureHandle_Create and FeatureHandle_Release manage the per-handle object, unlike the
    // components registered with Feature_PlainHandle.
    return Feature_Register<kMethods>(u"LogoScanner", FeatureHandle_Create, FeatureHandle_Release,
                                      u"LogoScanner", u"1.0.0");
}
