/*
 * Tests plate elements inside loaded pages. Loading a page replaces each plate with one copy per
 * record of its JSON data, added to the plate's parent, and stores the template on that parent so
 * that ApplyTemplateData can fill it again later. Remote data is fetched through the world's pipe
 * and applied when PumpAll delivers it. A failed fetch sends message 27 to the parent's
 * OnSpriteEvent script, and an answer for a deleted element is dropped. CloneTemplateChildren and
 * ApplyDataset are also covered, including the BuildChildrenFinished hook that refuses copying.
 */
#include "engine/data/template.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/data/dataset.h"
#include "engine/page/page_loader.h"
#include "engine/script/script.h"
#include "platform/json/json.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"
#include "sprites/base/base_sprite.h"
#include "support/page_world.h"

namespace {

using testsupport::ChildNames;
using testsupport::PageWorld;

using Page = testsupport::OwnedPage;

// Record 2 has no title and record 3 has an extra member, so the placeholder rules can be seen
// item by item.
constexpr char kThreeRecords[] =
    R"({"items":[{"id":"1","title":"One"},{"id":"2"},{"id":"3","title":"Three","n":3}]})";

// Data of the children: "name=data" for each.
std::string Rows(CBaseSprite* parent) {
    // Each child is written as name=data/tag, with "?" for an unnamed child, so the item names,
    // filled data and element kinds are compared in one string.
    std::string out;
    for (CBaseSprite* c = parent ? parent->m_firstChild : nullptr; c; c = c->m_nextSibling) {
        if (!out.empty()) out += ",";
        out += std::string(c->m_name ? c->m_name->text : "?") + "=" + (c->m_data ? c->m_data : "") +
               "/" + c->GetTagName();
    }
    return out;
}

class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Seen appends every message it receives to the global heard; Refuse returns 0 and serves
        // as a BuildChildrenFinished hook that rejects a copy.
        world_.write("a.lua",
                     "function Seen(m) heard = (heard or '') .. m .. ';' return 1 end\n"
                     "function Refuse(e) return 0 end\n");
        world_.write("data.json", kThreeRecords);
    }
    // A page whose body is the given markup (with a script host).
    CBaseSprite* Load(const std::string& body) {
        // The header's script gives the page a script host, so event attributes in the body can
        // call Seen and Refuse.
        world_.write("p.xml", "<root><header><script src='ORBITA:\\a.lua'/></header><body>" + body +
                                  "</body></root>");
        EXPECT_EQ(LoadPage(&page_.root, "ORBITA:\\p.xml", nullptr, nullptr, nullptr), 1);
        return page_.root;
    }
    CBaseSprite* Child(const char* name) {
        return page_.root ? page_.root->FindChildByName(name, nullptr, 1) : nullptr;
    }

    PageWorld world_;
    Page page_;
};

// platename='label' makes every copy a label element named row plus its id, with the record's
// title as its data and one inner node as its child.
constexpr char kPlate[] =
    "<plate plateurl='%s' platetag='items' platename='label' name='row$(id)' data='$(title)'>"
    "<node name='inner$(id)'/></plate>";

std::string Plate(const std::string& url) {
    std::string out = kPlate;
    out.replace(out.find("%s"), 2, url);
    return out;
}

TEST_F(TemplateTest, ThreeRecordsBuildThreeItemsAndMissingValuesStayPlaceholders) {
    Load("<group name='list'>" + Plate("ORBITA:\\data.json") + "</group><node name='after'/>");
    CBaseSprite* list = Child("list");
    ASSERT_NE(list, nullptr);
    // row2's data stays $(title) because record 2 has no title member.
    EXPECT_EQ(Rows(list), "row1=One/label,row2=$(title)/label,row3=Three/label");
    EXPECT_EQ(ChildNames(Child("row2")), "inner2");
    EXPECT_EQ(ChildNames(page_.root), "list,after");
    // The template stays with the element for later fills.
    ASSERT_NE(list->m_templateNode, nullptr);
    EXPECT_STREQ(list->m_templateUrl, "ORBITA:\\data.json");
    EXPECT_STREQ(list->m_templateTag, "items");
    // A second fill adds to what is there.
    EXPECT_EQ(ApplyTemplateData("items", "ORBITA:\\data.json", list), 6);
    EXPECT_EQ(list->GetChildCount(), 6);
}

TEST_F(TemplateTest, PlatesThatBuildNothing) {
    // Without platetag the template is kept for scripts; without platename
    // the copies are named "plate" and never run the template step again.
    Load("<group name='kept'><plate plateurl='ORBITA:\\data.json' platename='node' name='k$(id)'/></group>"
         "<group name='unnamed'><plate plateurl='ORBITA:\\data.json' platetag='items'/></group>"
         "<group name='broken'><plate plateurl='ORBITA:\\none.json' platetag='items'/></group>");
    CBaseSprite* kept = Child("kept");
    // Without platetag the load builds nothing, but the template is still stored on the parent.
    EXPECT_EQ(kept->GetChildCount(), 0);
    ASSERT_NE(kept->m_templateNode, nullptr);
    EXPECT_EQ(Child("unnamed")->GetChildCount(), 0);
    EXPECT_EQ(Child("broken")->GetChildCount(), 0);
    // A script fills the kept template later.
    EXPECT_EQ(ApplyTemplateData("items", "ORBITA:\\data.json", kept), 3);
    EXPECT_EQ(ChildNames(kept), "k1,k2,k3");
    // A missing tag, a missing data file and an element with no stored template each build
    // nothing.
    EXPECT_EQ(ApplyTemplateData(nullptr, "ORBITA:\\data.json", kept), 0);
    EXPECT_EQ(ApplyTemplateData("items", "ORBITA:\\none.json", kept), 0);
    EXPECT_EQ(ApplyTemplateData("items", "ORBITA:\\data.json", page_.root), 0);  // no template
}

