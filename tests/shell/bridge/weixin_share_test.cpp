// The messaging-app share on the desktop: the request is built as the phone
// builds it (media with a thumbnail, or text; chat or timeline) and goes
// nowhere.
#include "shell/bridge/weixin_share.h"

#include <gtest/gtest.h>

#include "shell/bridge/objc_device.h"
#include "support/temp_root.h"

TEST(WeixinShare, BuildsTheRequestTheShareWouldSend) {
    testsupport::TempRoot root;
    root.write("thumb.png", "png");
    const std::string thumb = root.file("thumb.png");
    const std::string missing = root.file("none.png");
    const struct {
        const char* image;
        int timeline;
        bool media;
        std::string thumbnail;
        int scene;
    } cases[] = {
        {thumb.c_str(), 1, true, thumb, 1},
        {missing.c_str(), 0, true, "icon_60@2x.png", 0},      // the bundled icon instead
        {root.path().c_str(), 0, true, "icon_60@2x.png", 0},  // a folder is no picture
        {"", 1, false, "", 1},
        {nullptr, 7, false, "", 0},  // only 1 selects the timeline
    };
    for (const auto& c : cases) {
        objC_AppManager_Share("http://a.example/p", "Title", c.image, "Body", c.timeline);
        const WeixinShare* share = WeixinShare_Last();
        ASSERT_NE(share, nullptr);
        const WeixinShare::Request& r = share->lastRequest();
        SCOPED_TRACE(c.image ? c.image : "(none)");
        EXPECT_EQ(r.media, c.media);
        EXPECT_EQ(r.thumbnail, c.thumbnail);
        EXPECT_EQ(r.scene, c.scene);
        if (c.media) {
            EXPECT_EQ(r.url, "http://a.example/p");
            EXPECT_EQ(r.title, "Title");
            EXPECT_EQ(r.description, "Body");
            EXPECT_EQ(r.text, "");
        } else {
            EXPECT_EQ(r.text, "Body");
            EXPECT_EQ(r.url, "");
        }
    }
    WeixinShare direct;
    EXPECT_FALSE(direct.shareContent(nullptr, nullptr, nullptr, nullptr, 0));  // no share client
}
