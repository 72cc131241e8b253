// The "mediaplayer" component over a stand-in movie player: what each method
// asks of the player, the fixed answers, the status codes, and the addresses
// "Open" hands on (streams as they are, virtual paths resolved inside the
// application root, anything else refused).
#include "components/media_player/media_player.h"

#include <string>
#include <vector>

#include "components/component_fixture.h"
#include "platform/port/objc_bridge.h"
#include "support/vfs_root.h"

namespace {

// One line per player call, in call order.
std::vector<std::string> g_calls;
// The value the player's status stub returns, set for each case by the status test.
int g_status = 0;

// The player stubs record calls. The time stubs return fractions, one of them negative, to show
// how the component turns them into integers.
class MediaPlayerTest : public componenttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        g_calls.clear();
        g_status = 0;
        ObjCBridge bridge = ObjC();
        bridge.player_create = [](int64_t x, int64_t y, int64_t w, int64_t h) {
            g_calls.push_back("create " + std::to_string(x) + " " + std::to_string(y) + " " +
                              std::to_string(w) + " " + std::to_string(h));
        };
        bridge.player_move = [](int64_t x, int64_t y, int64_t w, int64_t h) {
            g_calls.push_back("move " + std::to_string(x) + " " + std::to_string(y) + " " +
                              std::to_string(w) + " " + std::to_string(h));
        };
        bridge.openVideoPlayer = [](const char* a) { g_calls.push_back("open " + std::string(a)); };
        bridge.player_release = [] { g_calls.push_back("release"); };
        bridge.player_play = [] { g_calls.push_back("play"); };
        bridge.player_pause = [] { g_calls.push_back("pause"); };
        bridge.player_stop = [] { g_calls.push_back("stop"); };
        bridge.player_seek = [](int32_t s) { g_calls.push_back("seek " + std::to_string(s)); };
        bridge.player_fullscreen = [](int f) {
            g_calls.push_back("fullscreen " + std::to_string(f));
        };
        // The script sees 2 for 2.9 and -3 for -3.7, so times are truncated toward zero rather
        // than floored.
        bridge.player_getCurTime = [] { return 2.9; };
        bridge.player_getTotalTime = [] { return -3.7; };
        bridge.player_getStatus = [] { return g_status; };
        ObjC_Install(bridge);
        ASSERT_EQ(RegisterMediaPlayerComponent(), 1);
    }

    // The application root, made before the stand-in player is installed.
    testsupport::VfsRoot root_;
};

}  // namespace

// Volume, buffer, rotate, show, snap, info, the drawing methods and resize answer fixed values
// without calling the player. DrawPicture and GetRawPicture also hand back their extra outputs as
// 0 and nil.
TEST_F(MediaPlayerTest, MethodsDriveThePlayerAndFixedOnesAnswerTheirValues) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        mp = pluginCreate("mediaplayer")
        check{
          {"create", function() return pluginInvoke(mp, "Create", 1, 2, 3, 4) end, {1}},
          {"move", function() return pluginInvoke(mp, "MoveWindow", 5, 6, 7, 8) end, {1}},
          {"play", function() return pluginInvoke(mp, "Play") end, {1}},
          {"seek", function() return pluginInvoke(mp, "Seek", 2) end, {1}},
          {"pause", function() return pluginInvoke(mp, "Pause", 1) end, {1}},
          {"stop", function() return pluginInvoke(mp, "Stop") end, {1}},
          {"full screen", function() return pluginInvoke(mp, "FullScreen", 0x100000001) end, {1}},
          {"full screen without a flag", function() return pluginInvoke(mp, "FullScreen") end, {1}},
          {"time", function() return pluginInvoke(mp, "GetCurTime") end, {2}},
          {"total", function() return pluginInvoke(mp, "GetTotalTime") end, {-3}},
          {"volume", function() return pluginInvoke(mp, "GetVolume") end, {0}},
          {"set volume", function() return pluginInvoke(mp, "SetVolume", 5) end, {1}},
          {"buffer", function() return pluginInvoke(mp, "GetBufferPercent") end, {0}},
          {"rotate", function() return pluginInvoke(mp, "SetAutoRotateScreen", 1) end, {1}},
          {"show", function() return pluginInvoke(mp, "Show", 1) end, {1}},
          {"snap", function() return pluginInvoke(mp, "Snap", "a.png") end, {1}},
          {"info", function() return pluginInvoke(mp, "GetPlayerInfo", "") end, {4, "*.3gp|*.mp4|*.mp3"}},
          {"draw", function() return pluginInvoke(mp, "DrawPicture", "abcd", 9, 9, 9, 9) end, {0, nil, 0, 0, 0, 0, n = 6}},
          {"update", function() return pluginInvoke(mp, "UpdateSurface") end, {1}},
          {"state2", function() return pluginInvoke(mp, "GetPlayerState2", 1) end, {0}},
          {"begin", function() return pluginInvoke(mp, "BeginShow") end, {0}},
          {"raw", function() return pluginInvoke(mp, "GetRawPicture", "ab") end, {0, nil, n = 2}},
          {"end", function() return pluginInvoke(mp, "EndShow") end, {0}},
          {"airplay", function() return pluginInvoke(mp, "ShowAirplay") end, {0}},
          {"resize", function() return pluginInvoke(mp, "SetResizeFormat", 1) end, {1}},
          {"release", function() return pluginInvoke(mp, "Release") end, {1}},
        }
    )"),
              "");
    // Nine calls reach the player. FullScreen with 0x100000001 arrives as 1 and FullScreen with no
    // flag as 0.
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"create 1 2 3 4", "move 5 6 7 8", "play", "seek 2", "pause",
                                        "stop", "fullscreen 1", "fullscreen 0", "release"}));
}

