#pragma once
// CSpriteEditBox (tag "edit"): a text input field built on the text area.
// Text is entered through the device's native text input, which the engine
// reaches through the edit requests of the device port: kind 0 a native
// edit dialog, kind 1 ("sip") the same dialog with key handling on key
// down, kind 2 ("system", the default) an inline input that the shell's
// overlay keeps in step with the box unit by unit while the box draws the
// text, the caret and the selection itself.
//
// The box also scrolls its text by dragging and flinging, keeps the caret
// in view, masks passwords, limits the length and tells the page script of
// every change (OnTextChanged) and of the keyboard's height
// (OnKeyboardSizeChanged).
//
// The native editor holds the stored text, face tags included: the native
// caret counts its units, the caret the units of the display text. The
// request's callbacks name the box; a box that is gone is never touched
// (the port answers only requests that are alive, and the box frees its
// own request when it goes). Main thread only.
#include <cstdint>

#include "platform/port/port_request.h"
#include "sprites_ext/textarea/sprite_text_area.h"

enum : int {
    kEditBoxHandlerOnTextChanged = kSpriteBaseHandlerCount,  // 33
    kEditBoxHandlerOnKeyboardSizeChanged,                    // 34
    kEditBoxHandlerCount,                                    // 35
};

// Editor kinds.
enum : int64_t { kEditKindDialog = 0, kEditKindSip = 1, kEditKindInline = 2 };

// Input option bits.
enum : int64_t {
    kEditOptionNumeric = 1,
    kEditOptionEnglish = 2,
    kEditOptionChinese = 4,
    kEditOptionAll = 0xFFFF,
};

class CSpriteEditBox : public CSpriteTextArea {
    SPRITE_CLASS(CSpriteEditBox)
public:
    // Automatic caret scrolling waits this long after a manual scroll.
    static constexpr uint32_t kManualScrollHoldMs = 5000;
    static constexpr uint32_t kBarFadeDelayMs = 1500;
    static constexpr int64_t kBarFadeStep = 40;

    explicit CSpriteEditBox(CEngineState* engine);
    // The settings only: no request, composition, touch or pictures.
    CSpriteEditBox(const CSpriteEditBox& source);
    CSpriteEditBox& operator=(const CSpriteEditBox&) = delete;
    // Closes an open request by its kind.
    ~CSpriteEditBox() override;

    // ---- Overrides ----
    int OnDraw(CCanvas* canvas) override;
    int OnKeyDown(int64_t key) override;
    int OnKeyUp(int64_t key) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    int OnMouseLongPress(int64_t x, int64_t y) override;
    void OnTick(uint32_t now) override;
    int OnLostFocus(int64_t a, int64_t b) override;
    void OnCaptureLost(CBaseSprite* newHolder) override;
    int GetHandlerCount() override;
    void RelayoutText() override;
    // 1 (the native editor follows the new text), or kTextNotTaken as the
    // text area's.
    int SetText(const WChar* text, int apply) override;
    int SetCheckAllImage(const char* path) override;
    // A password box gives nothing away.
    WChar* GetSelectedText() override;

    // ---- Operations ----
    // Opens the native input for the box; 1 when a request is open after.
    int StartEditInput();
    // Hides an inline input (its end arrives later) and releases the
    // pointer; 1.
    int EndEditInput();
    void OpenThirdInput();
    void CloseThirdInput();
    int64_t SetThirdInputPos(int64_t position);
    int64_t GetThirdInputPos() const;
    // Inserts at the caret as much of the text as max-size leaves room
    // for; 0 for an empty text, kTextNotTaken when the text area did not
    // take the new text (the box, its carets and OnTextChanged untouched),
    // else 1.
    int InsertText(const WChar* text);
    // Moves the selected text to the clipboard; 0 without a valid
    // selection or in a password box, kTextNotTaken (the box and the
    // clipboard as they were) when the copy for the clipboard could not be
    // made or placed, or the text area did not take the rest.
    int CutText();
    void FireTextChanged();
    // Scrolls along the box's direction, keeping the text in reach.
    void ScrollBy(int64_t dx, int64_t dy, int invalidate);
    // The dialog kinds' input-method events (no request of this platform
    // carries them): 0 a character, 1 a commit, 2 a composition, 3 the end.
    int64_t InputMethod(int64_t kind, const WChar* text, int64_t length, int64_t caret,
                        const uint8_t* attributes);

    bool IsEditing() const { return m_request != nullptr || m_externalInput != 0; }
    EditRequest* request() const { return m_request; }
    // Whether the address names a live edit box.
    static bool IsLive(const void* element);

