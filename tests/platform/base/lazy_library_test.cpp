// A library reached through LazyLibrary is opened by the first lookup, not
// before, and its entries are the library's own.
#include "platform/base/lazy_library.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using VersionFn = const char* (*)();

TEST(LazyLibrary, OpensOnTheFirstLookupAndAnswersTheLibrarysOwnEntry) {
    // zlib is linked into the engine already: the entry found through the
    // lazily opened handle must be the very function the linker bound.
    LazyLibrary zlib("libz.so.1");
    EXPECT_FALSE(zlib.IsOpen());
    auto version = reinterpret_cast<VersionFn>(zlib.Require("zlibVersion"));
    EXPECT_TRUE(zlib.IsOpen());
    EXPECT_EQ(reinterpret_cast<void*>(version), reinterpret_cast<void*>(&zlibVersion));
    EXPECT_STREQ(version(), zlibVersion());
    // A second lookup keeps the one handle.
    EXPECT_TRUE(zlib.Open());
    EXPECT_EQ(zlib.Require("zlibVersion"), reinterpret_cast<void*>(version));
}

TEST(LazyLibrary, ALibraryThatIsNotInstalledIsReportedAndStaysClosed) {
    LazyLibrary missing("libengine-no-such-library.so.7");
    EXPECT_FALSE(missing.Open());
    EXPECT_FALSE(missing.IsOpen());
}

}  // namespace
