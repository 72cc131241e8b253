// What the list and chart functions leave on screen, drawn on the software
// device and compared with small references: a list view filled by
// SpriteListView_LoadListItem (a bordered template, the callback adding a coloured bar of growing
// width) and a chart after SpriteChart1_AddData.
#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "script_api/page_fixture.h"
#include "support/image_compare.h"

namespace {

using librarytest::PageTest;

// The canvas size, matching the 64 by 96 rectangles of the list view and the chart.
constexpr int kW = 64;
constexpr int kH = 96;

class ContainerDrawingTest : public PageTest {
protected:
    void SetUp() override {
        // The script's Tint callback gives row i a bar 40 + 4 * i pixels wide, cycling through the
        // three colours by i % 3 + 1.
        WritePage("home", R"(
  <listview name='lv' rect='0,0,64,96'/>
  <node name='row'><node rect='0,0,64,20' border='true'/></node>
  <chart1 name='chart' rect='0,0,64,96' style='line' color='#1080E0' fill-alpha='96' cell-bar='12,0'/>
)",
                  R"(
colors = {"#D04040", "#40B040", "#4060D0"}
function Tint(lv, item, i)
  local fill = CreateSprite("canvas", item)
  SetSpriteRect(fill, 4, 4, 40 + 4 * i, 12)
  SetSpriteProperty(fill, "bg-color", colors[i % 3 + 1])
  SetSpriteRect(item, 0, 0, 64, 20)
end
)");
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
        ASSERT_NE(home_, nullptr);
        // Uses the software device so the pixels can be read straight from device memory.
        canvas_ = std::make_unique<CCanvas>(world_.engine());
        ASSERT_EQ(canvas_->Create(kW, kH, kDeviceModeSoftware), 1);
    }

    // The element alone over a dark background.
    std::vector<uint8_t> DrawAlone(const char* name) {
        CBaseSprite* e = home_->FindChildByName(name, nullptr, 1);
        EXPECT_NE(e, nullptr);
        // Full alpha, no clip and an opaque dark fill keep earlier draws from showing through.
        canvas_->m_alpha = 255;
        canvas_->ResetClip();
        canvas_->FillRect(0, 0, kW, kH, 0xFF202020);
        if (e) CBaseSprite::DrawThroughProtocol(e, canvas_.get());
        const GfxDevice* d = canvas_->GetDevice();
        // Four bytes per pixel, so 64 * 96 * 4 = 24576 bytes are copied.
        return std::vector<uint8_t>(d->pixels, d->pixels + kW * kH * 4);
    }

    CBaseSprite* home_ = nullptr;
    std::unique_ptr<CCanvas> canvas_;
};

TEST_F(ContainerDrawingTest, ListViewLoadedFromATemplate) {
    ASSERT_EQ(Run(home_, R"(
        local lv = FindChildSprite(GetCurScene(), "lv")
        SpriteListView_LoadListItem(lv, FindChildSprite(GetCurScene(), "row"), 6, "Tint")
        expect("rows", SpriteListView_GetListItemCount(lv), 6)
        expect("shown", {SpriteListView_GetEyeableItem(lv)}, {0, 4})
    )"),
              "");
    std::vector<uint8_t> pixels = DrawAlone("lv");
    // The row stride passed is kW * 4, the width in bytes of one row.
    EXPECT_TRUE(testsupport::MatchesReference("script_api/list_view_loaded.png", pixels.data(), kW,
                                              kH, kW * 4, 0));
}

TEST_F(ContainerDrawingTest, ChartAfterAddData) {
    ASSERT_EQ(Run(home_, R"(
        local chart = FindChildSprite(GetCurScene(), "chart")
        for _, v in ipairs{2, 5, 3} do SpriteChart1_AddData(chart, 0, v) end
        SpriteChart1_AddData(chart, 0, nil)
        SpriteChart1_AddData(chart, 0, 4)
        SpriteChart1_Adjust(chart)
    )"),
              "");
    std::vector<uint8_t> pixels = DrawAlone("chart");
    EXPECT_TRUE(testsupport::MatchesReference("script_api/chart_added.png", pixels.data(), kW, kH,
                                              kW * 4, 0));
}

}  // namespace
