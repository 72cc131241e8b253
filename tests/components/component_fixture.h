#pragma once
// Feature component tests: the script library and the component system
// started, the component under test registered by the test, and calls made
// either from a page script (the harness of library_fixture.h) or directly
// with typed argument lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/component/component.h"
#include "script_api/library_fixture.h"

namespace componenttest {

// A typed argument.
inline _tagVARIANT Long(int64_t v) {
    _tagVARIANT x;
    Variant_SetLong(&x, v);
    return x;
}
inline _tagVARIANT Utf8(const char* text) {
    _tagVARIANT x;
    Variant_SetUtf8(&x, text);
    return x;
}
inline _tagVARIANT Wide(const char16_t* text) {
    _tagVARIANT x;
    Variant_SetWStr(&x, text);
    return x;
}
inline _tagVARIANT Object(void* object) {
    _tagVARIANT x;
    Variant_SetObject(&x, object);
    return x;
}
inline _tagVARIANT Bytes(const std::string& bytes) {
    _tagVARIANT x;
    Variant_SetBytes(&x, const_cast<char*>(bytes.data()), static_cast<int64_t>(bytes.size()));
    return x;
}

class ComponentTest : public librarytest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_EQ(Component_Init(), 1);
    }
    void TearDown() override {
        for (CToy* toy : instances_) Component_ReleaseObject(toy);
        LibraryTest::TearDown();
        Component_Shutdown();
    }

    // A new instance of a registered class (released after the test).
    CToy* Create(const char16_t* className) {
        CToy* toy = nullptr;
        EXPECT_EQ(Component_CreateObject(className, nullptr, &toy), 1);
        if (toy) instances_.push_back(toy);
        return toy;
    }
    // Calls a method by name with the arguments; the invoke's answer (-1 for
    // an unknown name). The result is left as the method left it.
    static int Call(CToy* toy, const char16_t* method, std::vector<_tagVARIANT> args,
                    _tagVARIANT* result) {
        int64_t id = -1;
        if (!Component_GetIDsOfNames(toy, method, 1, &id) || id < 0) return -1;
        _tagDISPPARAMS params{static_cast<int64_t>(args.size()),
                              args.empty() ? nullptr : args.data()};
        Variant_Clear(result);
        return Component_Invoke(toy, id, &params, result);
    }
    // The number of declared parameters of a method (-1 when unknown).
    static int64_t DeclaredCount(CToy* toy, const char16_t* method) {
        int64_t id = -1;
        if (!Component_GetIDsOfNames(toy, method, 1, &id) || id < 0) return -1;
        _tagDISPPARAMS *types = nullptr, *directions = nullptr;
        _tagVARIANT result;
        Variant_Clear(&result);
        if (!Component_GetParamTypes(toy, id, &types, &directions, &result) || !types) return -1;
        return types->count;
    }

    // Every method of a class given one argument fewer than it needs (each
    // argument of the right declared type) answers success and leaves the
    // result empty. rows: method name and the arguments it needs.
    void ExpectTooFewArgumentsDoNothing(
        CToy* toy, const std::vector<std::pair<const char16_t*, std::vector<_tagVARIANT>>>& rows) {
        for (const auto& row : rows) {
            std::vector<_tagVARIANT> args = row.second;
            if (args.empty()) continue;
            args.pop_back();
            _tagVARIANT result;
            EXPECT_EQ(Call(toy, row.first, args, &result), 1) << Narrow(row.first);
            EXPECT_EQ(result.type, kVarEmpty) << Narrow(row.first);
        }
    }
    static std::string Narrow(const char16_t* text) {
        std::string out;
        for (; text && *text; ++text) out += static_cast<char>(*text);
        return out;
    }

private:
    std::vector<CToy*> instances_;
};

}  // namespace componenttest
