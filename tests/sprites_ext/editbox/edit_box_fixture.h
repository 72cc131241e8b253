#pragma once
// Edit box tests: a page as the special element tests have it, with the
// shell's bridge and its root view controller (the text-input overlay)
// answering the box's requests, and an emoticon table in the engine.
#include <string>

#include "graphics/face/face_image_pool.h"
#include "graphics/face/face_tags.h"
#include "platform/base/mem.h"
#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "shell/bridge/objc_font.h"
#include "shell/bridge/shell_bridge.h"
#include "shell/start/main_thread_queue.h"
#include "sprites_ext/editbox/sprite_edit_box.h"
#include "sprites_ext/special_fixture.h"
#include "support/shell_home.h"

namespace edittest {

// The face tag of a face name.
inline std::u16string Tag(const std::u16string& name) {
    return std::u16string(kFaceTagPrefix) + name + kFaceTagSuffix;
}

// Made before the page, so the page's test fonts and image services sit on
// top of the shell's bridge and are taken back before it.
struct ShellHolder {
    testsupport::ShellHome home;
};

class EditBoxFixture : private ShellHolder, public specialtest::SpecialFixture {
protected:
    void SetUp() override {
        SpecialFixture::SetUp();
        // The page replaced the bridge: the shell's comes back over it, with
        // the page's files and test fonts kept.
        const ObjCBridge pageTable = ObjC();
        Shell_InstallBridge();
        ObjCBridge table = ObjC();
        table.GetDocumentPath = pageTable.GetDocumentPath;
        ObjCFont_FillBridge(table);
        ObjC_Install(table);
        Vfs_ResetDriveCache();
        const char conf[] = "0x26,0x3a,0x0,0x0;sun\n";
        faces.LoadText(conf, sizeof conf - 1);
        page.env.state.m_faceImages = &faces;
    }
    void TearDown() override {
        // Boxes go before the table and the overlay they use.
        while (CBaseSprite* child = page.root()->m_firstChild) {
            page.root()->RemoveChild(child);
            delete child;
        }
        MainQueue_Drain();
        page.env.state.m_faceImages = nullptr;
        SpecialFixture::TearDown();
    }
    CSpriteEditBox* Make(const testsupport::ElementAttributes& attributes) {
        return static_cast<CSpriteEditBox*>(Add(CSpriteEditBox::Create, attributes));
    }
    static std::u16string Text(const CSpriteEditBox* box) { return std::u16string(box->m_text); }
    // The OnTextChanged calls so far, as their lengths.
    std::vector<int64_t> Changes() const {
        std::vector<int64_t> lengths;
        for (const testsupport::ScriptCall& call : page.script.calls)
            if (call.function == "Changed" && call.values.size() >= 1)
                lengths.push_back(call.values[0]);
        return lengths;
    }
    LauncherViewController& overlay() { return home.controller(); }

    CFaceImagePool faces{nullptr};
};

}  // namespace edittest
