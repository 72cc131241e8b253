#pragma once
// LauncherViewController: the root view controller and its text-input
// overlay. The engine draws its edit boxes itself; while one is edited the
// controller keeps an invisible text view (its text, caret and the input
// method's marked text) that the keyboard and the input methods feed, so
// that every change goes back to the engine's edit request with the new
// text and the length change, and the end of editing with the final text.
//
// The text view is fed by the host: the desktop window (SDL text input
// with the input method's composition) or the headless runner's script,
// through the engine's input queue (typed_text.h), so that typing is
// applied in the frame's input turn in order with the taps and keys.
// A composition (marked text) sits at the caret inside the text; the
// engine hears each change of it as of any text, and its commit replacing
// it as one change more.
//
// A phone lifts the view above its keyboard; a desktop has no keyboard
// covering the window, so the controller only reports a keyboard height
// that the host simulates. Main thread only.
#include <cstdint>
#include <string>

class LauncherViewController {
public:
    // The platform return keys the engine's return types map to.
    enum ReturnKey : int {
        kReturnDefault = 0,
        kReturnGo = 1,
        kReturnJoin = 3,
        kReturnNext = 4,
        kReturnSearch = 6,
        kReturnSend = 7,
        kReturnDone = 9,
    };
    // Keyboard types.
    enum KeyboardType : int { kKeyboardDefault = 0, kKeyboardNumberPad = 4, kKeyboardEmail = 7 };

    // Registers the controller with the bridge (objC_SetViewController) and
    // makes its text view; viewDidUnload takes the registration back.
    void viewDidLoad();
    void viewDidUnload();
    // Nothing edited, nothing saved (tests, a new start).
    void reset();

    // ---- What the engine's edit requests call (through the bridge) ----
    // Start (1) or end (0) of editing. An end never answers inside the
    // call: the final text is posted to the main-thread queue for the
    // request that was current, which hears nothing if it is freed first.
    void initNewEdit(int start, int maxLength, int multiLines, const std::u16string& text,
                     int64_t top, int64_t height, int secret, int returnType, int flags);
    // Caret at the position (clamped to the text), no selection.
    void setSelection(int64_t position);
    void setEditText(const std::u16string& text);

    // ---- What the keyboard and input methods do to the text view ----
    // Typed or pasted text replacing the marked text (a commit) or
    // inserted at the caret; "\n" is the return key.
    void insertText(const std::u16string& text);
    void deleteBackward();
    void deleteForward();
    // The input method's composition at the caret; empty text removes it.
    void setMarkedText(const std::u16string& text);
    // The keyboard's height in pixels as the host simulates it; 0: hidden.
    void keyboardDidChangeFrame(int64_t heightPixels);

    // ---- The text view's delegate ----
    bool shouldChangeTextInRange(int64_t location, int64_t length, const std::u16string& text);
    void textViewDidChange();

    // ---- State ----
    bool isEditing() const { return firstResponder_; }
    const std::u16string& text() const { return text_; }
    // The text as UTF-8.
    std::string textUtf8() const;
    int64_t caret() const { return caret_; }
    int64_t markedStart() const { return markedStart_; }
    int64_t markedLength() const { return markedLength_; }
    int returnKey() const { return returnKey_; }
    int keyboardType() const { return keyboardType_; }
    bool secureTextEntry() const { return secure_; }

    // Fields of the controller.
    bool isMultiLines = false;
    int64_t returnValue = 0;
    int64_t maxSize = 1;
    int64_t lastSize = 0;
    int64_t tvTop = 0;
    int64_t tvHeight = 0;
    bool bKeyboardWillShow = false;
    int charCount[10] = {};

private:
    // Replaces [location, location + length) of the text view's text when
    // the delegate allows it, then tells the delegate; whether it changed.
    bool replace(int64_t location, int64_t length, const std::u16string& text, bool marking);
    // Ends editing with the text: the engine hears code 0 now.
    void endWithReturn();
    void sendKeyboardHeight(int64_t heightPixels);
    bool composing() const { return markedLength_ > 0; }
    bool allowedUnit(char16_t unit) const;

    std::u16string text_;
    int64_t caret_ = 0;
    int64_t markedStart_ = 0;
    int64_t markedLength_ = 0;
    bool firstResponder_ = false;
    bool secure_ = false;
    bool autocorrection_ = true;
    int returnKey_ = kReturnDone;
    int keyboardType_ = kKeyboardDefault;
    std::u16string savedText_;
    int64_t savedCaret_ = 0;
};

// The platform return key of an engine return type (1..6; others Done).
int LauncherViewController_ReturnKey(int64_t returnType);
