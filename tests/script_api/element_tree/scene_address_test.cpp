// The address a page hands LoadScene is bounded as the page history bounds
// it: a local address (its query included) of more than kPagePathUnits
// units, or a web address of more than kNavigationWebUrlBytes bytes, answers
// 0 at once, before anything is copied, and changes nothing (the page shown
// is not marked for release either).
#include <atomic>
#include <string>

#include "engine/navigation/navigation.h"
#include "engine/page/page_loader.h"
#include "script_api/page_fixture.h"
#include "support/native_memory.h"

namespace {

using librarytest::PageTest;

// The largest single block asked of the allocator while watched: a copy of
// a page's text shows as a block of its size. Only the address sanitizer's
// allocator tells.
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

#ifdef TESTSUPPORT_ASAN
void NoteBlock(const volatile void*, size_t size) {
    if (!g_watching.load(std::memory_order_relaxed)) return;
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}
void NoteFree(const volatile void*) {}
#endif

bool CanWatchBlocks() {
#ifdef TESTSUPPORT_ASAN
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(NoteBlock, NoteFree) != 0;
    return installed;
#else
    return false;
#endif
}

class SceneAddressTest : public PageTest {
protected:
    void SetUp() override {
        for (const char* name : {"one", "two"}) WritePage(name, "<node name='content'/>");
        ASSERT_EQ(Navigation()->Navigate(Url("one").c_str(), 0, 1), 1);
        one_ = Current();
    }
    CBaseSprite* one_ = nullptr;
};

TEST_F(SceneAddressTest, AnAddressPastTheHistorysBoundIsRefusedBeforeItIsCopied) {
    // "ORBITA:\two.xml?q=" and a query that makes the address n units long.
    auto local = [](size_t units) {
        std::string address = "ORBITA:\\\\two.xml?q=";
        return address + std::string(units - (address.size() - 1), 'q');
    };
    struct Case {
        const char* name;
        std::string make;  // Lua expression of the address
        const char* answer;
        const char* shown;
    };
    const std::string web = "http://h/" + std::string(kNavigationWebUrlBytes - 8, 'w');
    const Case cases[] = {
        {"a local address one unit past the bound, by its query",
         "'" + local(kPagePathUnits + 1) + "'", "0", "one"},
        {"a local address of characters of three bytes past the bound",
         "'ORBITA:\\\\two.xml?q=' .. string.rep('\\226\\130\\172', " +
             std::to_string(kPagePathUnits) + ")",
         "0", "one"},
        {"a web address one byte past the bound", "'" + web + "'", "0", "one"},
        {"a 16 MB page name", "string.rep('x', 16 * 1048576)", "0", "one"},
        {"a local address at the bound", "'" + local(kPagePathUnits) + "'", "1", "two"},
    };
    const bool watched = CanWatchBlocks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Shown(), "one");
        CBaseSprite* page = Current();
        ASSERT_EQ(Run(page, "address = " + c.make), "");
        g_largest = 0;
        g_watching = true;
        // Asked with release: a refused address leaves the page shown as it
        // is.
        EXPECT_EQ(Eval(page, "LoadScene(address, 1)"), c.answer);
        g_watching = false;
        EXPECT_EQ(Shown(), c.shown);
        if (std::string(c.answer) == "0") {
            EXPECT_EQ(Navigation()->GetCurrent()->m_release, 0);
            // Nothing of the address's size was made for it.
            if (watched) EXPECT_LT(g_largest.load(), size_t{64} << 10);
        }
        ASSERT_EQ(Run(page, "address = nil collectgarbage()"), "");
    }
}

}  // namespace