    // ---- Request callbacks (user value: the box) ----
    static void OnDone(EditRequest* request, void* user, int64_t status, const WChar* text);
    static void OnChange(EditRequest* request, void* user, int64_t status, const WChar* text,
                         int64_t delta);
    static void OnKeyboard(void* user, int64_t height);

    // ---- Attributes ----
    int SetProperty_Option(const char* text, int apply);
    int SetProperty_Type(const char* text, int apply);
    int SetProperty_Title(const WChar* text, int apply, int64_t length);
    int SetProperty_MaxSize(int64_t value, int apply);
    int SetProperty_FaceMaxSize(int64_t value, int apply);
    int SetProperty_Multiline(int64_t value, int apply);
    int SetProperty_Password(int64_t value, int apply);
    int SetProperty_Direction(const char* text, int apply);
    int SetProperty_AutoUp(int64_t value, int apply);
    int SetProperty_ReturnType(const char* text, int apply);
    int SetProperty_SrcPaste(const char* text, int apply);
    int SetProperty_SrcCut(const char* text, int apply);
    int SetProperty_RectPaste(const int64_t* values, int apply);
    int SetProperty_RectCut(const int64_t* values, int apply);
    int SetProperty_OnTextChanged(const char* text, int apply);
    int SetProperty_OnKeyboardSizeChanged(const char* text, int apply);

    // ---- Fields, in record order ----
    int64_t m_reportedLength = 0;
    int64_t m_maxSize = 256;
    int64_t m_faceMaxSize = -1;
    uint32_t m_inputOptions = kEditOptionAll;
    WChar* m_title = nullptr;
    int64_t m_returnType = 6;
    int64_t m_kind = kEditKindInline;
    EditRequest* m_request = nullptr;
    int64_t m_compositionCaret = 0;
    int64_t m_compositionStart = 0;
    int64_t m_compositionLength = 0;
    uint8_t* m_compositionAttributes = nullptr;
    int64_t m_caretOriginX = 0;
    int64_t m_caretOriginY = 0;
    int64_t m_direction = 1;
    int64_t m_lastTouchX = 0;
    int64_t m_lastTouchY = 0;
    int64_t m_accumulatedMove = 0;
    int64_t m_dragging = 0;
    int64_t m_touchedInside = 0;
    int32_t m_autoUp = 0;
    int32_t m_externalInput = 0;
    CSpriteImage* m_pasteImage = nullptr;
    CSpriteImage* m_cutImage = nullptr;
    uint32_t m_lastActivity = 0;
    int64_t m_flingVelocity = 0;
    int64_t m_flingElapsed = 0;
    uint32_t m_lastManualScroll = 0;

private:
    // The done and change callbacks on a live box.
    int Done(int64_t status, const WChar* text);
    int Change(int64_t status, const WChar* text, int64_t delta);
    // Frees the request by kind and asks for a full repaint.
    void FinishInput();
    // Hides an open inline input once (its end arrives later through the
    // main-thread queue).
    void HideInline();
    // Whether the overlay shows this box's inline input; ReleaseOverlay
    // notes that it no longer does.
    bool ShowsOverlay() const;
    void ReleaseOverlay();
    // Whether the box holds an inline input that no longer takes typing:
    // hidden with its end still on its way, or taken over by another box's.
    bool InlineInputLost() const;
    // Lets go of such an input without waiting for its end; the box keeps
    // its text.
    void DropLostInput();
    // Stores the text, reports its length and runs OnTextChanged.
    void Apply(const WChar* text);
    // Hands the stored text and the native caret to an open inline input.
    void SyncNative();
    // Key editing of the dialog kinds; 1 when the key was handled.
    int EditKey(int64_t key);
    void KeepCaretVisible();
    void StepFling(uint32_t now);
    void FadeBar(uint32_t now);
    // The fling speed bound: five times the screen's longer side.
    int64_t FlingBound();
    // Passes a tap outside the box on to the page under it.
    void PassTapOn(int64_t x, int64_t y);
    void RequestFullRepaint();
    CSpriteImage* EnsureToolImage(CSpriteImage** slot);
    // Clamps the caret and the native caret into their texts.
    void ClampCarets();

    int64_t m_flingBound = 0;
    int32_t m_inlineHidden = 0;  // the open inline input was told to hide
    // The stored text when the inline input was told to hide (owned, or
    // null): its end text arrives later and is taken only while the text
    // is still this one, so it never replaces a newer text.
    WChar* m_textAtHide = nullptr;
};