// g_status runs from -1 to 9 and the result is looked up in codes. For example, status 3 answers
// 8, and -1 answers 0 because it lies outside the table.
TEST_F(MediaPlayerTest, StatusCodesOfEveryStateIndex) {
    CToy* mp = Create(u"mediaplayer");
    const int64_t codes[] = {0, 4, 5, 8, 3, 3, 0, 7, 0, 0};
    for (int index = -1; index <= 9; ++index) {
        g_status = index;
        _tagVARIANT out;
        // The out argument is preset to 99 so that the component's write of 0 is visible.
        Variant_SetLong(&out, 99);
        std::vector<_tagVARIANT> args{out};
        int64_t id = -1;
        // The method is called directly through GetIDsOfNames and Invoke, so the written-back
        // argument can be read from args.
        ASSERT_EQ(Component_GetIDsOfNames(mp, u"GetStatus", 1, &id), 1);
        _tagDISPPARAMS params{1, args.data()};
        _tagVARIANT result;
        // The result is cleared before the call so that the checked value can only come from
        // Invoke.
        Variant_Clear(&result);
        ASSERT_EQ(Component_Invoke(mp, id, &params, &result), 1);
        EXPECT_EQ(result.llVal, index < 0 ? 0 : codes[index]) << index;
        EXPECT_EQ(args[0].llVal, 0) << index;  // the high half
    }
}

TEST_F(MediaPlayerTest, OpenHandsOnStreamsAndFilesInsideTheRootOnly) {
    CToy* mp = Create(u"mediaplayer");
    using componenttest::Long;
    using componenttest::Wide;
    // Resolved files must lie under this root, and their expected addresses are built from it.
    const std::string base = root_.path();
    const struct {
        const char16_t* address;
        std::string opened;  // empty: nothing opened
    } cases[] = {
        {u"http://a.test/x\\y.mp4", "open http://a.test/x\\y.mp4"},
        {u"https://a.test/m.mp4", "open https://a.test/m.mp4"},
        {u"movies\\a.mp4", "open " + base + "/movies/a.mp4"},
        {u"movies/a.mp4", "open " + base + "/movies/a.mp4"},
        {u"..\\..\\etc\\passwd", ""},
        {u"rtsp://a.test/m", ""},
        {u"file:///etc/passwd", ""},
        {u"", ""},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        _tagVARIANT result;
        ASSERT_EQ(Call(mp, u"Open", {Wide(c.address), Long(0), Long(0), Long(0)}, &result), 1);
        // Open answers 1 whether or not anything was opened, so only g_calls shows the outcome.
        EXPECT_EQ(result.llVal, 1);
        EXPECT_EQ(g_calls, c.opened.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{c.opened})
            << testsupport::Narrow(c.address);
    }
    // An address too long for the player's buffer opens nothing.
    std::u16string longAddress = u"http://a.test/";
    // The address has 14 prefix characters plus kMediaPlayerAddressBytes more, so it cannot fit
    // within kMediaPlayerAddressBytes.
    longAddress.append(static_cast<size_t>(kMediaPlayerAddressBytes), u'x');
    g_calls.clear();
    _tagVARIANT result;
    ASSERT_EQ(Call(mp, u"Open", {Wide(longAddress.c_str())}, &result), 1);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MediaPlayerTest, TooFewArgumentsDoNothing) {
    using componenttest::Bytes;
    using componenttest::Long;
    using componenttest::Wide;
    // Each entry names a method with arguments. The empty g_calls afterwards shows that none of
    // them reached the player.
    ExpectTooFewArgumentsDoNothing(
        Create(u"mediaplayer"),
        {{u"Create", {Long(0), Long(0), Long(1), Long(1)}},
         {u"MoveWindow", {Long(0), Long(0), Long(1), Long(1)}},
         {u"Open", {Wide(u"a.mp4")}},
         {u"Seek", {Long(1)}},
         {u"Snap", {Wide(u"a.png")}},
         {u"Show", {Long(1)}},
         {u"DrawPicture", {Bytes("ab"), Long(0), Long(0), Long(0), Long(0)}},
         {u"GetPlayerState2", {Long(1)}},
         {u"GetRawPicture", {Bytes("ab")}}});
    EXPECT_TRUE(g_calls.empty());
}
