#pragma once
// Script library tests on real elements: a page host whose root element is a
// real page root holding the host, elements that reach the page's functions
// through the element base's script table (joined here the way the page
// runtime joins them), and removed elements deleted by the script tick.
#include <lua.hpp>

#include <string>

#include "engine/script/script.h"
#include "graphics/core/engine_state.h"
#include "library_fixture.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_script.h"

namespace librarytest {

inline SpriteScriptOps PageOps() {
    SpriteScriptOps ops{};
    ops.callSprite = [](CScript* host, const char* f, CBaseSprite* e) {
        return host->CallFunction_Sprite(f, e);
    };
    ops.callSpriteStrings = [](CScript* host, const char* f, CBaseSprite* e, const char* a,
                               const char* b) { return host->CallFunction_SpriteStrings(f, e, a, b); };
    ops.callSpriteInt = [](CScript* host, const char* f, CBaseSprite* e, int64_t v) {
        return host->CallFunction_SpriteInt(f, e, static_cast<int>(v));
    };
    ops.callOnSpriteEvent = [](CScript* host, const char* f, int64_t message, _tagDISPPARAMS* p) {
        return host->CallFunction_OnSpriteEvent(f, static_cast<int>(message), p);
    };
    return ops;
}

class ElementTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        ScriptHostServices services{};
        services.deleteElement = [](CBaseSprite* e) { delete e; };
        ScriptHost_SetServices(&services);
        SpriteScriptOps ops = PageOps();
        SpriteScript_SetOps(&ops);
        engine_ = CEngineState::GetInstance();
        page_ = NewHost();
        root_element_ = CBaseSprite::Create(engine_);
        root_element_->m_flags2 |= kSpritePageRoot;
        root_element_->m_script = page_;
        SetGlobalHandle("root", root_element_);
    }

    void TearDown() override {
        root_element_->m_script = nullptr;
        delete root_element_;
        LibraryTest::TearDown();
        SpriteScript_SetOps(nullptr);
        ScriptHost_SetServices(nullptr);
        Sprite_ResetScale();
    }

    void SetGlobalHandle(const char* name, const void* object) {
        lua_State* L = page_->GetState();
        lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<uintptr_t>(object)));
        lua_setglobal(L, name);
    }

    // The element a global of the page holds.
    CBaseSprite* Global(const char* name) {
        lua_State* L = page_->GetState();
        lua_getglobal(L, name);
        auto* e = reinterpret_cast<CBaseSprite*>(static_cast<uintptr_t>(lua_tonumber(L, -1)));
        lua_pop(L, 1);
        return e;
    }

    CEngineState* engine_ = nullptr;
    CScript* page_ = nullptr;
    CBaseSprite* root_element_ = nullptr;
};

}  // namespace librarytest
