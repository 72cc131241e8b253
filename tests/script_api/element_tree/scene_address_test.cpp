// The address a page hands LoadScene is bounded as the page history bounds
// it: a local path of more than kPagePathUnits units, a query after it of
// more than kScriptDocumentBytes bytes, or a web address of more than
// kNavigationWebUrlBytes bytes, answers 0 at once, before anything is
// copied, and changes nothing (the page shown is not marked for release
// either); a longer query within its own bound is taken, and becomes the
// new page's globals.
#include <atomic>
#include <string>

#include "engine/navigation/navigation.h"
#include "engine/page/page_loader.h"
#include "engine/script/script_charge.h"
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
    // A path of n units: two folders of 200 letters and a file name under
    // "ORBITA:\" (the drive of the application root).
    auto deep = [](size_t units) {
        return std::string(200, 'a') + "\\" + std::string(200, 'b') + "\\" +
               std::string(units - 8 - 402 - 4, 'c') + ".xml";
    };
    // A Lua text of a path on the drive.
    auto text = [](std::string path) {
        for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 2))
            path.replace(at, 1, "\\\\");
        return "'ORBITA:\\\\" + path + "'";
    };
    // A page of the framework folder, whose query and path together pass
    // the path's bound: "ORBITA:\framework\long.xml?q=" and a query of n
    // bytes in all.
    world_.write("framework/long.xml", "<root><header><script src='ORBITA:\\two.lua'/></header>"
                                       "<body name='long'><node name='content'/></body></root>");
    auto query = [](size_t bytes) {
        return "'ORBITA:\\\\framework\\\\long.xml?q=' .. string.rep('q', " +
               std::to_string(bytes - 2) + ")";
    };
    struct Case {
        const char* name;
        std::string make;  // Lua expression of the address
        const char* answer;
        const char* shown;
        int64_t global;  // the length of the shown page's global q, or -1
    };
    const std::string web = "http://h/" + std::string(kNavigationWebUrlBytes - 8, 'w');
    const Case cases[] = {
        {"a local path one unit past the bound", text(deep(kPagePathUnits + 1)), "0", "one", -1},
        {"a local path of characters of three bytes past the bound",
         "'ORBITA:\\\\' .. string.rep('\\226\\130\\172', " + std::to_string(kPagePathUnits) + ") .. '.xml'",
         "0", "one", -1},
        {"a query one byte past the document bound", query(kScriptDocumentBytes + 1), "0", "one", -1},
        {"a web address one byte past the bound", "'" + web + "'", "0", "one", -1},
        {"a 16 MB page name", "string.rep('x', 16 * 1048576)", "0", "one", -1},
        {"a query of 490 characters", query(490), "1", "long", 488},
        {"a query at the document bound", query(kScriptDocumentBytes), "1", "long",
         static_cast<int64_t>(kScriptDocumentBytes) - 2},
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
            ASSERT_EQ(Run(page, "address = nil collectgarbage()"), "");
            continue;
        }
        if (c.global >= 0) EXPECT_EQ(Eval(Current(), "string.len(q)"), std::to_string(c.global));
        // Back to page one (the page left was released as it was left).
        ASSERT_EQ(Navigation()->Navigate(Url("one").c_str(), 0, 1), 1);
    }
}

}  // namespace
