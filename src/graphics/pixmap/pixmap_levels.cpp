// The level tables of the image loader's colour filter, kept in the engine
// state: a channel is active when its low byte lies below its high byte, and
// its table stretches that range over the whole 0..255.
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"

namespace {
int ChannelShift(int channel) { return 16 - 8 * channel; }

int Byte(uint32_t color, int channel) {
    return static_cast<int>((color >> ChannelShift(channel)) & 0xFF);
}
}  // namespace

void Pixmap_SetColorLevels(CEngineState* engine, uint32_t low, uint32_t high) {
    if (!engine) return;
    engine->m_lowLevels = low;
    engine->m_highLevels = high;
    for (int channel = 0; channel < 3; ++channel) {
        int lo = Byte(low, channel), hi = Byte(high, channel);
        if (lo >= hi) continue;
        uint8_t* table = engine->m_levelTables[channel];
        for (int v = 0; v < 256; ++v) {
            int mapped = v <= lo ? 0 : v >= hi ? 255 : ((v - lo) * 255 + (hi - lo) / 2) / (hi - lo);
            table[v] = static_cast<uint8_t>(mapped);
        }
    }
}

const uint8_t* Pixmap_GetLevelLUT(const CEngineState* engine, int channel) {
    if (!engine || channel < 0 || channel > 2) return nullptr;
    if (Byte(engine->m_lowLevels, channel) >= Byte(engine->m_highLevels, channel)) return nullptr;
    return engine->m_levelTables[channel];
}
