// What a page's scripts make the engine hold is charged to the page's
// application, the engine's records of the charges with it.
#include <gtest/gtest.h>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "engine/script/script_charge.h"
#include "graphics/core/app_ledger.h"
#include "support/native_memory.h"

namespace {

// A page that charges many small objects (an attribute's text, a callback's
// name) makes the engine hold a record of each charge: the charges count the
// records, so what the process holds for them stays within what the page
// was charged, and all of it goes back with the objects.
TEST(ScriptCharge, TheRecordOfAChargeIsChargedWithItsObject) {
    AppLedger_SetCurrent("charge-records");
    const int32_t app = AppLedger_Current();
    luatest::State s;
    ASSERT_EQ(LuaPort_StateApp(s.L), app);
    static char objects[20000];
    const uint64_t chargedBefore = AppLedger_Bytes(app);
    const uint64_t heldBefore = testsupport::NativeBytesInUse();
    for (char& object : objects) ASSERT_TRUE(ScriptCharge_Take(s.L, &object, 1));
    const uint64_t charged = AppLedger_Bytes(app) - chargedBefore;
    const uint64_t held = testsupport::NativeBytesInUse() - heldBefore;
    EXPECT_GE(charged, held) << "charged " << charged << " bytes, held " << held;
    for (char& object : objects) ScriptCharge_Drop(&object);
    EXPECT_EQ(AppLedger_Bytes(app), chargedBefore);
}

}  // namespace
