// The XML functions from page scripts: documents as tables, node editing,
// files, and handles that name no live node.
#include <string>

#include "script_api/binding/binding_handles.h"
#include "script_api/library_fixture.h"

namespace {

using librarytest::LibraryTest;

// xmlLoadStringToTable follows these rules. Without a declaration the result is the root's
// children; with one, the root appears under its own name. Same-named siblings become a list, even
// with a comment between them, but a name that comes back after another name replaces the earlier
// field. Attributes share the table with child elements, and text next to attributes sits under
// index 0. An empty element gives "". Bad XML, empty text and a missing file each give a single
// nil.
TEST_F(LibraryTest, XmlDocumentsBecomeTables) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local body = "<list><item>one</item><item>two</item><name>n</name></list>"
        check{
          {"no declaration: the root's children",
           function() return xmlLoadStringToTable(body) end,
           {{item = {"one", "two"}, name = "n"}}},
          {"declaration: the root by name",
           function() return xmlLoadStringToTable('<?xml version="1.0"?>' .. body) end,
           {{list = {item = {"one", "two"}, name = "n"}}}},
          {"attribute and text",
           function() return xmlLoadStringToTable('<r><a k="v">hello world</a></r>') end,
           {{a = {k = "v", [0] = "hello world"}}}},
          {"comments between same-named elements",
           function() return xmlLoadStringToTable('<r><i>1</i><!-- c --><i>2</i></r>') end,
           {{i = {"1", "2"}}}},
          {"attributes of an element with children",
           function() return xmlLoadStringToTable('<r><g id="7"><x>1</x></g></r>') end,
           {{g = {id = "7", x = "1"}}}},
          {"a later name replaces the field",
           function() return xmlLoadStringToTable('<r><a>1</a><b>2</b><a>3</a></r>') end,
           {{a = "3", b = "2"}}},
          {"comment text is joined",
           function() return xmlLoadStringToTable('<r><a>x<!--c-->y</a></r>') end,
           {{a = "x !--c-- y"}}},
          {"empty element", function() return xmlLoadStringToTable('<r><a/></r>') end, {{a = ""}}},
          {"parse error", function() return xmlLoadStringToTable('<r><a></r>') end, {nil, n = 1}},
          {"empty text", function() return xmlLoadStringToTable('') end, {nil, n = 1}},
          {"missing file", function() return xmlLoadFileToTable("MODULE:\\none.xml") end, {nil, n = 1}},
        }
    )"),
              "");
}

// Attribute indexes start at 0, so index 1 of a is y, and an index at the count or below 0 gives
// two empty strings. The search for the next "b" after b finds nothing, so it gives 0. xmlAdd
// moves the last node before or after the reference node. It does nothing when the reference is 0
// or when the move would put a node under itself.
TEST_F(LibraryTest, XmlNodesEditSaveAndLoad) {
    // The file is seeded with "<old/>", so the final read shows that xmlSaveFile replaced it.
    root_.write("userdata/saved.xml", "<old/>");
    CScript* page = NewHost();
    // xmlRemove detaches a from top, but a stays a live tree of its own that can still be saved
    // and must still be freed. Likewise xmlNewElement with parent 0 makes a free-standing element.
    EXPECT_EQ(Run(page, R"(
        local top = xmlLoadString('<root><a x="1" y="2">text</a><b/></root>')
        expect("loaded", top ~= 0, true)
        local a = xmlFindElement(top, top, "a")
        local b = xmlFindElement(top, top, "b")
        check{
          {"text", function() return xmlGetText(a) end, {"text"}},
          {"no text", function() return xmlGetText(b) end, {""}},
          {"attribute", function() return xmlElementGetAttr(a, "y") end, {"2"}},
          {"missing attribute", function() return xmlElementGetAttr(a, "z") end, {""}},
          {"count", function() return xmlElementGetAttrCount(a) end, {2}},
          {"by index", function() return xmlElementGetAttrByIndex(a, 1) end, {"y", "2"}},
          {"index at the count", function() return xmlElementGetAttrByIndex(a, 2) end, {"", ""}},
          {"negative index", function() return xmlElementGetAttrByIndex(a, -1) end, {"", ""}},
          {"no next b", function() return xmlFindElement(b, top, "b") end, {0}},
        }
        xmlElementSetAttr(a, "z", "3")
        xmlElementDeleteAttr(a, "x")
        local c = xmlNewElement(top, "c")
        xmlAdd(top, "before", a, b)
        xmlAdd(top, "after", a, c)
        expect("edited", xmlSaveString(top), '<root><b /><a y="2" z="3">text</a><c /></root>\n')
        xmlAdd(top, "before", 0, c)
        expect("reference 0 does nothing", xmlSaveString(top), '<root><b /><a y="2" z="3">text</a><c /></root>\n')
        xmlAdd(a, "before", xmlFindElement(top, top, "c"), top)
        xmlAdd(c, "after", 0, top)
        expect("no node under itself", xmlSaveString(top), '<root><b /><a y="2" z="3">text</a><c /></root>\n')
        xmlRemove(a)
        expect("removed", xmlSaveString(top), '<root><b /><c /></root>\n')
        expect("a stands alone", xmlSaveString(a), '<a y="2" z="3">text</a>\n')
        xmlSaveFile(top, "USERDATA:\\saved.xml")
        xmlDelete(a)
        xmlRelease(top)
        local again = xmlLoadFile("USERDATA:\\saved.xml")
        expect("round trip", xmlSaveString(again), '<root><b /><c /></root>\n')
        expect("file as table", xmlLoadFileToTable("USERDATA:\\saved.xml"), {root = {b = "", c = ""}})
        xmlDelete(again)
        local free = xmlNewElement(0, "free")
        expect("free-standing", xmlSaveString(free), "<free />\n")
        xmlRelease(free)
    )"),
              "");
    // Zero means that the xmlDelete and xmlRelease calls, on the loaded trees, the detached a and
    // the free-standing element, left no node handle open.
    EXPECT_EQ(ScriptHandles_Count(kHandleXmlNode), 0);
    EXPECT_EQ(root_.read("userdata/saved.xml"), "<root><b /><c /></root>\n");
}

