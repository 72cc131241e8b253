// The table's readings of what setters leave in the engine where no script
// function reads it back (tests/fixtures/api_table/driver.lua, READS): the
// engine's settings, the picture shown where an image cannot load, an
// animation's callbacks and curve, a chart's lists and their labels, an
// element's key-navigation node, the page slide, the network's stored WLAN
// address and account, a sensor's thresholds, the refresh interval the
// system module keeps, whether the scheduled notices hold an id. Each
// answers a text that shows the setting, so that a setter that answered as
// usual without doing its work reads as the setting it left.
#include <lua.hpp>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/http_task.h"
#include "engine/input/page_slide.h"
#include "engine/script/script.h"
#include "graphics/font/font.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "graphics/pixmap/resource_path.h"
#include "network/pipe/http_cmd.h"
#include "network/pipe/http_pipe.h"
#include "platform/port/port_network.h"
#include "platform/text/wstr.h"
#include "script_api/binding/binding.h"
#include "script_api/system/system_engine_values.h"
#include "shell/services/calendar_store.h"
#include "shell/services/sensor_engine.h"
#include "sprites/act/sprite_act.h"
#include "sprites/act/sprite_act_ctrl.h"
#include "sprites/base/base_sprite.h"
#include "sprites/image/sprite_image.h"
#include "sprites_ext/bar_line_chart/chart_entry.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"
#include "support/api_table.h"

