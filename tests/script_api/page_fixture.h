#pragma once
// Script library tests on loaded pages: the thirty modules registered before
// a page world (application root, component system, navigation, page
// loader, element classes) starts them, fixture pages written into the
// application root, and the test harness of library_fixture.h run in a
// page's own script state.
#include <gtest/gtest.h>

#include <string>

#include "engine/navigation/navigation.h"
#include "engine/script/script.h"
#include "graphics/core/engine_state.h"
#include "library_fixture.h"
#include "script_api/binding/binding_modules.h"
#include "sprites/base/base_sprite.h"
#include "support/fake_clock.h"
#include "support/page_world.h"

namespace librarytest {

// Registered before the world starts the modules, unregistered after it
// ended them.
struct LibraryRegistration {
    LibraryRegistration() { ScriptLibrary_Register(); }
    ~LibraryRegistration() { ScriptLibrary_Unregister(); }
};

class PageTest : public ::testing::Test {
protected:
    // A page file at ORBITA:\<name>.xml whose body holds the markup and whose
    // header script file defines the given functions.
    void WritePage(const std::string& name, const std::string& body, const std::string& script = "") {
        // (An empty script file fails the page.)
        world_.write(name + ".lua", script.empty() ? "-- nothing\n" : script);
        world_.write(name + ".xml", "<root><header><script src='ORBITA:\\" + name +
                                        ".lua'/></header><body name='" + name + "'>" + body +
                                        "</body></root>");
    }
    static std::u16string Url(const std::string& name) {
        return u"ORBITA:\\" + std::u16string(name.begin(), name.end()) + u".xml";
    }

    CNavigation* Navigation() { return world_.navigation(); }
    CBaseSprite* Current() {
        CNavigationInfo* current = Navigation()->GetCurrent();
        return current ? current->m_root : nullptr;
    }
    // The body name of the page shown.
    std::string Shown() {
        CBaseSprite* root = Current();
        return root && root->m_name ? root->m_name->text : "<none>";
    }

    // Runs code in the page's script state with the harness; "" when every
    // check held.
    static std::string Run(CBaseSprite* page, const std::string& code) {
        if (!page || !page->m_script) return "no page script";
        if (!LoadHarness(page->m_script)) return "no harness";
        return RunIn(page->m_script, code);
    }
    static std::string Eval(CBaseSprite* page, const std::string& expression) {
        if (!page || !page->m_script) return "no page script";
        return EvalIn(page->m_script, expression);
    }

    LibraryRegistration registration_;
    testsupport::PageWorld world_;
    testsupport::FakeClock clock_;
};

}  // namespace librarytest
