#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/arena.h"
#include "platform/base/math.h"
#include "platform/base/mem.h"
#include "platform/json/json.h"
#include "support/counting_meter.h"
#include "support/vfs_root.h"

namespace {

struct TreeDeleter {
    void operator()(JsonItem* item) const { Json_Delete(item); }
};
using Tree = std::unique_ptr<JsonItem, TreeDeleter>;

std::string Print(const JsonItem* item, int format) {
    MemPtr<char> text(Json_Print(item, format));
    return text ? std::string(text.get()) : std::string("<null>");
}

// Compact text of what a parse gives, or "<null>" when it fails.
std::string RoundTrip(const std::string& text) {
    Tree tree(Json_Parse(text.c_str()));
    return Print(tree.get(), 0);
}

}  // namespace

TEST(JsonParse, LenientForms) {
    const std::pair<std::string, std::string> cases[] = {
        {"[1, 2, 3,]", "[1,2,3]"},
        {"{\"a\":1,}", "{\"a\":1}"},
        {"{\"a\":1} trailing text", "{\"a\":1}"},
        {"\"abc", "\"abc\""},  // no closing quote
        {"  \t\n[ ]", "[]"},
        {"{ }", "{}"},
        {"0123", "123"},
        {"00", "0"},
        {"-", "-0"},  // a lone minus is -0, and prints as such
        {"truex", "true"},
        {"nullnull", "null"},
        {"{\"a\":1,\"a\":2}", "{\"a\":1,\"a\":2}"},  // repeated keys all kept
        {"[1 2]", "<null>"},
        {"{1:2}", "<null>"},
        {"{\"a\" 1}", "<null>"},
        {"", "<null>"},
        {"   ", "<null>"},
        {"[1,", "<null>"},
        {"{\"a\":1", "<null>"},
        {"[,]", "<null>"},
        {"+1", "<null>"},
        {"tru", "<null>"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(RoundTrip(text), expected) << text;
    EXPECT_EQ(Json_Parse(nullptr), nullptr);
}

TEST(JsonParse, Numbers) {
    struct Case {
        const char* text;
        double number;
        int integer;
    };
    const Case cases[] = {
        {"-0.5", -0.5, 0},          {"1e3", 1000, 1000},   {"3e9", 3e9, 2147483647},
        {"-3e9", -3e9, INT32_MIN},  {"2.75", 2.75, 2},     {"-2.75", -2.75, -2},
        {"1E+2", 100, 100},         {"25e-1", 2.5, 2},     {"1.", 1, 1},
        {"1e", 1, 1},
    };
    for (const Case& c : cases) {
        Tree tree(Json_Parse(c.text));
        ASSERT_NE(tree, nullptr) << c.text;
        EXPECT_EQ(Json_GetType(tree.get()), kJsonNumber) << c.text;
        EXPECT_DOUBLE_EQ(Json_GetDouble(tree.get()), c.number) << c.text;
        EXPECT_EQ(Json_GetInt(tree.get()), c.integer) << c.text;
        EXPECT_EQ(Json_GetLong(tree.get()), c.integer) << c.text;
    }
    // Huge exponents give infinities or zero, never a crash or an undefined cast.
    Tree inf(Json_Parse("1e99999999999999999999"));
    EXPECT_TRUE(std::isinf(Json_GetDouble(inf.get())));
    EXPECT_EQ(Json_GetInt(inf.get()), INT32_MAX);
    Tree nan(Json_Parse("0e999"));
    EXPECT_EQ(Json_GetInt(nan.get()), 0);
}

TEST(JsonParse, StringEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"\\u00e9\"", "\xC3\xA9"},
        {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        {"\"\\u20AC\"", "\xE2\x82\xAC"},
        {"\"\\u0041\"", "A"},
        {"\"a\\ud83db\"", "ab"},           // lone high surrogate dropped
        {"\"a\\ud83d\\u0041b\"", "ab"},    // high + non-low: both dropped
        {"\"a\\ude00b\"", "ab"},           // lone low surrogate dropped
        {"\"a\\u0000b\"", "ab"},
        {"\"a\\u00zzb\"", "ab"},           // bad digit: value 0, four characters used
        {"\"\\b\\f\\n\\r\\t\\/\\q\\\"\"", "\b\f\n\r\t/q\""},
        {"\"raw\ttab \xC3\xA9\"", "raw\ttab \xC3\xA9"},
    };
    for (const auto& [text, expected] : cases) {
        Tree tree(Json_Parse(text.c_str()));
        ASSERT_NE(tree, nullptr) << text;
        ASSERT_EQ(Json_GetType(tree.get()), kJsonString);
        EXPECT_EQ(std::string(Json_GetString(tree.get())), expected) << text;
    }
}

// Escapes cut off by the end of the text: each case sits in a buffer of
// exactly its length, so any read past the terminator trips the sanitizer.
TEST(JsonParse, TruncatedEscapesStayInside) {
    const char* cases[] = {"\"\\",      "\"ab\\",      "\"\\u",       "\"\\u12",
                           "\"\\u123",  "\"\\ud83d\\", "\"\\ud83d\\u", "\"\\ud83d\\ude",
                           "\"\\u12\"", "[\"\\u1",     "{\"\\",        "{\"a\":\"\\u00"};
    for (const char* c : cases) {
        std::vector<char> exact(c, c + strlen(c) + 1);
        Tree tree(Json_Parse(exact.data()));
        if (tree && Json_GetType(tree.get()) == kJsonString) {
            EXPECT_LE(strlen(Json_GetString(tree.get())), strlen(c)) << c;
        }
    }
    Tree partial(Json_Parse("\"ab\\u12"));
    ASSERT_NE(partial, nullptr);
    EXPECT_STREQ(Json_GetString(partial.get()), "ab");
}

TEST(JsonParse, NestingIsBounded) {
    std::string deep(kJsonMaxDepth, '[');
    deep += std::string(kJsonMaxDepth, ']');
    Tree ok(Json_Parse(deep.c_str()));
    EXPECT_NE(ok, nullptr);
    std::string deeper(kJsonMaxDepth + 1, '[');
    deeper += std::string(kJsonMaxDepth + 1, ']');
    EXPECT_EQ(Json_Parse(deeper.c_str()), nullptr);
    // Far deeper than any stack could take.
    std::string huge(1000000, '[');
    EXPECT_EQ(Json_Parse(huge.c_str()), nullptr);
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_EQ(Json_Parse(objects.c_str()), nullptr);
}

TEST(JsonParse, StopPosition) {
    const char* stop = nullptr;
    const char* text = "[1, x]";
    EXPECT_EQ(Json_ParseWithOptions(text, &stop), nullptr);
    EXPECT_EQ(stop, text + 4);
    const char* good = "{} rest";
    Tree tree(Json_ParseWithOptions(good, &stop));
    EXPECT_EQ(stop, good + 2);
}

using testsupport::Metered;
using testsupport::MeterStep;

// A metered parse gives the tree an unmetered one gives, and tells its meter
// of every byte read and of the memory the tree takes as it goes (a long
// string before it is copied); a meter that says stop ends the parse there
// with nothing left behind (the leak checker sees the arena freed).
TEST(JsonParse, AMeteredParseTellsItsWorkAndCanBeStopped) {
    std::string text = "{\"items\": [";
    for (int i = 0; i < 20000; ++i) text += "{\"k\": " + std::to_string(i) + ", \"s\": \"text\"},";
    text += "\"" + std::string(100000, 'x') + "\"]}";
    Metered metered;
    WorkMeter meter{MeterStep, &metered};
    Tree tree(Json_ParseMetered(text.c_str(), nullptr, &meter));
    Tree plain(Json_Parse(text.c_str()));
    ASSERT_TRUE(tree && plain);
    EXPECT_EQ(Print(tree.get(), 0), Print(plain.get(), 0));
    // Every byte read (the length found, then the parse), every value made.
    EXPECT_GE(metered.units, 2 * text.size() + 60000 * 32);
    // 60,001 items of the tree and their texts.
    EXPECT_GE(metered.bytes, static_cast<int64_t>(60001 * sizeof(JsonItem) + 100000));
    // Told as it goes, not once at the end.
    EXPECT_GT(metered.calls, 100);
    for (int stopAt : {1, 2, 50, metered.calls}) {
        Metered stopping;
        stopping.stopAt = stopAt;
        WorkMeter stopper{MeterStep, &stopping};
        const char* stop = nullptr;
        EXPECT_EQ(Json_ParseMetered(text.c_str(), &stop, &stopper), nullptr) << stopAt;
        EXPECT_EQ(stopping.calls, stopAt);
    }
}

// The shortest text that reads back as the same double; whole numbers in
// plain digits.
TEST(JsonPrint, Numbers) {
    const std::pair<double, std::string> cases[] = {
        {3.0, "3"},
        {0.5, "0.5"},
        {1e10, "10000000000"},
        {1e-7, "1e-07"},
        {0.1, "0.1"},
        {1e-20, "1e-20"},
        {-0.0, "-0"},
        {123.25, "123.25"},
        {-2147483648.0, "-2147483648"},
        {2147483648.0, "2147483648"},
        {1e60, "1e+60"},
        {2e9 + 0.5, "2000000000.5"},
        {1.0 / 3, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {NAN, "null"},
        {INFINITY, "null"},
    };
    for (const auto& [value, expected] : cases) {
        Tree item(Json_CreateNumber(value));
        EXPECT_EQ(Print(item.get(), 0), expected) << value;
    }
}

// Printing and parsing give back every double bit for bit, and decimal
// texts read as the nearest double (the C library's strtod in the "C"
// locale is correctly rounded here and serves as the reference).
TEST(JsonNumbers, RoundTripBitForBitAndParseCorrectlyRounded) {
    Math_Srand(109);
    for (int i = 0; i < 4000; ++i) {
        uint64_t bits = static_cast<uint64_t>(Math_Rand()) << 33 ^
                        static_cast<uint64_t>(Math_Rand()) << 11 ^
                        static_cast<uint64_t>(Math_Rand());
        double value;
        memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        Tree item(Json_CreateNumber(value));
        std::string text = Print(item.get(), 0);
        Tree back(Json_Parse(text.c_str()));
        ASSERT_NE(back, nullptr) << text;
        double read = Json_GetDouble(back.get());
        EXPECT_EQ(memcmp(&read, &value, sizeof value), 0) << text;
    }
    // Short decimals: a quarter of them misround when scaled by pow.
    for (int i = 0; i < 4000; ++i) {
        char text[40];
        snprintf(text, sizeof text, "%lld.%llde%d", static_cast<long long>(Math_Rand() % 100000),
                 static_cast<long long>(Math_Rand() % 1000000),
                 static_cast<int>(Math_Rand() % 40) - 20);
        Tree item(Json_Parse(text));
        ASSERT_NE(item, nullptr) << text;
        EXPECT_EQ(Json_GetDouble(item.get()), strtod(text, nullptr)) << text;
    }
    const std::pair<const char*, double> cases[] = {
        {"0.1", 0.1},
        {"2.2250738585072014e-308", 2.2250738585072014e-308},
        {"4.9e-324", 5e-324},
        {"2.4703282292062328e-324", 5e-324},
        {"1e-400", 0.0},
        {"9007199254740993", 9007199254740992.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"0.000000000000000000000000000001e30", 1.0},
        {"-", -0.0},
        {"-0", -0.0},
    };
    for (const auto& [text, expected] : cases) {
        Tree item(Json_Parse(text));
        ASSERT_NE(item, nullptr) << text;
        double read = Json_GetDouble(item.get());
        EXPECT_EQ(memcmp(&read, &expected, sizeof read), 0) << text << " read as " << read;
    }
}

TEST(JsonPrint, StringsEscaped) {
    Tree item(Json_CreateString("q\" b\\ \b\f\n\r\t \x01\x1f \xC3\xA9 /"));
    EXPECT_EQ(Print(item.get(), 0), "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f \xC3\xA9 /\"");
    EXPECT_EQ(Json_CreateString(nullptr), nullptr);
}

TEST(JsonPrint, CompactAndFormatted) {
    Tree object(Json_CreateObject());
    ASSERT_EQ(Json_AddItemToObject(object.get(), "a", Json_CreateNumber(1)), 1);
    ASSERT_EQ(Json_AddItemToObject(object.get(), "b", Json_CreateString("x")), 1);
    EXPECT_EQ(Print(object.get(), 0), "{\"a\":1,\"b\":\"x\"}");
    EXPECT_EQ(Print(object.get(), 1), "{\n\t\"a\":\t1,\n\t\"b\":\t\"x\"\n}");
    EXPECT_EQ(Print(object.get(), 7), Print(object.get(), 0));

    Tree parsed(Json_Parse("{\"o\":{\"p\":[1,{\"q\":{}},[]],\"e\":{}},\"s\":null,\"t\":true}"));
    EXPECT_EQ(Print(parsed.get(), 0),
              "{\"o\":{\"p\":[1,{\"q\":{}},[]],\"e\":{}},\"s\":null,\"t\":true}");
    EXPECT_EQ(Print(parsed.get(), 1),
              "{\n"
              "\t\"o\":\t{\n"
              "\t\t\"p\":\t[1, {\n"
              "\t\t\t\t\"q\":\t{\n"
              "\t\t\t}\n"  // an empty object closes one tab short
              "\t\t\t}, []],\n"
              "\t\t\"e\":\t{\n"
              "\t}\n"
              "\t},\n"
              "\t\"s\":\tnull,\n"
              "\t\"t\":\ttrue\n"
              "}");
    Tree empty(Json_Parse("{}"));
    EXPECT_EQ(Print(empty.get(), 1), "{\n}");
    EXPECT_EQ(Json_Print(nullptr, 0), nullptr);
}

TEST(JsonTree, Getters) {
    Tree tree(Json_Parse("{\"a\":[10,20,30],\"Name\":\"n\",\"f\":false}"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Json_GetType(tree.get()), kJsonObject);
    EXPECT_EQ(tree->type & kJsonArenaRoot, kJsonArenaRoot);
    EXPECT_EQ(Json_GetArraySize(tree.get()), 3);
    JsonItem* a = Json_GetObjectItem(tree.get(), "A");  // keys compare ignoring case
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Json_GetArraySize(a), 3);
    EXPECT_EQ(Json_GetInt(Json_GetArrayItem(a, 2)), 30);
    EXPECT_EQ(Json_GetInt(Json_GetArrayItem(a, -5)), 10);
    EXPECT_EQ(Json_GetArrayItem(a, 3), nullptr);
    EXPECT_STREQ(Json_GetString(Json_GetObjectItem(tree.get(), "name")), "n");
    JsonItem* f = Json_GetObjectItem(tree.get(), "f");
    EXPECT_EQ(Json_GetType(f), kJsonBool);
    EXPECT_EQ(Json_GetInt(f), 0);
    EXPECT_EQ(Json_GetObjectItem(tree.get(), "missing"), nullptr);
    EXPECT_EQ(a->child->next->previous, a->child);
}

TEST(JsonTree, ForEach) {
    Tree tree(Json_Parse("{\"x\":1,\"y\":2,\"z\":3}"));
    std::vector<std::string> seen;
    auto collect = [](const char* key, int index, JsonItem* item, void* user) {
        auto* out = static_cast<std::vector<std::string>*>(user);
        out->push_back(std::string(key ? key : "-") + std::to_string(index) + "=" +
                       std::to_string(Json_GetInt(item)));
        return Json_GetInt(item) < 2 ? 1 : 0;
    };
    EXPECT_EQ(Json_ForEach(tree.get(), collect, &seen), 0);  // stopped at y
    EXPECT_EQ(seen, (std::vector<std::string>{"x0=1", "y1=2"}));

    Tree array(Json_Parse("[1,1]"));
    seen.clear();
    EXPECT_EQ(Json_ForEach(array.get(), collect, &seen), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"-0=1", "-1=1"}));
    EXPECT_EQ(Json_ForEach(array.get(), nullptr, nullptr), 0);
}

