// Element tree functions: rectangles and points in page units and on the
// screen. While no page has set a design size, page units are pixels.
#include <cmath>
#include <cstdint>

#include "platform/port/sys_info.h"
#include "script_api/binding/binding.h"
#include "script_api/element_tree/element_tree_functions.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_scale.h"

namespace elementtree {

namespace {

int PushRect(lua_State* L, int64_t x, int64_t y, int64_t w, int64_t h) {
    lua_pushinteger(L, static_cast<lua_Integer>(x));
    lua_pushinteger(L, static_cast<lua_Integer>(y));
    lua_pushinteger(L, static_cast<lua_Integer>(w));
    lua_pushinteger(L, static_cast<lua_Integer>(h));
    return 4;
}

// Truncation toward zero that stops at the ends of the 64-bit range.
int64_t Truncate(double value) {
    if (!(value == value)) return 0;
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(value);
}

// A value divided by the page scale, truncated toward zero. A pixel value
// with the remainder its scaling cut off must give back the value that was
// scaled; the float product is rounded, so a quotient a hair short of that
// whole value is taken as it.
int64_t Unscale(double value) {
    double scale = Sprite_GetScale();
    double q = scale > 0 ? value / scale : value;
    double slack = 0.001 + std::fabs(q) * 2.5e-7;
    return Truncate(q >= 0 ? q + slack : q - slack);
}

// The element's screen rectangle; a page root that floats over the screen
// (mushroom flag) and lacks a size reports the screen's. eitherMissing: the
// size counts as missing when one of the two is 0, else when both are.
int PushScreenRect(lua_State* L, bool eitherMissing) {
    CBaseSprite* e = Arg_Element(L, 1);
    if (!e) return PushRect(L, 0, 0, 0, 0);
    int64_t x = 0, y = 0;
    e->GetScreenPos(&x, &y);
    int64_t w = e->m_rect.w, h = e->m_rect.h;
    bool missing = eitherMissing ? (w == 0 || h == 0) : (w == 0 && h == 0);
    if (missing && e->IsPageRoot() && (e->m_flags & kSpriteFlagMushroom)) {
        w = Sys_GetScreenWidth();
        h = Sys_GetScreenHeight();
    }
    return PushRect(L, x, y, w, h);
}

}  // namespace

// e -> x, y, w, h in page units
int GetSpriteRect(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    if (!e) return PushRect(L, 0, 0, 0, 0);
    const CanvasRect& r = e->m_rect;
    if (!Sprite_GetPageScaling()) return PushRect(L, r.x, r.y, r.w, r.h);
    CanvasRect d = e->ScreenToDesign(r);
    if (d.w == 0 && d.h == 0) {
        // No extendstyle code: the remainders cut off when the rectangle was
        // scaled come back, so values round-trip.
        const float* f = e->m_fractions;
        return PushRect(L, Unscale(static_cast<double>(r.x) + f[0]),
                        Unscale(static_cast<double>(r.y) + f[1]),
                        Unscale(static_cast<double>(r.w) + f[2]),
                        Unscale(static_cast<double>(r.h) + f[3]));
    }
    return PushRect(L, d.x, d.y, d.w, d.h);
}

// e, x, y, w, h in page units
int SetSpriteRect(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    int64_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = Arg_Integer(L, 2 + i);
    if (!e) return 0;
    e->m_designRect = CanvasRect{v[0], v[1], v[2], v[3]};
    if (!Sprite_GetPageScaling()) {
        e->SetRect(v[0], v[1], v[2], v[3]);
        return 0;
    }
    float scale = Sprite_GetScale();
    int64_t scaled[4];
    for (int i = 0; i < 4; ++i) {
        float product = static_cast<float>(v[i]) * scale;
        scaled[i] = Truncate(product);
        e->m_fractions[i] = product - static_cast<float>(scaled[i]);
    }
    CanvasRect r{scaled[0], scaled[1], scaled[2], scaled[3]};
    if (e->GetExtendStyleCode()) r = e->DesignToScreen(r);
    e->SetRect(r.x, r.y, r.w, r.h);
    return 0;
}

int GetSpriteFactScreenRect(lua_State* L) { return PushScreenRect(L, false); }

int ComputeRect(lua_State* L) { return PushScreenRect(L, true); }

// e, x, y in the element's page units -> the point in page units of the screen
int RelativeToAbsolutePoint(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    int64_t x = Arg_Integer(L, 2);
    int64_t y = Arg_Integer(L, 3);
    if (!e) {
        lua_pushinteger(L, static_cast<lua_Integer>(Unscale(static_cast<double>(x))));
        lua_pushinteger(L, static_cast<lua_Integer>(Unscale(static_cast<double>(y))));
        return 2;
    }
    CanvasRect r = e->DesignToScreen(CanvasRect{x, y, 100, 100});
    int64_t sx = 0, sy = 0;
    e->GetScreenPos(&sx, &sy);
    r.x += sx;
    r.y += sy;
    CanvasRect d = e->ScreenToDesign(r);
    if (d.w != 0 || d.h != 0) {
        lua_pushinteger(L, static_cast<lua_Integer>(d.x));
        lua_pushinteger(L, static_cast<lua_Integer>(d.y));
    } else {
        lua_pushinteger(L, static_cast<lua_Integer>(Unscale(static_cast<double>(r.x))));
        lua_pushinteger(L, static_cast<lua_Integer>(Unscale(static_cast<double>(r.y))));
    }
    return 2;
}

}  // namespace elementtree
