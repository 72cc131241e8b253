#include "shell/window/launcher_view_controller.h"

#include "engine/core/engine.h"
#include "graphics/face/face_tags.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/port/port_request.h"
#include "platform/text/str.h"
#include "platform/text/wstr.h"
#include "shell/bridge/objc_device.h"
#include "shell/bridge/objc_map_view.h"
#include "shell/bridge/registered_views.h"
#include "shell/start/main_thread_queue.h"
#include "shell/window/typed_text.h"
#include "shell/window/zerith_view.h"

namespace {

// Units of the text view above this one were once refused as a whole; only
// the halves of surrogate pairs (characters beyond the basic plane, emoji
// among them) still are, everyday full-width and private-use text passes.
constexpr char16_t kHighestPlainUnit = 56000;

int64_t Length(const std::u16string& s) {
    return static_cast<int64_t>(s.size());
}

int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : value > high ? high : value;
}

bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

std::string ToUtf8(const std::u16string& text) {
    MemPtr<char> utf8(WStr_ToUtf8Dup(text.c_str()));
    return utf8 ? std::string(utf8.get()) : std::string();
}

std::u16string FromUtf8(const char* text) {
    MemPtr<WChar> wide(Str_Utf8ToWDup(text ? text : ""));
    return wide ? std::u16string(wide.get()) : std::u16string();
}

// The longest head of the text of at most limit units that ends neither
// inside a face tag (the engine's markup for an emoticon, which the text
// view holds as the engine gave it) nor between the halves of a surrogate
// pair: a cut there would leave the box showing broken markup or half a
// character.
int64_t WholeCut(const std::u16string& text, int64_t limit) {
    const int64_t length = Length(text);
    if (limit >= length) return length;
    int64_t cut = limit < 0 ? 0 : limit;
    // The last tag opened before the cut and not closed before it.
    for (int64_t i = cut - 1; i >= 0; --i) {
        if (text[i] == u'>') break;
        if (text[i] != u'<') continue;
        const std::u16string prefix(kFaceTagPrefix);
        if (text.compare(static_cast<size_t>(i), prefix.size(), prefix) == 0) cut = i;
        break;
    }
    if (cut > 0 && WChar_IsHighSurrogate(text[cut - 1])) --cut;
    return cut;
}

// Pixels per point of the drawing view (1 on a desktop).
double ScreenScale() {
    ZerithView* view = Bridge_DrawingView();
    return view && view->scale > 0 ? view->scale : 1.0;
}

}  // namespace

int LauncherViewController_ReturnKey(int64_t returnType) {
    using C = LauncherViewController;
    switch (returnType) {
        case 1:
            return C::kReturnGo;
        case 2:
            return C::kReturnSearch;
        case 3:
            return C::kReturnJoin;
        case 4:
            return C::kReturnNext;
        case 5:
            return C::kReturnSend;
        case 6:
            return C::kReturnDefault;
        default:
            return C::kReturnDone;
    }
}

void LauncherViewController::viewDidLoad() {
    reset();
    objC_SetViewController(this);
    // Typed text reaches the registered controller in the input turn.
    Engine_SetTextSink(TypedText_Apply);
    // The map view is made once, for the life of the process.
    objC_MapView_Init(this);
}

void LauncherViewController::viewDidUnload() {
    if (Bridge_ViewController() == this) {
        objC_SetViewController(nullptr);
        Engine_SetTextSink(nullptr);
    }
    reset();
}

void LauncherViewController::reset() {
    *this = LauncherViewController();
}

std::string LauncherViewController::textUtf8() const {
    return ToUtf8(text_);
}

void LauncherViewController::initNewEdit(int start, int maxLength, int multiLines,
                                         const std::u16string& text, int64_t top, int64_t height,
                                         int secret, int returnType, int flags) {
    returnKey_ = LauncherViewController_ReturnKey(returnType);
    if (!start) {
        std::u16string ended = text_;
        if (maxSize >= 1 && Length(ended) > maxSize - 1)
            ended.resize(static_cast<size_t>(WholeCut(ended, maxSize - 1)));
        firstResponder_ = false;
        markedLength_ = 0;
        // The request hears its end from the queue, never inside the call
        // that closed it: its owner may be freeing it right now.
        const int64_t serial = EditBox_CurrentSerial();
        const std::string utf8 = ToUtf8(ended);
        MainQueue_Post([serial, utf8] { EditBox_OnEnded(serial, utf8.c_str()); });
        return;
    }
    isMultiLines = multiLines != 0;
    returnValue = returnType;
    maxSize = static_cast<int64_t>(maxLength) + 1;
    const double s = ScreenScale();
    tvTop = static_cast<int64_t>(top / s);
    tvHeight = static_cast<int64_t>(height / s);
    text_ = text;
    caret_ = Length(text_);
    markedStart_ = markedLength_ = 0;
    lastSize = Length(text_);
    savedText_ = text_;
    savedCaret_ = caret_;
    if (secret) {
        secure_ = true;
    } else {
        secure_ = false;
        keyboardType_ = kKeyboardEmail;
    }
    if (flags == 1) keyboardType_ = kKeyboardNumberPad;
    autocorrection_ = false;
    firstResponder_ = true;
}

void LauncherViewController::setSelection(int64_t position) {
    caret_ = Clamp(position, 0, Length(text_));
    markedLength_ = 0;
    savedCaret_ = caret_;
}