// A parsed tree placed into a built one is freed with it (arena and the key
// it was given); an item from inside a parsed tree is copied, so the parsed
// tree stays whole. Leaks or double frees show under the sanitizer.
TEST(JsonTree, ParsedTreeInsideBuiltTree) {
    Tree record(Json_CreateObject());
    JsonItem* parsed = Json_Parse("{\"k\":[1,2,{\"d\":\"deep\"}]}");
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(Json_AddItemToObject(record.get(), "userdata", parsed), 1);
    ASSERT_EQ(Json_AddItemToObject(record.get(), "again", parsed), 1);  // moved, not looped
    EXPECT_EQ(Json_GetArraySize(record.get()), 1);
    EXPECT_EQ(Print(record.get(), 0), "{\"again\":{\"k\":[1,2,{\"d\":\"deep\"}]}}");

    Tree other(Json_Parse("{\"inner\":{\"v\":5},\"tail\":1}"));
    JsonItem* inner = Json_GetObjectItem(other.get(), "inner");
    ASSERT_EQ(Json_AddItemToObject(record.get(), "copied", inner), 1);
    EXPECT_EQ(Print(other.get(), 0), "{\"inner\":{\"v\":5},\"tail\":1}");
    EXPECT_EQ(Print(record.get(), 0),
              "{\"again\":{\"k\":[1,2,{\"d\":\"deep\"}]},\"copied\":{\"v\":5}}");
    // A parsed tree cannot take a heap item, and deleting an inner item alone does nothing.
    JsonItem* number = Json_CreateNumber(1);
    EXPECT_EQ(Json_AddItemToObject(other.get(), "n", number), 0);
    Json_Delete(number);
    Json_Delete(inner);
    Tree refused(Json_CreateObject());
    EXPECT_EQ(Json_AddItemToObject(record.get(), nullptr, refused.get()), 0);
    EXPECT_EQ(Json_AddItemToObject(record.get(), "x", nullptr), 0);
}

