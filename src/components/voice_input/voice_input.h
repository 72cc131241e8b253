#pragma once
// The "VoiceInput" component: speech input for pages. This platform has no
// recogniser: starting answers what the bridge answers (1) and the text is
// always empty, so pages run unchanged.
//
//   0 "StartVoiceInput"  two UTF-8 texts -> 1 when both are given and the
//                        bridge started, else 0
//   1 "GetInputText"     -> UTF-8 text: the last recognised text (empty)
#include <cstdint>

#include "platform/base/base_class.h"

class _CVoiceInput : public BaseClass {
public:
    virtual int64_t StartVoiceInput(const char* first, const char* second) = 0;
    // The recognised text (null when there is none), kept by the object.
    virtual const char* GetInputText() = 0;
};

// One process-wide object, made by the first method call and forgotten when
// the component's last instance deletes it.
class CVoiceInputEx : public _CVoiceInput {
public:
    static CVoiceInputEx* GetInstance();
    ~CVoiceInputEx() override;

    int64_t StartVoiceInput(const char* first, const char* second) override;
    const char* GetInputText() override;

private:
    CVoiceInputEx() = default;
    // A copy of the last text the bridge recognised, or null.
    char* m_text = nullptr;
};

// Registers the class (static, "VoiceInput", "1.0.0"); 1.
int RegisterVoiceInputComponent();
