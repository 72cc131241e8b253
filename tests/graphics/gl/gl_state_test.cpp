/*
 * Checks the GL state helpers on a headless 16 x 8 context: the order of read-back rows, the
 * extension lookup, the colour cache that skips repeated colours, and the probe that decides
 * whether textures must be powers of two. SetUp resets shared state before every test. It drops
 * any forced power-of-two answer, forgets the probed one and runs texturing setup, so no test sees
 * what another left behind.
 */
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "graphics/gl/gl_ext.h"
#include "graphics/gl/gl_state.h"
#include "support/gl_context.h"

namespace {

class GLStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl_.ok()) << gl_.error();
        GLDevice_ForcePowerOfTwo(-1);
        GLDevice_ForgetPowerOfTwo();
        GLDevice_SetupTexturing(0);
    }
    testsupport::HeadlessGL gl_{16, 8};
};

TEST_F(GLStateTest, HeadlessContextReadsBackTopRowFirst) {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL rows count from the bottom: window row 7 is the image's top row.
    glEnable(GL_SCISSOR_TEST);
    // The scissor limits the red clear to window row 7, which is the top row of the image.
    glScissor(0, 7, 16, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    std::vector<uint8_t> rgba = gl_.ReadRGBA();
    ASSERT_EQ(rgba.size(), 16u * 8u * 4u);
    // ReadRGBA returns the top row first, so its first pixel is red (R 255, B 0), not blue.
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[2], 0);
    // PixelAt packs R into the low byte, so red reads 0xFF0000FF and blue reads 0xFFFF0000.
    EXPECT_EQ(gl_.PixelAt(3, 0), 0xFF0000FFu);
    EXPECT_EQ(gl_.PixelAt(3, 1), 0xFFFF0000u);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_NE(std::string(version).find("OpenGL ES-CM 1."), std::string::npos) << version;
    EXPECT_NE(GL_Ext().bindFramebuffer, nullptr);
    EXPECT_NE(GL_Ext().blendFuncSeparate, nullptr);
    EXPECT_TRUE(GL_HasExtension("GL_OES_framebuffer_object"));
    EXPECT_FALSE(GL_HasExtension("GL_OES_framebuffer"));  // a prefix of a name is no name
}

TEST_F(GLStateTest, ColourCacheSkipsRepeatsAndSetupForgetsIt) {
    GLStateCache* cache = GLDevice_StateCache();
    GLDevice_SetColor(cache, 0.5f, 0.25f, 1.0f, 1.0f);
    // Changed behind the cache's back: a repeat of the cached colour is skipped.
    glColor4f(0, 0, 0, 0);
    GLDevice_SetColor(cache, 0.5f, 0.25f, 1.0f, 1.0f);
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_EQ(current[0], 0.0f);
    // Setup sets white and records it.
    GLDevice_SetupTexturing(0);
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_EQ(current[0], 1.0f);
    EXPECT_EQ(current[3], 1.0f);
    EXPECT_EQ(cache->texturingOn, 1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // Turning texturing off disables both the texture and its coordinate array, and records that
    // no texture is bound.
    GLDevice_UseTexturing(false);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(cache->boundTexture, 0u);
    // ARGB packs alpha into the top byte, so 0x80 becomes an alpha of 128/255 and 0xFF red becomes
    // 1.0.
    GLDevice_SetColorArgb(0x80FF0000);
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_FLOAT_EQ(current[0], 1.0f);
    EXPECT_FLOAT_EQ(current[1], 0.0f);
    EXPECT_NEAR(current[3], 128.0f / 255.0f, 1e-6);
}

TEST_F(GLStateTest, PowerOfTwoProbe) {
    // This Mesa takes any size.
    EXPECT_EQ(GLDevice_NeedsPowerOfTwo(), 0);
    // A forced answer of 1 overrides the probe; -1 hands the decision back to probing.
    GLDevice_ForcePowerOfTwo(1);
    EXPECT_EQ(GLDevice_NeedsPowerOfTwo(), 1);
    GLDevice_ForcePowerOfTwo(-1);
    // A pending error answers 1 for this call only and probes again later.
    GLDevice_ForgetPowerOfTwo();
    glEnable(0x7FFF);
    EXPECT_EQ(GLDevice_NeedsPowerOfTwo(), 1);
    EXPECT_EQ(GLDevice_NeedsPowerOfTwo(), 0);
}

TEST_F(GLStateTest, ProbeLeavesTheBoundTextureAlone) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    GLDevice_BindTexture(GLDevice_StateCache(), tex);
    const uint8_t px[4] = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    GLDevice_ForgetPowerOfTwo();
    // The probe runs while tex is bound. Afterwards tex must still be bound and its S wrap must
    // still read GL_CLAMP_TO_EDGE.
    GLDevice_NeedsPowerOfTwo();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), tex);
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    glDeleteTextures(1, &tex);
}

}  // namespace
