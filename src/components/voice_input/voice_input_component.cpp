/*
 * Serves the "VoiceInput" methods on the shared CVoiceInputEx. GetInputText copies the object's
 * text into a fixed buffer owned by this file, and that buffer is what the page receives.
 */
#include "components/common/feature_component.h"
#include "components/voice_input/voice_input.h"
#include "platform/text/utf8_cut.h"

namespace {

// What "GetInputText" answers: the component's buffer, valid until its next call.
constexpr int64_t kTextBytes = 256;
// Shared by every instance, so one page's call overwrites the text another page received.
char g_textBuffer[kTextBytes];

CVoiceInputEx* MakeVoiceInput() {
    return CVoiceInputEx::GetInstance();
}

_CVoiceInput* Object(void* handle) {
    return FeatureHandle_Object<CVoiceInputEx>(handle, MakeVoiceInput);
}

int StartVoiceInput(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    // With no object, starting answers 0 without calling anything.
    _CVoiceInput* voice = Object(handle);
    int64_t started =
        voice ? voice->StartVoiceInput(Params_GetUtf8(p, 0), Params_GetUtf8(p, 1)) : 0;
    if (result) Variant_SetLong(result, started);
    return 1;
}

int GetInputText(void* handle, _tagDISPPARAMS*, _tagVARIANT* result) {
    // Emptied first, so a missing object, a null text or an empty text all give the page "".
    g_textBuffer[0] = 0;
    _CVoiceInput* voice = Object(handle);
    const char* text = voice ? voice->GetInputText() : nullptr;
    // A text longer than the buffer is cut on a character boundary.
    if (text && text[0]) Utf8_CopyCut(g_textBuffer, kTextBytes, text);
    if (result) Variant_SetUtf8(result, g_textBuffer);
    return 1;
}

// The rows must match kSignatures by position.
const ComponentMethod kTable[] = {
    {u"StartVoiceInput", StartVoiceInput, nullptr},
    {u"GetInputText", GetInputText, nullptr},
    {nullptr, nullptr, nullptr},
};
// Rows for StartVoiceInput, then GetInputText.
const FeatureSignature kSignatures[] = {
    {"77", 2},
    {"", 0},
};
const FeatureMethods kMethods = Feature_Methods(kTable, kSignatures);

}  // namespace

int RegisterVoiceInputComponent() {
    return Feature_Register<kMethods>(u"VoiceInput", FeatureHandle_Create, FeatureHandle_Release,
                                      u"VoiceInput", u"1.0.0");
}