// Each kind of handle that names no live XML node is tried on every XML call. These are 0, a
// deleted tree, a node inside that deleted tree, a number near a real handle, and a JSON tree
// handle. Each call gives its empty answer ("", 0, two "" or nothing) and leaves top unchanged.
TEST_F(LibraryTest, XmlHandlesAreCheckedBeforeUse) {
    CScript* page = NewHost();
    // "new under" expects a new element only when h is 0, because parent 0 makes a free-standing
    // element. Any other bad parent gives 0.
    EXPECT_EQ(Run(page, R"(
        local top = xmlLoadString('<r><a k="v">t</a></r>\n')
        local a = xmlFindElement(top, top, "a")
        local freed = xmlLoadString('<f><g/></f>')
        local inner = xmlFindElement(freed, freed, "g")
        xmlDelete(freed)
        local json = jsonOpenString('{"k": 1}')
        local bad = {
          {"zero", 0}, {"freed tree", freed}, {"node of a freed tree", inner},
          {"never handed out", a + 8}, {"json tree", json},
        }
        for _, case in ipairs(bad) do
          local label, h = case[1], case[2]
          check{
            {label .. " save", function() return xmlSaveString(h) end, {""}},
            {label .. " attr", function() return xmlElementGetAttr(h, "k") end, {""}},
            {label .. " count", function() return xmlElementGetAttrCount(h) end, {0}},
            {label .. " index", function() return xmlElementGetAttrByIndex(h, 0) end, {"", ""}},
            {label .. " text", function() return xmlGetText(h) end, {""}},
            {label .. " find", function() return xmlFindElement(h, h, "a") end, {0}},
            {label .. " new under", function() return xmlNewElement(h, "x") ~= 0 end, {h == 0}},
            {label .. " set", function() return xmlElementSetAttr(h, "k", "w") end, {n = 0}},
            {label .. " delete attr", function() return xmlElementDeleteAttr(h, "k") end, {n = 0}},
            {label .. " add", function() return xmlAdd(top, "before", a, h) end, {n = 0}},
            {label .. " remove", function() return xmlRemove(h) end, {n = 0}},
            {label .. " release", function() return xmlRelease(h) end, {n = 0}},
            {label .. " delete", function() return xmlDelete(h) end, {n = 0}},
          }
        end
        expect("tree intact", xmlSaveString(top), '<r><a k="v">t</a></r>\n')
        jsonRelease(json)
    )"),
              "");
}

// The first page leaves open a loaded tree, the node it detached, and a free-standing element it
// never stored. Destroying the page must free all of them while the other page's tree lives on.
TEST_F(LibraryTest, XmlTreesLeftOpenGoWithTheirPage) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local top = xmlLoadString('<r><a/><b/></r>')
        local a = xmlFindElement(top, top, "a")
        xmlRemove(a)
        xmlNewElement(0, "alone")
        moved = xmlFindElement(top, top, "b")
    )"),
              "");
    CScript* other = NewHost();
    EXPECT_EQ(Run(other, "keep = xmlLoadString('<k/>')"), "");
    // Open at this point are r, a, b and "alone" from the first page and k from the other, so more
    // than four handles.
    EXPECT_GT(ScriptHandles_Count(kHandleXmlNode), 4);
    DestroyHost(page);
    // Only the other page's single element k is left.
    EXPECT_EQ(ScriptHandles_Count(kHandleXmlNode), 1);
    EXPECT_EQ(Run(other, "expect('other page keeps its tree', xmlSaveString(keep), '<k />\\n')"), "");
}

}  // namespace
