/*
 * Wraps the "DownloadEx" component made in SetUp: ExCall looks a method up by name and invokes it,
 * ExId and AppendEx build its argument lists, and State and Done read a task straight from the
 * manager singleton under its lock.
 */
#pragma once
// The segmented download tests' fixture: the download fixture (network
// manager, local server, event 262) with a "DownloadEx" instance, its
// methods and the manager's view of a task.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/download_ex/download_ex.h"
#include "network/download_ex/download_ex_man.h"
#include "platform/component/component.h"
#include "support/download_fixture.h"

class DownloadExTest : public DownloadFixture {
protected:
    void SetUp() override {
        DownloadFixture::SetUp();
        ASSERT_EQ(Component_CreateObject(u"DownloadEx", nullptr, &ex), 1);
    }
    // The parameters point at the vector's own storage, so whatever the call writes into an
    // argument shows up in the caller's vector; the result is cleared first, so a call that sets
    // nothing returns an empty variant.
    _tagVARIANT ExCall(const char16_t* method, std::vector<_tagVARIANT>* args) {
        int64_t id = -1;
        _tagVARIANT result;
        Variant_Clear(&result);
        EXPECT_EQ(Component_GetIDsOfNames(ex, method, 1, &id), 1);
        _tagDISPPARAMS params{static_cast<int64_t>(args->size()), args->data()};
        Component_Invoke(ex, id, &params, &result);
        return result;
    }
    int64_t ExId(const char16_t* method, int64_t id) {
        std::vector<_tagVARIANT> args(1);
        Variant_SetLong(&args[0], id);
        return ExCall(method, &args).llVal;
    }
    int64_t AppendEx(const std::string& url, const std::u16string& local,
                     const std::u16string& title = u"t") {
        std::vector<_tagVARIANT> args(5);
        Variant_SetUtf8(&args[0], url.c_str());
        Variant_SetWStr(&args[1], local.c_str());
        Variant_SetWStr(&args[2], title.c_str());
        Variant_SetUtf8(&args[3], "");
        Variant_SetUtf8(&args[4], "");
        _tagVARIANT result = ExCall(u"AppendEx", &args);
        // A result that is not a long comes back as -999, so it cannot be mistaken for the
        // component's own -1 refusal.
        return result.type == kVarLong ? result.llVal : -999;
    }
    CDownloadExMan* Man() { return CDownloadExMan::GetInstance(); }
    CDownloadEx* Task(int64_t id) { return Man()->Find(id); }
    // The lookup and the read both happen under the manager's lock; an id the manager does not
    // hold gives -1.
    int32_t State(int64_t id) {
        XCritSecHold hold(Man()->GetLock());
        CDownloadEx* task = Task(id);
        return task ? task->m_state.load() : -1;
    }
    int64_t Done(int64_t id) {
        XCritSecHold hold(Man()->GetLock());
        CDownloadEx* task = Task(id);
        return task ? task->m_done : -1;
    }
    CToy* ex = nullptr;
};