TEST(JsonTree, DeepBuiltTreeFreesWithoutRecursion) {
    JsonItem* root = Json_CreateObject();
    JsonItem* at = root;
    for (int i = 0; i < 200000; ++i) {
        JsonItem* next = Json_CreateObject();
        ASSERT_EQ(Json_AddItemToObject(at, "n", next), 1);
        at = next;
    }
    EXPECT_EQ(Json_Print(root, 0), nullptr);  // deeper than the printer goes
    Json_Delete(root);
}

TEST(Arena, BlocksAndAlignment) {
    Arena* arena = Arena_Create(100);  // raised to the first block's size
    auto* first = static_cast<char*>(Arena_Alloc(arena, 3));
    EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(arena));
    auto* second = static_cast<char*>(Arena_Alloc(arena, 0));
    EXPECT_EQ(second - first, 8);
    auto* third = static_cast<char*>(Arena_Alloc(arena, 5));
    EXPECT_EQ(third - second, 8);
    // A request larger than a block gets a block of its own.
    auto* big = static_cast<char*>(Arena_Alloc(arena, 100000));
    ASSERT_NE(big, nullptr);
    memset(big, 1, 100000);
    for (int i = 0; i < 5000; ++i) {
        auto* p = static_cast<char*>(Arena_Alloc(arena, 13));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        memset(p, 2, 13);
    }
    EXPECT_EQ(Arena_Alloc(arena, int64_t(1) << 50), nullptr);
    Arena_Free(arena);
    Arena_Free(nullptr);
}