void LauncherViewController::setEditText(const std::u16string& text) {
    text_ = text;
    caret_ = Length(text_);
    markedLength_ = 0;
    // The engine's own text is where the next change is measured from.
    lastSize = Length(text_);
    savedText_ = text_;
    savedCaret_ = caret_;
}

// ---- The text view ----

bool LauncherViewController::replace(int64_t location, int64_t length, const std::u16string& text,
                                     bool marking) {
    if (!firstResponder_) return false;
    location = Clamp(location, 0, Length(text_));
    length = Clamp(length, 0, Length(text_) - location);
    if (!shouldChangeTextInRange(location, length, text)) return false;
    text_.replace(static_cast<size_t>(location), static_cast<size_t>(length), text);
    caret_ = location + Length(text);
    markedStart_ = location;
    markedLength_ = marking ? Length(text) : 0;
    textViewDidChange();
    return true;
}

void LauncherViewController::insertText(const std::u16string& text) {
    if (!firstResponder_ || text.empty()) return;
    if (composing())
        replace(markedStart_, markedLength_, text, false);
    else
        replace(caret_, 0, text, false);
}

void LauncherViewController::deleteBackward() {
    // A composition takes its own keys.
    if (!firstResponder_ || composing() || caret_ <= 0) return;
    int64_t n = 1;
    if (caret_ >= 2 && IsSurrogate(text_[caret_ - 1]) && IsSurrogate(text_[caret_ - 2])) n = 2;
    replace(caret_ - n, n, std::u16string(), false);
}

void LauncherViewController::deleteForward() {
    if (!firstResponder_ || composing() || caret_ >= Length(text_)) return;
    int64_t n = 1;
    if (caret_ + 1 < Length(text_) && IsSurrogate(text_[caret_]) && IsSurrogate(text_[caret_ + 1]))
        n = 2;
    // The caret stays where it is (the engine may have set a new one).
    replace(caret_, n, std::u16string(), false);
}

void LauncherViewController::setMarkedText(const std::u16string& text) {
    if (!firstResponder_) return;
    if (text.empty() && !composing()) return;
    const int64_t at = composing() ? markedStart_ : caret_;
    replace(at, markedLength_, text, !text.empty());
}

bool LauncherViewController::shouldChangeTextInRange(int64_t, int64_t length,
                                                     const std::u16string& text) {
    if ((text == u"\n" || text == u"\r") && (!isMultiLines || returnValue != 6)) {
        endWithReturn();
        return false;
    }
    // Deleting is always allowed, even from a text that came in over the
    // limit (the engine's own text may be longer): otherwise it could never
    // be shortened.
    if (composing() || Length(text) <= length) return true;
    return lastSize - length + Length(text) < maxSize;
}

bool LauncherViewController::allowedUnit(char16_t unit) const {
    if (unit <= kHighestPlainUnit || !IsSurrogate(unit)) return true;
    for (int allowed : charCount)
        if (allowed != 0 && allowed == unit) return true;
    return false;
}

void LauncherViewController::textViewDidChange() {
    if (caret_ > 0 && caret_ <= Length(text_) && !allowedUnit(text_[caret_ - 1])) {
        Sys_Log(kLogInfo, "无效字符 pos=%lu", static_cast<unsigned long>(caret_));
        text_ = savedText_;
        caret_ = Clamp(savedCaret_, 0, Length(text_));
        markedLength_ = 0;
        return;
    }
    if (Length(text_) > maxSize - 1 && !composing()) {
        int64_t excess = Length(text_) - (maxSize - 1);
        const int64_t cut = Clamp(excess, 0, caret_);
        text_.erase(static_cast<size_t>(caret_ - cut), static_cast<size_t>(cut));
        caret_ -= cut;
        excess -= cut;
        // Too little before the caret: the rest goes from the end.
        if (excess > 0) text_.resize(static_cast<size_t>(Length(text_) - excess));
    }
    // The engine hears every change, composed or committed: the box shows
    // and reports the composition as it grows, and its commit (or its
    // taking back) is one change more.
    if (text_ == savedText_) {
        savedCaret_ = caret_;
        return;
    }
    const int64_t change = Length(text_) - lastSize;
    // Noted before the engine hears of it: its answer may set a new text.
    savedText_ = text_;
    lastSize = Length(text_);
    savedCaret_ = caret_;
    EditBox_OnChange(ToUtf8(text_).c_str(), change, 1);
}

void LauncherViewController::endWithReturn() {
    firstResponder_ = false;
    markedLength_ = 0;
    EditBox_OnChange(ToUtf8(text_).c_str(), 0, 0);
}

void LauncherViewController::keyboardDidChangeFrame(int64_t heightPixels) {
    bKeyboardWillShow = heightPixels > 0;
    sendKeyboardHeight(heightPixels);
}

void LauncherViewController::sendKeyboardHeight(int64_t heightPixels) {
    EditBox_OnKeyboardHeight(bKeyboardWillShow ? heightPixels : 0);
}

// ---- Bridge functions ----

void objC_StartEditInput(int start, int maxLength, int multiLine, const char16_t* text, int top,
                         int height, int secret, int returnType, int flags) {
    LauncherViewController* controller = Bridge_ViewController();
    if (!controller) return;
    controller->initNewEdit(start, maxLength, multiLine, text ? std::u16string(text) : u"", top,
                            height, secret, returnType, flags);
}

void objC_SetEditSelection(int position) {
    if (LauncherViewController* controller = Bridge_ViewController())
        controller->setSelection(position);
}

void objC_SetEditText(const char* text) {
    if (LauncherViewController* controller = Bridge_ViewController())
        controller->setEditText(FromUtf8(text));
}