namespace apitable {
namespace {

std::string Text(const char* text) { return text ? std::string("\"") + text + "\"" : "none"; }

std::string Number(int64_t value) { return std::to_string(value); }

// The live element of a handle, or null.
CBaseSprite* ElementOf(lua_State* L, int n) {
    CEngineState* engine = CEngineState::PeekInstance();
    auto* e = reinterpret_cast<CBaseSprite*>(static_cast<intptr_t>(luaL_optnumber(L, n, 0)));
    return engine && e && engine->IsLiveSprite(e) ? e : nullptr;
}

// The animation of a handle in the calling page's controller, or null.
CSpriteAct* ActOf(lua_State* L, int n) {
    CBaseSprite* page = CScript::GetPageSprite(Binding_HostState(L));
    CSpriteActCtrl* ctrl = page ? page->GetActCtrl() : nullptr;
    const void* handle = reinterpret_cast<const void*>(static_cast<intptr_t>(luaL_optnumber(L, n, 0)));
    return ctrl && handle ? ctrl->Find(handle) : nullptr;
}

// The picture shown where an image cannot load, as the image's own drawing
// asks for it.
struct FailurePicture : CSpriteImage {
    using CSpriteImage::GetFailurePixmap;
};

std::string Read(lua_State* L, const std::string& what) {
    CEngine* engine = CEngine::PeekInstance();
    if (!engine) return "no engine";
    if (what == "tick interval") return Number(engine->m_tickInterval);
    if (what == "status bar")
        return Number(engine->m_cleanBarFlag) + " " + Number(engine->m_cleanBarHeight);
    if (what == "picture cache")
        return engine->m_pixmapPool ? Number(engine->m_pixmapPool->limit) + " " +
                                          Number(engine->m_pixmapPool->keep)
                                    : "none";
    if (what == "picture downloads")
        return engine->m_httpTask ? Number(engine->m_httpTask->m_downloadImages) : "none";
    if (what == "transition") {
        const CanvasRect& r = engine->m_effectRect;
        return Number(engine->m_effectType) + " " + Number(r.x) + "," + Number(r.y) + "," +
               Number(r.w) + "," + Number(r.h);
    }
    if (what == "default font") {
        const WChar* name = Font_GetBaseName();
        if (!name) return "none";
        std::string shown;
        for (const WChar* c = name; *c; ++c) shown += *c < 0x80 ? static_cast<char>(*c) : '?';
        return Text(shown.c_str());
    }
    if (what == "resource prefix") return Number(CResourcePath::GetPrefixLength());
    if (what == "wlan probe address") return Text(Wlan_GetProbeUrl());
    if (what == "wlan account") {
        CHttpPipe* pipe = CHttpPipe::PeekInstance();
        const CmccAccount* account = pipe ? pipe->m_account : nullptr;
        // The password is a secret: only whether one is held.
        return account ? Text(account->m_user) + (account->m_password ? " with a password " : " ") +
                             Number(account->m_flag)
                       : "none";
    }
    if (what == "sensor thresholds") {
        const int kind = static_cast<int>(luaL_optnumber(L, 2, 0));
        const SensorValue& v = SensorEngine::sharedInstance()->last(kind);
        return Number(v.thresholdX) + " " + Number(v.thresholdY) + " " + Number(v.thresholdZ);
    }
    if (what == "refresh interval") return Number(System_EngineValues().refreshInterval);
    if (what == "notice") {
        const std::string id = luaL_optstring(L, 2, "");
        for (const Appointment& a : CalendarStore_Get().appointments)
            if (a.id == id) return "held";
        return "none";
    }
    if (what == "slide element")
        return Number(engine->m_slide ? reinterpret_cast<intptr_t>(engine->m_slide->element) : 0);
    if (what == "font") {
        CBaseSprite* e = ElementOf(L, 2);
        const SpriteFont* font = e ? e->m_font : nullptr;
        if (!font) return "none";
        std::string family;
        for (const WChar* c = font->family; *c; ++c) family += *c < 0x80 ? static_cast<char>(*c) : '?';
        return Text(family.c_str()) + " " + Number(font->size) + " " + Number(font->style);
    }
    if (what == "slide") {
        CBaseSprite* e = ElementOf(L, 2);
        return engine->m_slide && e && engine->m_slide->element == e ? "towards it" : "not towards it";
    }
    if (what == "animation") {
        CSpriteAct* act = ActOf(L, 2);
        if (!act) return "none";
        return Number(act->GetUserValue()) + " " + Text(act->m_endCallback) + " " +
               Text(act->m_stepCallback) + " curve " + Number(act->GetTweenType()) + " " +
               Number(act->GetEaseMode()) + (act->IsClamped() ? " clamped" : "");
    }
    if (what == "animations") {
        CBaseSprite* page = CScript::GetPageSprite(Binding_HostState(L));
        CSpriteActCtrl* ctrl = page ? page->GetActCtrl() : nullptr;
        return ctrl ? Number(ctrl->Count()) : "none";
    }
    if (what == "chart list") {
        // The list's count and its last entry's label: an entry added
        // without the label it was given reads apart from one added whole.
        auto* chart = dynamic_cast<CSpriteChart1*>(ElementOf(L, 2));
        const int64_t list = static_cast<int64_t>(luaL_optnumber(L, 3, 0));
        if (!chart) return "none";
        const CPtrArray* entries = list == 0   ? &chart->m_values
                                   : list == 1 ? &chart->m_yLabels
                                   : list == 2 ? &chart->m_xLabels
                                               : nullptr;
        if (!entries) return "none";
        const int64_t count = entries->GetSize();
        const ChartEntry* last = count > 0 ? ChartList_At(*entries, count - 1) : nullptr;
        std::string shown = Number(count) + " entries";
        if (last)
            shown += last->label ? ", the last labelled with " + Number(WStr_Len(last->label)) + " units"
                                 : ", the last without a label";
        return shown;
    }
    if (what == "chart position") {
        auto* chart = dynamic_cast<CSpriteChart1b*>(ElementOf(L, 2));
        return chart ? Number(chart->m_curPos) : "none";
    }
    if (what == "failure picture")
        return FailurePicture::GetFailurePixmap(engine) ? "a picture" : "none";
    if (what == "extend style") {
        CBaseSprite* e = ElementOf(L, 2);
        return e ? Text(e->m_extendStyle) : "none";
    }
    if (what == "key node") {
        // The element's node: its kind, whether it shows on keys, and the
        // element whose node it hangs under.
        CBaseSprite* e = ElementOf(L, 2);
        const CBaseSprite::KeyList* node = e ? e->m_keyList : nullptr;
        if (!node || node->element != e) return "none";
        const CBaseSprite* under = node->parent ? node->parent->element : nullptr;
        CBaseSprite* other = ElementOf(L, 3);
        return "kind " + Number(node->Kind()) +
               (node->Navigable() ? " shown" : " hidden") +
               (!under ? " alone" : under == other ? " under the other" : " under another");
    }
    return "unknown reading " + what;
}

}  // namespace

int Probe_Read(lua_State* L) {
    const std::string what = luaL_checkstring(L, 1);
    const std::string text = Read(L, what);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

}  // namespace apitable
