// The main of every test program. Tests are hosts like the launcher: every
// element class is registered before the first test builds a page, so no
// test runs with stand-ins for classes that exist.
#include <gtest/gtest.h>

#include "engine/script/lua_port.h"
#include "sprites_ext/element_classes.h"

namespace {

// Every test starts in a frame of its own: page code an earlier test ran
// spent nothing of its time budget.
class FreshFrames : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { LuaPort_BeginFrame(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ElementClasses_Register();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFrames);
    return RUN_ALL_TESTS();
}
