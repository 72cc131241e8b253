#include "engine/data/dataset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/json/json.h"
#include "platform/text/str.h"

namespace {

// "k=v,k=v|k=v" over the records of a dataset.
std::string Records(const CDataSet* set) {
    std::string out;
    for (int64_t r = 0; set && r < set->GetRecordCount(); ++r) {
        if (r) out += "|";
        CPtrArray* record = set->GetRecord(r);
        for (int64_t i = 0; i < record->GetSize(); ++i) {
            auto* pair = static_cast<CKeyValuePair*>(record->GetAt(i));
            if (i) out += ",";
            out += std::string(pair->GetKey()) + "=" +
                   (pair->GetText() ? pair->GetText() : pair->GetDataSet() ? "<set>" : "<null>");
        }
    }
    return out;
}

struct Json {
    explicit Json(const char* text) : tree(Json_Parse(text)) {}
    ~Json() { Json_Delete(tree); }
    JsonItem* tree;
};

TEST(DataSet, ReadsTheRecordsOfTheNamedArray) {
    Json json(R"({"other":[{"title":"z"}],
                 "items":[{"title":"a","n":5},{"title":"b","sub":{"img":"x.png"}}],
                 "Items":[{"title":"c"}]})");
    ASSERT_NE(json.tree, nullptr);
    CDataSet set;
    set.LoadJson(json.tree, "ITEMS");
    EXPECT_STREQ(set.GetName(), "ITEMS");
    EXPECT_EQ(Records(&set), "dataset=<set>");
    CDataSet* nested = set.GetNested();
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested, set.Find("dataset"));
    EXPECT_EQ(nested->GetName(), nullptr);
    // The first member whose key matches in any case, nested objects flattened.
    EXPECT_EQ(Records(nested), "title=a|title=b,img=x.png");
    EXPECT_STREQ(static_cast<const char*>(nested->Find("img", 1)), "x.png");
    EXPECT_EQ(nested->Find("img", 0), nullptr);
    EXPECT_EQ(nested->Find("title", 2), nullptr);
}

TEST(DataSet, ShapesThatGiveNoRecords) {
    struct Case {
        const char* json;
        const char* expect;  // records of the nested dataset, or "<no nested>"
    } cases[] = {
        {R"([{"items":[{"a":"1"}]}])", "<no nested>"},  // the root is no object
        {R"({"other":[{"a":"1"}]})", "<no nested>"},    // no such member
        {R"({"items":{"a":"1"}})", ""},                  // not an array: no records
        {R"({"items":[1,"s",null,[{"a":"1"}],{}]})", "||||"},  // five empty records
        // Objects at any depth flatten; other values at any depth add nothing.
        {R"({"items":[{"a":"1","o":{"b":"2","p":{"c":"3","n":4}},"l":["x"],"t":true,"z":null}]})",
         "a=1,b=2,c=3"},
    };
    for (const Case& c : cases) {
        Json json(c.json);
        ASSERT_NE(json.tree, nullptr) << c.json;
        CDataSet set;
        set.LoadJson(json.tree, "items");
        CDataSet* nested = set.GetNested();
        EXPECT_EQ(nested ? Records(nested) : "<no nested>", c.expect) << c.json;
        if (!nested) {
            EXPECT_EQ(set.Find("dataset"), nullptr);
        }
    }
    CDataSet none;
    none.LoadJson(nullptr, "items");
    EXPECT_EQ(none.GetName(), nullptr);
    EXPECT_EQ(none.GetRecordCount(), 0);
}

TEST(DataSet, AStringMemberNamedDatasetStaysText) {
    Json json(R"({"items":[{"dataset":"plain","Dataset":"x"}]})");
    CDataSet set;
    set.LoadJson(json.tree, "items");
    CDataSet* nested = set.GetNested();
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(Records(nested), "dataset=plain,Dataset=x");
    auto* pair = static_cast<CKeyValuePair*>(nested->GetRecord(0)->GetAt(0));
    EXPECT_EQ(pair->GetDataSet(), nullptr);
    EXPECT_STREQ(pair->GetText(), "plain");
    // Destroying the set frees the text as text (the sanitizers watch).
}

TEST(DataSet, PairsAndRecordsByHand) {
    CDataSet set;
    EXPECT_EQ(set.AddPair(Str_Dup("k"), Str_Dup("v")), 0);  // no record yet
    ASSERT_EQ(set.AddRecord(), 1);
    ASSERT_EQ(set.AddRecord(), 1);
    EXPECT_EQ(set.AddPair(Str_Dup("k"), Str_Dup("first"), 0), 1);
    EXPECT_EQ(set.AddPair(Str_Dup("k"), Str_Dup("second"), 0), 1);
    EXPECT_EQ(set.AddPair(Str_Dup("k"), Str_Dup("last")), 1);
    EXPECT_EQ(set.AddPair(Str_Dup("k"), nullptr), 0);
    EXPECT_EQ(set.AddPair(nullptr, Str_Dup("v")), 0);
    EXPECT_EQ(set.AddPair(Str_Dup("k"), Str_Dup("v"), 5), 0);
    EXPECT_EQ(set.GetRecordCount(), 2);
    // The last pair of the key wins; keys compare exactly.
    EXPECT_STREQ(static_cast<const char*>(set.Find("k", 0)), "second");
    EXPECT_STREQ(static_cast<const char*>(set.Find("k")), "last");
    EXPECT_EQ(set.Find("K"), nullptr);
    EXPECT_EQ(set.Find("k", -2), nullptr);
    EXPECT_EQ(set.GetNested(), nullptr);
}

}  // namespace
