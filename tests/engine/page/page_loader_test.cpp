/*
 * Checks that LoadPage turns page XML into a tree of sprites. It runs the header's scripts, style
 * sheets, style blocks and CDATA chunk in order, then builds the body and its children with styles
 * applied and script hooks able to veto them. It also covers how failures fail the page, how the
 * page's markup is charged to its application, how the design resolution sets the sprite scale,
 * and how remote pages arrive through navigation and the network pipe and are then cached.
 * PageWorld supplies the files, pipe and navigation each test works in.
 */
#include "engine/page/page_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/navigation/navigation.h"
#include "engine/page/page_cache_path.h"
#include "engine/script/script.h"
#include "engine/style/css_analyzer.h"
#include "graphics/core/app_ledger.h"
#include "graphics/core/engine_state.h"
#include "platform/xml/xml.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_scale.h"
#include "support/page_world.h"

namespace {

using testsupport::ChildNames;
using testsupport::PageWorld;

using Page = testsupport::OwnedPage;

class PageLoaderTest : public ::testing::Test {
protected:
    // The lookups also reach nested elements, such as "b" inside a group in the focus test.
    CBaseSprite* Child(CBaseSprite* parent, const char* name) {
        return parent->FindChildByName(name, nullptr, 1);
    }
    std::string Data(CBaseSprite* e) { return e && e->m_data ? e->m_data : "<none>"; }

    PageWorld world_;
};

TEST_F(PageLoaderTest, MarkupWithHeaderStyleInlineScriptAndVetoingHooksBuildsTheTree) {
    // Refuse returns 0, which the hooks named in the markup take as a veto.
    world_.write("app/a.lua", "order = 'a;' function Refuse(e) return 0 end\n");
    world_.write("app/b.lua", "order = order .. 'b;'\n");
    world_.write("app/skin.css", ".big{data:styled;rect:1,2,3,4} label.inline{data:tagged}\n");
    world_.write("app/page.xml", R"(<root>
<header>
  <script src="ORBITA:\app\a.lua; ORBITA:\app\b.lua"/>
  <link rel="stylesheet" href="ORBITA:\app\skin.css"/>
  <style type="text/css">.inline{data:from-style} .other { data : "x; y" }</style>
  <![CDATA[ order = order .. 'inline;' ]]>
</header>
<body data="body-data" resolution="480,800">
  <node name="title" class="big" data="own"/>
  <label name="caption" class="inline" data="own"/>
  <node name="quoted" class="other"/>
  <node name="dropped" PrePropertySetting="Refuse" data="never"/>
  <node name="late" PropertySettingFinished="Refuse"/>
  <group name="box" BuildChildrenFinished="Refuse"><node name="gone1"/><node name="gone2"/></group>
  <group name="list" PreBuildChildren="Refuse"><node name="never"/></group>
  <made-up name="plain"/>
  <!-- a comment -->
</body>
</root>)");
    Page page;
    // A local page loads at once and returns 1; the three trailing arguments are left null
    // throughout these tests.
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\app\\page.xml", nullptr, nullptr, nullptr), 1);
    CBaseSprite* root = page.root;
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsPageRoot());
    EXPECT_STREQ(root->m_name->text, "ORBITA:\\app\\page.xml");
    // The page owns its script host, style sheet and animation controller.
    EXPECT_EQ(root->m_flags2 & (kSpriteOwnsScript | kSpriteOwnsStyleSheet | kSpriteOwnsActCtrl),
              kSpriteOwnsScript | kSpriteOwnsStyleSheet | kSpriteOwnsActCtrl);
    EXPECT_NE(root->m_actCtrl, nullptr);
    EXPECT_EQ(Child(root, "title")->GetActCtrl(), root->m_actCtrl);
    // Scripts in their order: both files, then the inline chunk.
    EXPECT_EQ(PageWorld::Global(root, "order"), "a;b;inline;");
    EXPECT_EQ(Data(root), "body-data");
    // "dropped" and "late" are gone because of their vetoes, while "box" and "list" stay with no
    // children, the comment makes no sprite, and the unknown tag still becomes one.
    EXPECT_EQ(ChildNames(root), "title,caption,quoted,box,list,plain");
    // The style rule wins over the markup attribute; tag.class over .class.
    EXPECT_EQ(Data(Child(root, "title")), "styled");
    EXPECT_EQ(Data(Child(root, "caption")), "tagged");
    // The quoted style value keeps its inner semicolon instead of being split into two
    // declarations.
    EXPECT_EQ(Data(Child(root, "quoted")), "x; y");
    EXPECT_STREQ(Child(root, "caption")->GetTagName(), "label");
    // A tag with no registered factory is built as a plain "node".
    EXPECT_STREQ(Child(root, "plain")->GetTagName(), "node");
    // "rect" in page units at the design scale 720 / 480.
    EXPECT_FLOAT_EQ(Sprite_GetScale(), 1.5f);
    CanvasRect r = Child(root, "title")->m_rect;
    // Each rect value is multiplied by 1.5 and cut down to a whole number: 1→1, 2→3, 3→4.5→4, 4→6.
    EXPECT_EQ((std::vector<int64_t>{r.x, r.y, r.w, r.h}), (std::vector<int64_t>{1, 3, 4, 6}));
    // Vetoes: the element, or the children built by the call.
    EXPECT_EQ(ChildNames(Child(root, "box")), "");
    EXPECT_EQ(ChildNames(Child(root, "list")), "");
    EXPECT_EQ(Child(root, "dropped"), nullptr);
    EXPECT_EQ(Child(root, "late"), nullptr);
}

