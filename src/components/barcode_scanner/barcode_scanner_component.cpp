/*
 * Adapts the three scanner rows to a BarCode object. Each handle gets its own BarCode, made on the
 * first call and deleted by FeatureHandle_Release. The calls themselves only touch the shared
 * state in barcode_scanner.cpp.
 */
#include "components/barcode_scanner/barcode_scanner.h"
#include "components/common/feature_component.h"

namespace {

BarCode* MakeScanner() {
    return new BarCode();
}

_BarcodeScanner* Object(void* handle) {
    return FeatureHandle_Object<BarCode>(handle, MakeScanner);
}

// Start runs only when a result is given, so a call without one keeps no observer. Argument 0 is
// taken as a CToy pointer as given.
int Start(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    _BarcodeScanner* scanner = Object(handle);
    if (scanner && result)
        Variant_SetLong(result, scanner->Start(static_cast<CToy*>(Params_GetObject(p, 0)),
                                               Params_GetLong(p, 1)));
    return 1;
}

int SetPreferences(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    _BarcodeScanner* scanner = Object(handle);
    if (scanner && result)
        Variant_SetLong(result,
                        scanner->SetPreferences(Params_GetUtf8(p, 0), Params_GetUtf8(p, 1)));
    return 1;
}

int GetPreferences(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    _BarcodeScanner* scanner = Object(handle);
    if (scanner && result) Variant_SetUtf8(result, scanner->GetPreferences(Params_GetUtf8(p, 0)));
    return 1;
}

const ComponentMethod kTable[] = {
    {u"StartBarcodeScanner", Start, nullptr},
    {u"SetPreferences", SetPreferences, nullptr},
    {u"GetPreferences", GetPreferences, nullptr},
    {nullptr, nullptr, nullptr},
};
// "61" needs an object then a long, "77" two UTF-8 texts, and "7" one key.
const FeatureSignature kSignatures[] = {
    {"61", 2},
    {"77", 2},
    {"7", 1},
};
const FeatureMethods kMethods = Feature_Methods(kTable, kSignatures);

}  // namespace

int RegisterBarcodeScannerComponent() {
    return Feature_Register<kMethods>(u"BarcodeScanner", FeatureHandle_Create,
                                      FeatureHandle_Release, u"BarcodeScanner", u"1.0.0");
}
