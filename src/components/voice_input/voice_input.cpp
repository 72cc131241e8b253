/*
 * Keeps the one CVoiceInputEx of the process and its copy of the last recognised text, which comes
 * from the bridge.
 */
#include "components/voice_input/voice_input.h"

#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

namespace {
CVoiceInputEx* g_instance = nullptr;
}  // namespace

CVoiceInputEx* CVoiceInputEx::GetInstance() {
    if (!g_instance) {
        MemNoCharge own;  // the engine's own, whichever page asked first
        g_instance = new CVoiceInputEx();
    }
    return g_instance;
}

CVoiceInputEx::~CVoiceInputEx() {
    Mem_Free(m_text);
    // Clearing the global pointer lets the next GetInstance make a new object instead of returning
    // a deleted one.
    if (g_instance == this) g_instance = nullptr;
}

int64_t CVoiceInputEx::StartVoiceInput(const char* first, const char* second) {
    // When either text is missing, the bridge is not called and the answer is 0.
    if (!first || !second) return 0;
    return ObjC().VoiceInput_Start(first, second);
}

const char* CVoiceInputEx::GetInputText() {
    const char* recognised = ObjC().VoiceInput_GetText();
    // The previous copy is freed first, so a pointer returned earlier is invalid after this call.
    Mem_Free(m_text);
    m_text = recognised ? Str_Dup(recognised) : nullptr;
    return m_text;
}
