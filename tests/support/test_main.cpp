// The main of every test program. Tests are hosts like the launcher: every
// element class is registered before the first test builds a page, so no
// test runs with stand-ins for classes that exist.
#include <gtest/gtest.h>

#include "sprites_ext/element_classes.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ElementClasses_Register();
    return RUN_ALL_TESTS();
}
