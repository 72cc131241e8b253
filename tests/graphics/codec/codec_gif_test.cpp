#include "graphics/codec/codec_gif.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "support/codec_caller.h"
#include "support/image_fixtures.h"
#include "support/vfs_root.h"

namespace {

struct BitmapDeleter {
    void operator()(Bitmap* b) const { Bitmap_Destroy(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

using testsupport::EncodeGif;
using Frame = testsupport::GifFrame;
using Gif = testsupport::GifSpec;
Frame Whole(int width, std::vector<uint8_t> pixels) {
    return testsupport::GifWhole(width, std::move(pixels));
}

// Pixels of a bitmap as colour letters: k black, r red, g green, b blue,
// . transparent, ? anything else.
std::string Letters(const Bitmap* b) {
    std::string out;
    for (int64_t y = 0; y < b->height; ++y) {
        if (y) out += '/';
        for (int64_t x = 0; x < b->width; ++x) {
            const uint8_t* p = b->pixels + y * Bitmap_Stride(b) + x * 4;
            char c = '?';
            if (p[3] == 0 && p[0] == 0 && p[1] == 0 && p[2] == 0) c = '.';
            else if (p[3] != 255) c = '?';
            else if (p[0] == 0 && p[1] == 0 && p[2] == 0) c = 'k';
            else if (p[0] == 255 && p[1] == 0 && p[2] == 0) c = 'r';
            else if (p[0] == 0 && p[1] == 255 && p[2] == 0) c = 'g';
            else if (p[0] == 0 && p[1] == 0 && p[2] == 255) c = 'b';
            out += c;
        }
    }
    return out;
}

class GifTest : public ::testing::Test {
protected:
    // Writes the bytes as ORBITA:\<name> and opens them.
    bool Open(const std::string& bytes, const std::string& name = "t.gif") {
        Close();
        root_.write(name, bytes);
        path_ = u"ORBITA:\\" + testsupport::Wide(name);
        record_ = static_cast<GifImage*>(Mem_Calloc(1, sizeof(GifImage)));
        return GifImage_Open(record_, path_.c_str()) == 1;
    }
    // The next frame as letters, its delay in info; "" when none came.
    std::string Next(int64_t* info = nullptr) {
        Bitmap* raw = nullptr;
        int64_t frameInfo = -5;
        int ok = GifImage_NextFrame(record_, &raw, &frameInfo);
        BitmapPtr bitmap(raw);
        if (info) *info = frameInfo;
        if (!ok) {
            EXPECT_EQ(raw, nullptr);
            return "";
        }
        last_alpha_ = bitmap->hasAlpha;
        return Letters(bitmap.get());
    }
    void Close() {
        if (record_) GifImage_Close(record_);
        record_ = static_cast<GifImage*>(Mem_Free(record_));
    }
    void TearDown() override { Close(); }
    testsupport::VfsRoot root_;
    std::u16string path_;
    GifImage* record_ = nullptr;
    int last_alpha_ = -1;
};

TEST_F(GifTest, AnimationTimingAndLooping) {
    Gif gif;
    gif.frames.push_back(Whole(4, {1, 1, 1, 1}));  // delay 0
    Frame second = Whole(4, {2, 2, 2, 2});
    second.control = false;
    gif.frames.push_back(second);
    Frame third = Whole(4, {3, 3, 3, 3});
    third.delay = 25;
    gif.frames.push_back(third);
    ASSERT_TRUE(Open(EncodeGif(gif)));

    int64_t info = 0;
    EXPECT_EQ(Next(&info), "rrrr");
    EXPECT_EQ(info, 60);
    EXPECT_EQ(Next(&info), "gggg");
    EXPECT_EQ(info, 100);
    EXPECT_EQ(Next(&info), "bbbb");
    EXPECT_EQ(info, 250);
    EXPECT_EQ(Next(&info), "rrrr");  // back to the first frame, with its delay
    EXPECT_EQ(info, 60);
    EXPECT_EQ(Next(&info), "gggg");
}

TEST_F(GifTest, StillImageGivesOneFrame) {
    Gif gif;
    Frame only = Whole(4, {1, 2, 3, 0});
    only.control = false;
    gif.frames.push_back(only);
    ASSERT_TRUE(Open(EncodeGif(gif)));
    int64_t info = 0;
    EXPECT_EQ(Next(&info), "rgbk");
    EXPECT_EQ(info, 100);
    EXPECT_EQ(Next(&info), "");
    EXPECT_EQ(info, 0);
    EXPECT_EQ(Next(&info), "");  // exhausted for good
}

TEST_F(GifTest, DisposalToBackgroundAndToPrevious) {
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        std::vector<std::string> expected;
    };
    Frame partial = Whole(2, {3, 3});  // blue over the middle two pixels
    partial.left = 1;
    Frame dot = Whole(1, {2});  // green at the right end
    dot.left = 3;

    Frame redBackground = Whole(4, {1, 1, 1, 1});
    Frame blueGone = partial;
    blueGone.disposal = 2;
    Frame blueUndone = partial;
    blueUndone.disposal = 3;
    Frame blueKept = partial;
    blueKept.disposal = 1;

    std::vector<Case> cases = {
        {"background", {redBackground, blueGone, dot}, {"rrrr", "rbbr", "rkkg"}},
        {"previous", {redBackground, blueUndone, dot}, {"rrrr", "rbbr", "rrrg"}},
        {"keep", {redBackground, blueKept, dot}, {"rrrr", "rbbr", "rbbg"}},
    };
    for (const Case& c : cases) {
        Gif gif;
        gif.frames = c.frames;
        ASSERT_TRUE(Open(EncodeGif(gif)));
        for (const std::string& frame : c.expected) EXPECT_EQ(Next(), frame) << c.name;
    }
}

TEST_F(GifTest, TransparencyAndInterlace) {
    Gif gif;
    gif.width = 1;
    gif.height = 8;
    gif.background = 2;  // skipped pixels keep the background, which is transparent
    Frame tall = Whole(1, {0, 1, 2, 3, 0, 1, 2, 3});
    tall.interlace = true;
    tall.transparent = 2;
    tall.delay = 5;
    gif.frames.push_back(tall);
    Frame opaque = Whole(1, {1, 1, 1, 1, 1, 1, 1, 1});
    gif.frames.push_back(opaque);
    ASSERT_TRUE(Open(EncodeGif(gif)));
    EXPECT_EQ(Next(), "k/r/./b/k/r/./b");
    EXPECT_EQ(last_alpha_, 1);
    EXPECT_EQ(Next(), "r/r/r/r/r/r/r/r");
    EXPECT_EQ(last_alpha_, 0);
}

TEST_F(GifTest, IndexesPastTheColourTableReadTheFirstEntry) {
    // A 2 x 1 screen with a two-colour table (black, white) whose one image
    // holds the indexes 3 and 1; written by hand, since encoders refuse it.
    const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen, 2-entry table
        0, 0, 0, 255, 255, 255,                               // black, white
        ',', 0, 0, 0, 0, 2, 0, 1, 0, 0,                       // image 2 x 1
        2, 2, 0x5C, 0x0A, 0,                                  // codes: clear 3 1 end
        ';'};
    ASSERT_TRUE(Open(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes)));
    Bitmap* raw = nullptr;
    int64_t info = 0;
    ASSERT_EQ(GifImage_NextFrame(record_, &raw, &info), 1);
    BitmapPtr bitmap(raw);
    const uint8_t expected[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    EXPECT_EQ(Mem_Compare(bitmap->pixels, expected, 8), 0);
}

TEST_F(GifTest, HostileSizesAreRefusedAndFramesOffTheScreenPassedOver) {
    Gif huge;
    huge.width = 65535;
    huge.height = 65535;
    huge.frames.push_back(Whole(1, {1}));
    EXPECT_FALSE(Open(EncodeGif(huge)));  // bounded, never allocated

    // The frame that does not fit answers 0; reading goes on after it, and
    // the animation comes round to its first frame again.
    Gif outside;
    Frame wide = Whole(2, {1, 1});
    wide.left = 3;  // 3 + 2 > 4
    outside.frames.push_back(Whole(4, {1, 1, 1, 1}));
    outside.frames.push_back(wide);
    outside.frames.push_back(Whole(4, {3, 3, 3, 3}));
    ASSERT_TRUE(Open(EncodeGif(outside)));
    EXPECT_EQ(Next(), "rrrr");
    EXPECT_EQ(Next(), "");
    EXPECT_EQ(Next(), "bbbb");
    EXPECT_EQ(Next(), "rrrr");

    EXPECT_FALSE(Open("GIF89a"));
}

TEST_F(GifTest, AFrameDamagedMidwayAnswersNothingAndReadingGoesOn) {
    // Three 4 x 1 frames on a 4 x 2 screen; the second one's descriptor
    // claims two rows while its data holds one, so its second row fails.
    Gif three;
    three.height = 2;
    three.frames = {Whole(4, {1, 1, 1, 1}), Whole(4, {2, 2, 2, 2}), Whole(4, {3, 3, 3, 3})};
    for (Frame& f : three.frames) f.control = false;
    std::string bytes = EncodeGif(three);
    const std::string descriptor("\x2C\0\0\0\0\x04\0\x01\0", 9);
    size_t second = bytes.find(descriptor, bytes.find(descriptor) + 1);
    ASSERT_NE(second, std::string::npos);
    bytes[second + 7] = 2;
    ASSERT_TRUE(Open(bytes));
    EXPECT_EQ(Next(), "rrrr/kkkk");
    EXPECT_EQ(Next(), "");  // the second row is missing
    // The decoder stopped inside the frame's data: what is left of it (the
    // end of its blocks) reads as no record, then the third frame comes,
    // drawn on the first, and the animation goes round again.
    std::vector<std::string> rest;
    for (int i = 0; i < 4; ++i) rest.push_back(Next());
    EXPECT_EQ(rest, (std::vector<std::string>{"", "bbbb/kkkk", "rrrr/kkkk", ""}));
    EXPECT_NE(record_->decoder, nullptr);

    // Cut inside the second frame's data: nothing more comes, and each call
    // answers at once.
    ASSERT_TRUE(Open(EncodeGif(three).substr(0, second + 12)));
    EXPECT_EQ(Next(), "rrrr/kkkk");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Next(), "") << i;
}

TEST_F(GifTest, TheBitmapIsTheLogicalScreen) {
    // One 20 x 20 frame in the middle of a 100 x 100 screen: the picture is
    // the screen, the frame at its place and the background around it.
    Gif gif;
    gif.width = 100;
    gif.height = 100;
    Frame middle = Whole(20, std::vector<uint8_t>(400, 2));
    middle.left = 40;
    middle.top = 40;
    gif.frames.push_back(middle);
    ASSERT_TRUE(Open(EncodeGif(gif)));
    Bitmap* raw = nullptr;
    int64_t info = 0;
    ASSERT_EQ(GifImage_NextFrame(record_, &raw, &info), 1);
    BitmapPtr bitmap(raw);
    EXPECT_EQ(bitmap->width, 100);
    EXPECT_EQ(bitmap->height, 100);
    auto green = [&](int64_t x, int64_t y) {
        const uint8_t* p = bitmap->pixels + y * Bitmap_Stride(bitmap.get()) + x * 4;
        return p[0] == 0 && p[1] == 255 && p[2] == 0 && p[3] == 255;
    };
    const struct {
        int x, y;
        bool frame;
    } points[] = {{40, 40, true}, {59, 59, true}, {50, 50, true}, {39, 40, false},
                  {60, 59, false}, {0, 0, false}, {99, 99, false}};
    for (const auto& p : points) EXPECT_EQ(green(p.x, p.y), p.frame) << p.x << "," << p.y;
}

TEST_F(GifTest, FramesKeepTheirOwnDelaysWhateverTheScreenSize) {
    struct Case {
        const char* name;
        int width, height, delay;
        int64_t frameInfo;
    } cases[] = {
        {"small and quick", 4, 1, 0, 60},
        {"2 M pixels and quick", 2048, 1024, 0, 60},
        {"2 M pixels with a delay of its own", 2048, 1024, 50, 500},
    };
    for (const Case& c : cases) {
        Gif gif;
        gif.width = c.width;
        gif.height = c.height;
        for (uint8_t colour : {1, 2}) {
            Frame frame = Whole(c.width, std::vector<uint8_t>(size_t(c.width) * c.height, colour));
            frame.delay = c.delay;
            gif.frames.push_back(frame);
        }
        ASSERT_TRUE(Open(EncodeGif(gif))) << c.name;
        for (int i = 0; i < 3; ++i) {
            int64_t info = 0;
            Bitmap* raw = nullptr;
            ASSERT_EQ(GifImage_NextFrame(record_, &raw, &info), 1) << c.name;
            BitmapPtr hold(raw);
            EXPECT_EQ(info, c.frameInfo) << c.name << " frame " << i;
        }
    }
}

TEST_F(GifTest, TheComponentAnswersItsMethods) {
    ASSERT_EQ(Component_Init(), 1);
    ASSERT_EQ(RegisterGifPlugin(), 1);
    testsupport::CodecCaller codec(u"GifPlugin");
    ASSERT_NE(codec.instance(), nullptr);
    ComponentInfo info{};
    Component_GetInfoByName(u"GifPlugin", &info);
    EXPECT_EQ(std::u16string(info.desc), u"GifPlugin");
    EXPECT_EQ(std::u16string(info.version), u"1.0.0");
    EXPECT_EQ(info.isStatic, 1);
    const WChar* names = u"types_of_support\0open_image\0make_pixmap\0close_image";
    int64_t ids[4] = {-1, -1, -1, -1};
    ASSERT_EQ(Component_GetIDsOfNames(codec.instance(), names, 4, ids), 1);
    EXPECT_EQ(ids[3], 3);

    Gif gif;
    gif.frames.push_back(Whole(4, {1, 0, 0, 1}));
    root_.write("image.png", EncodeGif(gif));  // the name does not matter
    root_.write("not.gif", "GIF7 is not a GIF");
    EXPECT_EQ(codec.CallWithPath(u"types_of_support", u"ORBITA:\\not.gif").llVal, 0);
    _tagVARIANT answer = codec.CallWithPath(u"types_of_support", u"ORBITA:\\image.png");
    EXPECT_EQ(answer.type, kVarLong);
    EXPECT_EQ(answer.llVal, 1);
    answer = codec.CallWithPath(u"open_image", u"ORBITA:\\image.png");
    ASSERT_EQ(answer.type, kVarObject);
    void* image = answer.byref;
    ASSERT_NE(image, nullptr);

    Bitmap* frame = nullptr;
    int64_t frameInfo = 0;
    EXPECT_EQ(codec.MakePixmap(image, &frame, &frameInfo).llVal, 1);
    BitmapPtr hold(frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Letters(frame), "rkkr");
    EXPECT_EQ(frameInfo, 60);
    EXPECT_EQ(codec.CallWithObject(u"close_image", image).llVal, 1);
    Component_Shutdown();
}

}  // namespace
