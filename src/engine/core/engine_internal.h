#pragma once
// Small helpers the engine's own files share.
#include <cstdint>

#include "platform/component/variant.h"
#include "platform/text/wstr.h"

class CToy;

// A short argument list built on the stack: Arguments().Int(1).Text(t).params.
struct EngineArguments {
    _tagVARIANT values[3];
    _tagDISPPARAMS params{0, values};

    EngineArguments& Int(int32_t v) {
        Variant_SetInt(&values[params.count++], v);
        return *this;
    }
    EngineArguments& Long(int64_t v) {
        Variant_SetLong(&values[params.count++], v);
        return *this;
    }
    EngineArguments& Text(const char* text) {
        Variant_SetUtf8(&values[params.count++], text);
        return *this;
    }
};

// The id of a component method by name, or -1 when the instance does not
// know it.
int64_t Engine_MethodId(CToy* instance, const WChar* name);
