// The engine's emoticon table: read from the root at start-up and used by
// the face conversions that text elements call.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "graphics/face/face_image_pool.h"
#include "graphics/face/face_tags.h"
#include "platform/base/mem.h"
#include "support/engine_env.h"

// The table's first line ends in CRLF and its second in LF. The count of 2 shows that both endings
// are read.
TEST(EngineFaceImages, InitLoadsTheTableThatTheConversionsUse) {
    testsupport::EngineEnv env;
    env.write("faceImage.conf", "0x26,0x3a,0x0,0x0;sun\r\n0xf0,0x9f,0x98,0x8a;smile\n");
    CEngine* engine = env.engine();
    // Before Init there is no table, and the conversion returns nullptr rather than a copy of the
    // text.
    EXPECT_EQ(FaceTags_FromText(u"\x263A"), nullptr) << "no table before Init";
    engine->Init(nullptr);
    ASSERT_NE(engine->m_faceImages, nullptr);
    EXPECT_EQ(engine->m_faceImages->GetCount(), 2);

    WChar* tagged = FaceTags_FromText(u"a\x263A");
    ASSERT_NE(tagged, nullptr);
    // Text outside the table, here "a", passes through. A matched character becomes its tag name
    // between the prefix and the suffix.
    EXPECT_EQ(std::u16string(tagged),
              u"a" + std::u16string(kFaceTagPrefix) + u"sun" + kFaceTagSuffix);
    // FaceTags_ToText turns the tag back into the original character.
    WChar* back = FaceTags_ToText(tagged);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::u16string(back), u"a\x263A");
    // Both conversions return buffers that the caller frees with Mem_Free.
    Mem_Free(back);
    Mem_Free(tagged);
}

// Without faceImage.conf, Init still creates the table, left empty. A conversion with no match
// then returns nullptr.
TEST(EngineFaceImages, AMissingTableLeavesAnEmptyOne) {
    testsupport::EngineEnv env;
    CEngine* engine = env.engine();
    engine->Init(nullptr);
    ASSERT_NE(engine->m_faceImages, nullptr);
    EXPECT_EQ(engine->m_faceImages->GetCount(), 0);
    EXPECT_EQ(FaceTags_FromText(u"\x263A"), nullptr);
}
