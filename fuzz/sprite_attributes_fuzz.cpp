// fuzz-layer: sprites
// Attribute texts as pages and style sheets hand them to elements: the first
// byte picks a row of the element base's attribute table (or, past the end,
// uses the text up to the first ':' as the name), the second byte the scale
// settings, and the rest is the value. Every conversion must stay inside the
// text, and the element must stay whole enough to read back and destroy.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_scale.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static CEngineState state;
    int rows = 0;
    while (CBaseSprite::kPropertyTable[rows].name) ++rows;
    std::string value(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string name;
    if (data[0] < rows) {
        name = CBaseSprite::kPropertyTable[data[0]].name;
    } else {
        const size_t colon = value.find(':');
        name = value.substr(0, colon);
        value = colon == std::string::npos ? "" : value.substr(colon + 1);
    }
    Sprite_SetPageScaling(data[1] & 1);
    Sprite_SetScale(1.0f + static_cast<float>(data[1] >> 1) / 32.0f);

    CBaseSprite* parent = CBaseSprite::Create(&state);
    parent->SetRect(0, 0, 320, 480);
    CBaseSprite* e = parent->AddChild(CBaseSprite::Create(&state));
    // Children for the container layouts and boxes to work on.
    e->AddChild(CBaseSprite::Create(&state))->SetRect(0, 0, 40, 30);
    e->AddChild(CBaseSprite::Create(&state))->SetRect(5, 5, 200, 0);
    e->SetProperty(name.c_str(), value.c_str(), data[1] & 2);
    e->SetProperty("css", value.c_str(), 0);
    e->m_firstChild->SetProperty("box", value.c_str(), 0);
    parent->OnScaleChanged(1);
    e->SetVisible(!(e->m_flags & kSpriteFlagVisible), 1);
    e->OnTick(1000);
    SpritePropertyValue rect = e->GetProperty("rect", 0);
    Mem_Free(rect.Utf8());
    SpritePropertyValue own = e->GetProperty("name", 0);
    Mem_Free(own.Utf8());
    CBaseSprite* copy = e->Clone();
    delete copy;
    delete parent;
    Sprite_ResetScale();
    return 0;
}