// SetProperty is called once for each other attribute, in markup order, before that attribute's
// setter; returning 1 consumes the attribute, and returning 0 lets the setter run, so the name
// still applies.
TEST_F(PageLoaderTest, ASetPropertyHookTakesAttributesBeforeTheSetters) {
    world_.write("a.lua", "function Take(e, name, value) taken = (taken or '') .. name .. '=' .. value .. ';'"
                          " if name == 'data' then return 1 end return 0 end");
    world_.write("p.xml", "<root><header><script src='ORBITA:\\a.lua'/></header>"
                          "<body><node SetProperty='Take' name='n' data='d'/></body></root>");
    Page page;
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\p.xml", nullptr, nullptr, nullptr), 1);
    CBaseSprite* n = Child(page.root, "n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Data(n), "<none>");  // the hook took it
    // The hook attribute itself is not passed to the hook.
    EXPECT_EQ(PageWorld::Global(page.root, "taken"), "name=n;data=d;");
}

TEST_F(PageLoaderTest, TheBodyNamesTheElementThatStartsWithTheFocus) {
    world_.write("p.xml", "<root><body OnSetFocus='b'><node name='a'/><group><node name='b'/></group>"
                          "</body></root>");
    Page page;
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\p.xml", nullptr, nullptr, nullptr), 1);
    // OnSetFocus on the body names the element that takes the focus, even when it is nested inside
    // a group.
    EXPECT_EQ(CBaseSprite::HasFocus(Child(page.root, "b")), 1);
    EXPECT_EQ(CBaseSprite::HasFocus(Child(page.root, "a")), 0);
}

// Each header failure makes LoadPage return 0 and leaves the root null, so no partly built page
// escapes.
TEST_F(PageLoaderTest, HeaderFailuresFailThePage) {
    struct Case {
        const char* what;
        const char* header;
    } cases[] = {
        {"missing script", R"(<script src="ORBITA:\app\none.lua"/>)"},
        {"script error", R"(<script src="ORBITA:\app\bad.lua"/>)"},
        {"missing style sheet", R"(<link rel="stylesheet" href="ORBITA:\app\none.css"/>)"},
        {"inline error", "<![CDATA[ error('x') ]]>"},
        {"empty style", R"(<style type="text/css"></style>)"},
    };
    world_.write("app/bad.lua", "this is not lua");
    for (const Case& c : cases) {
        world_.write("app/p.xml", std::string("<root><header>") + c.header +
                                      "</header><body><node name='a'/></body></root>");
        Page page;
        EXPECT_EQ(LoadPage(&page.root, "ORBITA:\\app\\p.xml", nullptr, nullptr, nullptr), 0) << c.what;
        EXPECT_EQ(page.root, nullptr);
    }
    // Without "root" or "body" nothing is built.
    world_.write("app/p.xml", "<page><body/></page>");
    Page none;
    EXPECT_EQ(LoadPage(&none.root, "ORBITA:\\app\\p.xml", nullptr, nullptr, nullptr), 0);
    world_.write("app/p.xml", "<root><header/></root>");
    EXPECT_EQ(LoadPage(&none.root, "ORBITA:\\app\\p.xml", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(LoadPage(&none.root, "ORBITA:\\app\\missing.xml", nullptr, nullptr, nullptr), 0);
    // A page path that climbs out of the file root with ".." is refused like a missing file.
    EXPECT_EQ(LoadPage(&none.root, "ORBITA:\\..\\outside.xml", nullptr, nullptr, nullptr), 0);
}

// A page's markup is held for its application while the page is built: a
// page whose markup does not fit under the application's ceiling is not
// loaded, and loaded or not, the markup's charge comes back.
TEST_F(PageLoaderTest, APagesMarkupIsChargedToItsApplicationWhileItIsBuilt) {
    // The ceiling is global, so it is saved here and restored at the end for the tests that
    // follow.
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCurrent("markup-charge");
    const int32_t app = AppLedger_Current();
    // One element whose attribute holds 2 MB: its markup takes twice that
    // while it is read.
    world_.write("app/p.xml", "<root><body><node name='a' data='" +
                                  std::string(size_t{2} << 20, 'd') + "'/></body></root>");
    struct Case {
        uint64_t ceilingMb;
        int loaded;
    };
    // At 3 MB the markup, which needs about 4 MB while read, does not fit and the load returns 0;
    // at 64 MB it loads.
    for (const Case& c : {Case{3, 0}, Case{64, 1}}) {
        AppLedger_SetCeiling(c.ceilingMb << 20);
        const uint64_t before = AppLedger_Bytes(app);
        {
            // Within this scope, allocations are charged to the test's application.
            AppLedgerScope acting(app);
            Page page;
            EXPECT_EQ(LoadPage(&page.root, "ORBITA:\\app\\p.xml", nullptr, nullptr, nullptr),
                      c.loaded)
                << c.ceilingMb;
        }
        // Once the page is destroyed, loaded or refused, the application's bytes are back to where
        // they started.
        EXPECT_EQ(AppLedger_Bytes(app), before) << c.ceilingMb;
    }
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}

TEST_F(PageLoaderTest, BodyAttributesNeedAScriptHostAndAnEmptyBodyIsAPage) {
    world_.write("app/p.xml", "<root><body data='d' resolution='240,400'></body></root>");
    Page page;
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\app\\p.xml", nullptr, nullptr, nullptr), 1);
    // No header made a host: the folder stays the data text, nothing scales.
    EXPECT_EQ(Data(page.root), "ORBITA:\\app\\");
    EXPECT_FLOAT_EQ(Sprite_GetScale(), 1.0f);
    // An empty body still makes a page: a root with no children.
    EXPECT_EQ(page.root->m_firstChild, nullptr);
}

// The scale is the screen's smaller side over the design's smaller side, taken as 1 when below 1,
// with scaling off when the resolution has a zero or missing side.
TEST(PageResolution, ScaleFromScreenAndDesign) {
    struct Case {
        int64_t w, h;
        const char* resolution;
        float scale;
        int scaling;
    } cases[] = {
        {720, 1280, "480,800", 1.5f, 1},
        {480, 800, "480,800", 1.0f, 1},
        {460, 800, "480,800", 1.0f, 1},   // 0.958 counts as 1
        {1280, 720, "800,480", 1.5f, 1},  // the smaller sides
        {720, 1280, "0,800", 1.0f, 0},    // a zero side is ignored
        {720, 1280, "480", 1.0f, 0},      // so is a missing one
    };
    for (const Case& c : cases) {
        // Each case gets its own world with that screen size; the header script makes the script
        // host that the resolution attribute needs.
        PageWorld world(c.w, c.h);
        world.write("a.lua", "x = 1");
        world.write("p.xml", std::string("<root><header><script src='ORBITA:\\a.lua'/></header>"
                                         "<body resolution='") +
                                 c.resolution + "'/></root>");
        Page page;
        ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\p.xml", nullptr, nullptr, nullptr), 1);
        EXPECT_FLOAT_EQ(Sprite_GetScale(), c.scale) << c.resolution << " on " << c.w;
        EXPECT_EQ(Sprite_GetPageScaling(), c.scaling) << c.resolution;
    }
}

// BuildChildren adds children from XML to an existing sprite, and a veto removes only what that
// call added.
TEST_F(PageLoaderTest, AVetoTakesBackOnlyWhatTheCallBuilt) {
    world_.write("a.lua", "function Refuse(e) return 0 end function Keep(e) return 1 end");
    world_.write("p.xml", "<root><header><script src='ORBITA:\\a.lua'/></header>"
                          "<body><node name='old1'/><node name='old2'/></body></root>");
    Page page;
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\p.xml", nullptr, nullptr, nullptr), 1);
    // With BuildChildrenFinished set to Refuse, the whole batch is discarded and the call returns
    // 0, while old1 and old2 stay.
    page.root->SetHandlerName(kHandlerBuildChildrenFinished, "Refuse");
    mxml_node_t* more = Xml_LoadString(nullptr,
                                       "<list><node name='new1'/><node name='gone' "
                                       "PrePropertySetting='Refuse'/><node name='new2'/></list>",
                                       nullptr);
    EXPECT_EQ(BuildChildren(page.root, mxmlGetFirstChild(more)), 0);
    EXPECT_EQ(ChildNames(page.root), "old1,old2");
    page.root->SetHandlerName(kHandlerBuildChildrenFinished, "Keep");
    // The count includes "gone", which its own PrePropertySetting veto kept out of the tree.
    EXPECT_EQ(BuildChildren(page.root, mxmlGetFirstChild(more)), 3);  // the refused one counts
    EXPECT_EQ(ChildNames(page.root), "old1,old2,new1,new2");
    // A null parent builds nothing and returns 0.
    EXPECT_EQ(BuildChildren(nullptr, mxmlGetFirstChild(more)), 0);
    mxmlDelete(more);
}

TEST_F(PageLoaderTest, RemotePagesAndHeaderFilesArriveThroughTheObservers) {
    world_.pipe().Serve("http://h/p.xml",
                        "<root><header><script src='http://h/s.lua'/>"
                        "<link rel='stylesheet' href='http://h/s.css'/></header>"
                        "<body><node name='n' class='c'/></body></root>");
    world_.pipe().Serve("http://h/s.lua", "loaded = 'yes'");
    world_.pipe().Serve("http://h/s.css", ".c{data:remote}");
    CNavigation* nav = world_.navigation();
    // A remote page is only pending after Navigate; PumpAll drives the fetches until it becomes
    // current.
    ASSERT_EQ(nav->Navigate(u"http://h/p.xml", 1, 1), 1);
    EXPECT_NE(nav->GetPending(), nullptr);
    EXPECT_EQ(nav->GetCurrent(), nullptr);
    world_.PumpAll();
    ASSERT_NE(nav->GetCurrent(), nullptr);
    CBaseSprite* root = nav->GetCurrent()->m_root;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(nav->GetPending(), nullptr);
    EXPECT_EQ(PageWorld::Global(root, "loaded"), "yes");
    EXPECT_EQ(Data(Child(root, "n")), "remote");
    // Page, then both header files, then nothing more: all cached now.
    EXPECT_EQ(world_.pipe().requests().size(), 3u);
    Page again;
    // The same URL now loads at once with 1, and no new request, because everything is cached.
    EXPECT_EQ(LoadPage(&again.root, "http://h/p.xml", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(world_.pipe().requests().size(), 3u);
}

TEST_F(PageLoaderTest, SecurePagesArriveThroughTheNetworkLikePlainOnes) {
    world_.pipe().Serve("https://h/p.xml",
                        "<root><header><script src='https://h/s.lua'/></header>"
                        "<body><node name='n'/></body></root>");
    world_.pipe().Serve("https://h/s.lua", "loaded = 'secure'");
    CNavigation* nav = world_.navigation();
    ASSERT_EQ(nav->Navigate(u"https://h/p.xml", 1, 1), 1);
    EXPECT_NE(nav->GetPending(), nullptr);
    world_.PumpAll();
    ASSERT_NE(nav->GetCurrent(), nullptr);
    CBaseSprite* root = nav->GetCurrent()->m_root;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(PageWorld::Global(root, "loaded"), "secure");
    // Two requests, the page and its script, made the same way as for plain http.
    EXPECT_EQ(world_.pipe().requests().size(), 2u);
}

TEST_F(PageLoaderTest, HeaderFilesToFetchAreBoundByTheRequestSlots) {
    // As many as the slots: the page loads once they are in.
    std::string scripts;
    // Each script adds one to n, so n equals the slot count, which the check below expects to be
    // 32.
    for (int i = 0; i < kPageMaxFetchedHeaderFiles; ++i) {
        std::string url = "http://h/s" + std::to_string(i) + ".lua";
        world_.pipe().Serve(url, "n = (n or 0) + 1");
        scripts += url + ";";
    }
    world_.pipe().Serve("http://h/full.xml",
                        "<root><header><script src='" + scripts + "'/></header><body/></root>");
    ASSERT_EQ(world_.navigation()->Navigate(u"http://h/full.xml", 1, 1), 1);
    world_.PumpAll();
    ASSERT_NE(world_.navigation()->GetCurrent(), nullptr);
    EXPECT_EQ(PageWorld::Global(world_.navigation()->GetCurrent()->m_root, "n"), "32");
    // One more than the slots: the page fails when it arrives, and nothing
    // is fetched for its header.
    std::string over;
    // These URLs are separated by spaces instead of semicolons, and both forms list several
    // sources.
    for (int i = 0; i <= kPageMaxFetchedHeaderFiles; ++i) over += "http://h/o" + std::to_string(i) + ".lua ";
    world_.pipe().Serve("http://h/over.xml", "<root><header><script src='" + over +
                                                  "'/></header><body/></root>");
    size_t before = world_.pipe().requests().size();
    Page page;
    // A page that must still be fetched returns 2; once it arrives with too many header files, it
    // fails and its root stays null.
    EXPECT_EQ(LoadPage(&page.root, "http://h/over.xml", nullptr, nullptr, nullptr), 2);
    world_.PumpAll();
    // Only the page itself was requested; none of its header files were.
    EXPECT_EQ(world_.pipe().requests().size(), before + 1);  // the page only
    EXPECT_EQ(page.root, nullptr);
}

TEST_F(PageLoaderTest, FailedFetchTellsTheCurrentPage) {
    world_.write("a.lua", "function Seen(m) heard = (heard or '') .. m .. ';' return 1 end");
    world_.write("p.xml", "<root><header><script src='ORBITA:\\a.lua'/></header>"
                          "<body OnSpriteEvent='Seen'/></root>");
    CNavigation* nav = world_.navigation();
    ASSERT_EQ(nav->Navigate(u"ORBITA:\\p.xml", 1, 1), 1);
    CBaseSprite* first = nav->GetCurrent()->m_root;
    // Navigate accepts the remote URL as pending, the fetch fails during PumpAll, and the first
    // page stays current.
    EXPECT_EQ(nav->Navigate(u"http://h/none.xml", 1, 1), 1);  // pending
    world_.PumpAll();
    EXPECT_EQ(nav->GetCurrent()->m_root, first);
    // The current page's OnSpriteEvent handler heard both events the failure sends, in this order.
    EXPECT_EQ(PageWorld::Global(first, "heard"), "0;21;");
}

TEST_F(PageLoaderTest, WalkAndTrace) {
    world_.write("p.xml", "<root><body><node name='a'><node name='a1'/></node>"
                          "<node name='b' visible='false' enable='false'/></body></root>");
    Page page;
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\p.xml", nullptr, nullptr, nullptr), 1);
    std::string seen;
    // The callback stops the walk by returning 0 once it meets "a1".
    auto record = [](CBaseSprite* e, void* user) {
        *static_cast<std::string*>(user) += e->m_name->text;
        return std::string(e->m_name->text) == "a1" ? 0 : 1;
    };
    // With 1 the walk goes into children (a, then a1, where it stops and returns 0); the root
    // itself is not passed to the callback.
    EXPECT_EQ(WalkSprites(page.root, record, &seen, 1), 0);
    EXPECT_EQ(seen, "aa1");
    seen.clear();
    // With 0 only the root's direct children are visited, so "a1" is skipped, the walk finishes
    // and returns 1.
    EXPECT_EQ(WalkSprites(page.root, record, &seen, 0), 1);
    EXPECT_EQ(seen, "ab");
    // A null tree is walked trivially and returns 1.
    EXPECT_EQ(WalkSprites(nullptr, record, &seen, 1), 1);

    // A null path is accepted and returns 1; with a path, the trace is written there as XML.
    EXPECT_EQ(TraceSpriteTree(page.root, nullptr), 1);
    ASSERT_EQ(TraceSpriteTree(page.root, "ORBITA:\\trace.xml"), 1);
    std::string trace = world_.read("trace.xml");
    for (char& c : trace)
        if (c == '\n') c = ' ';  // long lines wrap between attributes
    EXPECT_NE(trace.find("<root><body tick=\""), std::string::npos) << trace;
    EXPECT_NE(trace.find("<node name=\"a\" active=\"true\" rect=\"0,0,0,0\""), std::string::npos) << trace;
    EXPECT_NE(trace.find("name=\"b\" visible=\"false\" enable=\"false\" active=\"true\""), std::string::npos)
        << trace;
    // The child sits inside its parent's element.
    EXPECT_LT(trace.find("name=\"a1\""), trace.find("name=\"b\""));
    // "a" closes before "b" opens, so children are nested in their parent's element, not listed
    // after it.
    EXPECT_NE(trace.find("</node><node"), std::string::npos) << trace;
}

}  // namespace
