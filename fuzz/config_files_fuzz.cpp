// fuzz-layer: platform
// Files the platform layer reads whole: the first byte picks the reader, the
// rest is the file.
//  even: the global configuration document ("MODULE:\agentdef.xml") through
//        its loader, which keeps no comment and no empty text; the document
//        is walked and released, and a second load replaces the first.
//  odd:  a GBK text file converted to UTF-8 through the virtual files: the
//        answer is the same text the in-memory conversion gives, terminated
//        at its length.
#include <mxml.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_root.h"
#include "platform/base/mem.h"
#include "platform/text/gbk.h"
#include "platform/text/str.h"
#include "platform/xml/xml_config.h"

namespace {

void ConfigDocument(const uint8_t* data, size_t size) {
    fuzzroot::Write("module/agentdef.xml", data, size);
    for (int round = 0; round < 2; ++round) {
        const int loaded = XmlConfig_Load(u"MODULE:\\agentdef.xml");
        mxml_node_t* document = XmlConfig_Document();
        if ((loaded == 1) != (document != nullptr)) __builtin_trap();
        for (mxml_node_t* n = document; n; n = mxmlWalkNext(n, document, MXML_DESCEND)) {
            const char* name = mxmlGetElement(n);
            if (name && std::strncmp(name, "!--", 3) == 0) __builtin_trap();
            if (mxmlGetType(n) == MXML_OPAQUE) {
                const char* text = mxmlGetOpaque(n);
                if (!text) __builtin_trap();
                Str_Len(text);
            }
            for (int i = 0; name && i < mxmlElementGetAttrCount(n); ++i) {
                const char* attribute = nullptr;
                const char* value = mxmlElementGetAttrByIndex(n, i, &attribute);
                if (!attribute || !value) __builtin_trap();
            }
        }
    }
    if (XmlConfig_Document() && XmlConfig_Free() != 1) __builtin_trap();
    if (XmlConfig_Document() || XmlConfig_Free() != 0) __builtin_trap();
}

void GbkFile(const uint8_t* data, size_t size) {
    fuzzroot::Write("text.txt", data, size);
    int64_t length = -1;
    char* text = nullptr;
    File_ConvertGbkToUtf8("UTF-8", "GBK", u"ORBITA:\\text.txt", &length, &text);
    int64_t expectedLength = -1;
    char* expected = Gbk_ToUtf8Dup(data, static_cast<int64_t>(size), &expectedLength);
    if (!text || !expected) __builtin_trap();
    if (length != expectedLength || Str_Len(text) != length ||
        std::memcmp(text, expected, static_cast<size_t>(length)) != 0)
        __builtin_trap();
    Mem_Free(text);
    Mem_Free(expected);
    // Another charset pair leaves the outputs alone.
    char* untouched = nullptr;
    File_ConvertGbkToUtf8("UTF-8", "BIG5", u"ORBITA:\\text.txt", &length, &untouched);
    if (untouched) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("config-files");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 18)) return 0;
    if (data[0] % 2 == 0) {
        ConfigDocument(data + 1, size - 1);
    } else {
        GbkFile(data + 1, size - 1);
    }
    return 0;
}