TEST(JsonFile, LoadSkipsByteOrderMarkAndFailsWithNull) {
    testsupport::VfsRoot root;
    root.write("bom.json", "\xEF\xBB\xBF{}");
    root.write("plain.json", "[1,2]");
    root.write("boxed.json", std::string("PK\x07\x08", 4) + std::string(16, '\0') + "{\"a\":1}");
    root.write("mark-only.json", "\xEF\xBB\xBF");
    root.write("empty.json", "");
    root.write("bad.json", "{1:2}");
    Tree bom(Json_LoadFile(u"ORBITA:\\bom.json", 0));
    ASSERT_NE(bom, nullptr);
    EXPECT_EQ(Json_GetType(bom.get()), kJsonObject);
    EXPECT_EQ(Json_GetArraySize(bom.get()), 0);
    Tree plain(Json_LoadFile(u"ORBITA:\\plain.json", 0));
    EXPECT_EQ(Print(plain.get(), 0), "[1,2]");
    Tree boxed(Json_LoadFile(u"ORBITA:\\boxed.json", 1));
    EXPECT_EQ(Print(boxed.get(), 0), "{\"a\":1}");
    for (const char16_t* path : {u"ORBITA:\\mark-only.json", u"ORBITA:\\empty.json",
                                 u"ORBITA:\\bad.json", u"ORBITA:\\missing.json", u""})
        EXPECT_EQ(Json_LoadFile(path, 0), nullptr);
    EXPECT_EQ(Json_LoadFile(nullptr, 0), nullptr);
}
