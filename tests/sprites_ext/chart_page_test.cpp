// A page of markup with both charts, built by the page loader: their
// attributes arrive, and the page's Lua handlers hear the line chart's
// indicator (index, value, label) and the scrolling bar chart's position
// moves and clicks through the engine's own script table.
#include <gtest/gtest.h>

#include <memory>

#include "engine/page/page_loader.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "sprites/base/base_sprite.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"
#include "sprites_ext/element_classes.h"
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"
#include "support/page_world.h"

namespace {

using testsupport::PageWorld;

TEST(ChartPage, HandlersHearTheIndicatorPositionsAndClicks) {
    ASSERT_EQ(ElementClasses_Register(), 1);
    PageWorld world(300, 480);
    world.write("app/page.xml", R"(<root>
<header><![CDATA[
  touched = ''
  moves = ''
  clicks = ''
  function Touch(chart, index, value, label)
    touched = touched .. index .. '=' .. value .. ':' .. label .. ';'
    return 1
  end
  function Moved(chart, index, kind) moves = moves .. index .. '/' .. kind .. ';' end
  function Click(chart, index) clicks = clicks .. index .. ';' end
]]></header>
<body>
  <chart1 name="line" rect="0,0,300,200" style="line" indicator="ind.png"
          chart-data="{1:a;2.5:b;4:c}" cell-bar="40,0" OnChar1Touch="Touch"/>
  <chart1b name="bars" rect="0,220,300,100" mode-clip="true" chart-data="{10;20;30;40}"
           cell-bar="30,20" img-indicator-top="top.png" indicator-bar="4,4" touch-area="10"
           OnChart1bTouch="Moved" OnChart1bClick="Click"/>
</body>
</root>)");
    testsupport::OwnedPage page;
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\app\\page.xml", nullptr, nullptr, nullptr), 1);
    CBaseSprite* root = page.root;
    ASSERT_NE(root, nullptr);
    CBaseSprite* line = root->FindChildByName("line", nullptr, 1);
    CBaseSprite* bars = root->FindChildByName("bars", nullptr, 1);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(bars, nullptr);
    ASSERT_TRUE(line->IsKindOf("CSpriteChart1"));
    ASSERT_TRUE(bars->IsKindOf("CSpriteChart1b"));
    auto* chart = static_cast<CSpriteChart1*>(line);
    auto* barChart = static_cast<CSpriteChart1b*>(bars);
    EXPECT_EQ(chart->m_style, kChartStyleLine);
    EXPECT_EQ(chart->m_values.GetSize(), 3);
    EXPECT_EQ(barChart->GetDataCount(), 4);
    EXPECT_TRUE(barChart->IsClip());

    // One drawing places the indicator at the newest value.
    auto canvas = std::make_unique<CCanvas>(world.engine());
    ASSERT_EQ(canvas->Create(300, 480, kDeviceModeSoftware), 1);
    CBaseSprite::DrawThroughProtocol(root, canvas.get());
    const int64_t left = chart->m_leftMargin;
    ASSERT_EQ(chart->m_indicatorPos[0], left + 80);

    root->OnMouseDown(left + 80, 100);
    root->OnMouseMove(left + 5, 100);
    root->OnMouseMove(left + 42, 100);
    root->OnMouseUp(left + 42, 100);
    EXPECT_EQ(PageWorld::Global(root, "touched"), "0=1:a;1=2.5:b;");

    // The bar chart's position starts at the first bar (centre 15).
    root->OnMouseDown(15, 260);
    root->OnMouseMove(75, 260);
    root->OnMouseUp(75, 260);
    EXPECT_EQ(PageWorld::Global(root, "moves"), "2/0;");
    EXPECT_EQ(PageWorld::Global(root, "clicks"), "2;");
    EXPECT_EQ(barChart->m_curPos, 2);
}

}  // namespace