TEST_F(TemplateTest, RemoteDataFillsTheElementWhenItArrives) {
    world_.pipe().Serve("http://h/d.json", kThreeRecords);
    Load("<group name='list' OnSpriteEvent='Seen'>" + Plate("http://h/d.json") + "</group>");
    CBaseSprite* list = Child("list");
    // Remote data is not there at load time, so nothing is built yet and an observer waits for the
    // answer.
    EXPECT_EQ(list->GetChildCount(), 0);
    EXPECT_NE(list->m_templateObserver, nullptr);
    world_.PumpAll();
    // Delivering the answer builds the items and clears the observer.
    EXPECT_EQ(list->m_templateObserver, nullptr);
    EXPECT_EQ(Rows(list), "row1=One/label,row2=$(title)/label,row3=Three/label");
    // Now cached: a second page fills at once.
    Page second;
    world_.write("q.xml", "<root><body><group name='again'>" + Plate("http://h/d.json") +
                              "</group></body></root>");
    ASSERT_EQ(LoadPage(&second.root, "ORBITA:\\q.xml", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(second.root->FindChildByName("again", nullptr, 0)->GetChildCount(), 3);
    // The second page was built from the cached file: the pipe saw only the one request from the
    // first page.
    EXPECT_EQ(world_.pipe().requests().size(), 1u);
}

TEST_F(TemplateTest, AFailedFetchSendsMessage27AndALateAnswerFindsNoElement) {
    world_.pipe().Serve("http://h/late.json", kThreeRecords);
    Load("<group name='list' OnSpriteEvent='Seen'>" + Plate("http://h/missing.json") +
         "</group><group name='gone'>" + Plate("http://h/late.json") + "</group>");
    CBaseSprite* gone = Child("gone");
    ASSERT_NE(gone->m_templateObserver, nullptr);
    // gone is removed and deleted before its late answer is pumped, so that answer must find no
    // element to fill.
    page_.root->RemoveChild(gone);
    delete gone;  // tells its observer to forget it
    world_.PumpAll();
    // Only the failed fetch reached a script, as message 27 to list's Seen; gone had no
    // OnSpriteEvent handler and no longer exists.
    EXPECT_EQ(PageWorld::Global(page_.root, "heard"), "27;");
    EXPECT_EQ(Child("list")->m_templateObserver, nullptr);
}

TEST_F(TemplateTest, ANewPlateForgetsTheFetchOfTheOldOne) {
    world_.pipe().Serve("http://h/d.json", kThreeRecords);
    // The second plate in the same group replaces the first, so no observer is left and the remote
    // answer adds nothing: the three items come from the local file.
    Load("<group name='list'>" + Plate("http://h/d.json") + Plate("ORBITA:\\data.json") + "</group>");
    CBaseSprite* list = Child("list");
    EXPECT_EQ(list->m_templateObserver, nullptr);
    world_.PumpAll();
    EXPECT_EQ(list->GetChildCount(), 3);
}

TEST_F(TemplateTest, CloneTemplateChildrenCopiesAllOrNothing) {
    Load("<group name='tpl'><node name='a'/><node name='b'/></group>"
         "<group name='item'/><group name='refusing' BuildChildrenFinished='Refuse'/>");
    // All of tpl's children are copied into item, in their order.
    EXPECT_EQ(CloneTemplateChildren(Child("item"), Child("tpl")), 1);
    EXPECT_EQ(ChildNames(Child("item")), "a,b");
    // The refusing hook returns 0, so none of the copies are kept.
    EXPECT_EQ(CloneTemplateChildren(Child("refusing"), Child("tpl")), 0);
    EXPECT_EQ(Child("refusing")->GetChildCount(), 0);
    EXPECT_EQ(CloneTemplateChildren(nullptr, Child("tpl")), 0);
    // An item that has children already skips the hooks.
    EXPECT_EQ(CloneTemplateChildren(Child("item"), Child("tpl")), 1);
    EXPECT_EQ(ChildNames(Child("item")), "a,b,a,b");
}

TEST_F(TemplateTest, ApplyDatasetUsesTheNestedRecordsOnly) {
    Load("<group name='list'>" + Plate("ORBITA:\\data.json") + "</group>");
    CBaseSprite* list = Child("list");
    JsonItem* tree = Json_Parse(R"({"items":[{"id":"9","title":"T","dataset":"text"}]})");
    CDataSet set;
    set.LoadJson(tree, "items");
    // A text pair named "dataset" is just text: one item and its child.
    EXPECT_EQ(ApplyDataset(list, &set), 2);
    EXPECT_EQ(Rows(list).substr(Rows(list).rfind(',') + 1), "row9=T/label");
    CDataSet empty;
    // A dataset with no nested records builds nothing.
    EXPECT_EQ(ApplyDataset(list, &empty), 0);
    Json_Delete(tree);
}

}  // namespace
