// What the editor's document holds is its application's: charged as the
// text is set or inserted, given back with the element, and a text that
// does not fit, or that the page's deadline stops, changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "sprites/services/sprite_services.h"
#include "text_edit_fixture.h"

namespace {

using texteditest::Describe;
using texteditest::TextEditTest;

std::string Words(size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "words wrap at the edge ";
    return text;
}

// The engine's default charge, as it runs pages, under a ceiling of 4 MB.
class TextEditCharge : public TextEditTest {
protected:
    void SetUp() override {
        AppLedger_ChargeAllocations();
        ceiling_ = AppLedger_Ceiling();
        AppLedger_SetCeiling(uint64_t{4} << 20);
        AppLedger_SetCurrent("textedit-charge");
        app_ = AppLedger_Current();
    }
    void TearDown() override {
        AppLedger_SetCurrent(nullptr);
        AppLedger_SetCeiling(ceiling_);
        Mem_SetChargeHooks(MemChargeHooks{});
    }
    // What the application holds beyond what it held at the start.
    int64_t Held() const {
        return static_cast<int64_t>(AppLedger_Bytes(app_)) - static_cast<int64_t>(base_);
    }
    uint64_t ceiling_ = 0;
    int32_t app_ = 0;
    uint64_t base_ = 0;
};

TEST_F(TextEditCharge, TheDocumentIsChargedAsItGrowsAndGivenBackWithTheElement) {
    AppLedgerScope acting(app_);
    base_ = AppLedger_Bytes(app_);
    auto* edit = Add({{"rect", "0,0,200,100"}});
    const std::string text = Words(256 << 10);
    ASSERT_EQ(edit->SetProperty("text", text.c_str(), 1), 1);
    // Its characters, a wide unit each, and its lines.
    const int64_t set = Held();
    EXPECT_GE(set, static_cast<int64_t>(2 * text.size()));
    edit->m_caretNode = edit->GetRoot()->m_firstChild;
    edit->m_caretNode->m_caretOffset = 0;
    ASSERT_EQ(edit->InsertText(text.c_str()), 1);
    EXPECT_GE(Held() - set, static_cast<int64_t>(2 * text.size()));
    // (Compared whole, never printed: a failure would print a megabyte.)
    EXPECT_TRUE(Text(edit) == text + text);

    // Texts past what is left change nothing, and leave nothing charged.
    const int64_t before = Held();
    const std::string big = Words(size_t{2} << 20);
    EXPECT_EQ(edit->SetProperty("text", big.c_str(), 1), 0);
    EXPECT_EQ(edit->InsertText(big.substr(0, size_t{3} << 19).c_str()), 0);
    EXPECT_TRUE(Text(edit) == text + text);
    EXPECT_EQ(Held(), before);
    EXPECT_EQ(edit->GetRoot()->m_firstChild->m_nextSibling, nullptr);

    // A reading whose nodes do not fit leaves nothing of them, and nothing
    // charged.
    {
        CTNode root(kTNodeRoot, edit);
        ASSERT_EQ(CSpriteTextEdit::ParseInto(edit, &root, "before"), 1);
        std::string rules;
        while (rules.size() < (size_t{1} << 20)) rules += "[hr]";
        const int64_t held = Held();
        EXPECT_EQ(CSpriteTextEdit::ParseInto(edit, &root, rules.c_str()), -1);
        EXPECT_EQ(Describe(&root), "'before'");
        EXPECT_EQ(Held(), held);
    }

    // A short text in its place gives the long one back.
    ASSERT_EQ(edit->SetProperty("text", "[b]short[/b]", 1), 1);
    EXPECT_LT(Held(), set / 8);
    ASSERT_EQ(edit->SetProperty("text", text.c_str(), 1), 1);
    delete edit;
    EXPECT_EQ(Held(), 0);
}

// Reading and laying out a long text look at the page's deadline: a set or
// an insertion while the page's time is spent changes nothing, and a layout
// it stops keeps no lines and is left for the next drawing to do again.
TEST_F(TextEditCharge, ALongTextStopsWhenThePageTimeIsSpent) {
    static bool spentNow;
    const SpriteServices saved = SpriteServices_Get();
    SpriteServices services = saved;
    services.workSpent = [](size_t) { return spentNow; };
    SpriteServices_Set(&services);
    spentNow = false;
    auto* edit = Add({{"rect", "0,0,200,100"}, {"text", "kept"}});
    const std::string text = Words(64 << 10);

    spentNow = true;
    EXPECT_EQ(edit->SetProperty("text", text.c_str(), 1), 0);
    EXPECT_EQ(edit->InsertText(text.c_str()), 0);
    EXPECT_TRUE(Text(edit) == "kept");

    // What a stopped reading made goes: the parent keeps what it had.
    CTNode root(kTNodeRoot, edit);
    ASSERT_EQ(CSpriteTextEdit::ParseInto(edit, &root, "before"), 1);
    std::string tags;
    while (tags.size() < (size_t{64} << 10)) tags += "[b]x[/b][url=a]y[/url]";
    EXPECT_EQ(CSpriteTextEdit::ParseInto(edit, &root, tags.c_str()), -1);
    EXPECT_EQ(Describe(&root), "'before'");

    spentNow = false;
    ASSERT_EQ(edit->SetProperty("text", text.c_str(), 1), 1);
    const auto* node = static_cast<const CTTNode*>(edit->GetRoot()->m_firstChild);
    const int64_t lines = node->GetLineCount();
    EXPECT_GT(lines, 100);
    EXPECT_FALSE(edit->m_layoutPending);
    spentNow = true;
    edit->Relayout();
    EXPECT_EQ(node->GetLineCount(), 0);
    EXPECT_TRUE(edit->m_layoutPending);
    spentNow = false;
    edit->Relayout();
    EXPECT_EQ(node->GetLineCount(), lines);
    EXPECT_FALSE(edit->m_layoutPending);
    SpriteServices_Set(&saved);
}

}  // namespace
