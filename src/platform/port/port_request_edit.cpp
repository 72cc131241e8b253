/*
 * Holds text input requests of all three modes in one PortRequestSet, each with its own serial,
 * and copies title and text into fixed buffers at creation. Opening a dialog or showing the inline
 * input first makes the request current. After that the shell's dialog result, typing changes and
 * keyboard heights go to the current request. EditDialog_ResultTo and EditBox_OnEnded instead find
 * their request by serial, so a late answer reaches only the request it belongs to. The dialog
 * style is one module-wide flag.
 */
#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/port_request.h"
#include "platform/port/port_request_internal.h"
#include "platform/port/port_request_set.h"
#include "platform/text/str.h"

namespace {

PortRequestSet<EditRequest> g_edits;
int g_dialogStyle = 0;
int64_t g_lastSerial = 0;

EditRequest* Create(const EditDescriptor* descriptor, int64_t mode) {
    if (!descriptor) return nullptr;
    auto* request = static_cast<EditRequest*>(Mem_Calloc(1, sizeof(EditRequest)));
    if (!request) return nullptr;
    // A longer title or text is cut to 255 or 11263 units, so the zeroed buffer keeps its
    // terminator.
    if (descriptor->title) WStr_NCpy(request->title, descriptor->title, kEditTitleUnits - 1);
    if (descriptor->text) WStr_NCpy(request->text, descriptor->text, kEditTextUnits - 1);
    request->done = descriptor->done;
    request->change = descriptor->change;
    request->keyboard = descriptor->keyboard;
    request->user = descriptor->user;
    request->inputOptions = descriptor->inputOptions;
    request->maxLength = descriptor->maxLength;
    request->layout = descriptor->layout;
    request->mode = mode;
    request->serial = ++g_lastSerial;
    if (!g_edits.Adopt(request)) return nullptr;
    g_edits.MakeCurrent(request);
    // This is set only here, so the style follows creation order. After an alt request and then a
    // plain one are created, opening either dialog uses style 0.
    g_dialogStyle = mode == kEditModeDialogAlt ? 1 : 0;
    return request;
}

int OpenDialog(EditRequest* request) {
    if (!g_edits.MakeCurrent(request)) return 0;
    ObjC().EditDialogInit(g_dialogStyle, 256, request->title, request->text);
    return 1;
}

}  // namespace

EditRequest* EditBox_Create(const EditDescriptor* d) { return Create(d, kEditModeDialog); }
EditRequest* EditBox_CreateAlt(const EditDescriptor* d) { return Create(d, kEditModeDialogAlt); }
EditRequest* EditBox_CreateInline(const EditDescriptor* d) { return Create(d, kEditModeInline); }

void EditBox_Free(EditRequest* request) { g_edits.Free(request); }
void EditBox_FreeAlt(EditRequest* request) { g_edits.Free(request); }
void EditBox_FreeInline(EditRequest* request) { g_edits.Free(request); }
void EditBox_FreeAll() { g_edits.FreeAll(); }

int EditBox_GetDialogStyle() { return g_dialogStyle; }

int EditDialog_Open(EditRequest* request) { return OpenDialog(request); }
int EditDialog_OpenAlt(EditRequest* request) { return OpenDialog(request); }

int EditBox_Show(EditRequest* request, int show) {
    // Only a live request can be shown; it becomes current so that changes and keyboard heights
    // reach it.
    if (!g_edits.MakeCurrent(request)) return 0;
    const EditLayout& at = request->layout;
    ObjC().StartEditInput(show, static_cast<int>(request->maxLength),
                          static_cast<int>(at.lineMode), request->text,
                          static_cast<int>(at.screenY), static_cast<int>(at.height),
                          static_cast<int>(at.password), static_cast<int>(at.returnType),
                          static_cast<int>(request->inputOptions));
    return 1;
}

void EditBox_SetSelection(int64_t position) {
    ObjC().SetEditSelection(static_cast<int>(position));
}

void EditBox_SetText(const WChar* text) {
    MemPtr<char> utf8(WStr_ToUtf8Dup(text ? text : u""));
    // When the conversion fails, nothing is sent to the shell.
    if (utf8) ObjC().SetEditText(utf8.get());
}

namespace {

void AnswerDialog(EditRequest* request, const char* text, int accepted) {
    if (!request || !request->done) return;
    if (!accepted) {
        request->done(request, request->user, 1, nullptr);
        return;
    }
    MemPtr<WChar> wide(Str_Utf8ToWDup(text ? text : ""));
    // A failed conversion of an accepted text makes no callback at all. A cancel, by contrast,
    // always calls with status 1 and null.
    if (wide) request->done(request, request->user, 0, wide.get());
}

}  // namespace

void EditDialog_Result(const char* text, int accepted) {
    AnswerDialog(g_edits.current(), text, accepted);
}

void EditDialog_ResultTo(int64_t serial, const char* text, int accepted) {
    if (serial <= 0) return;
    AnswerDialog(g_edits.FindIf([serial](const EditRequest* r) { return r->serial == serial; }),
                 text, accepted);
}

void EditBox_OnChange(const char* text, int64_t change, int changing) {
    EditRequest* request = g_edits.current();
    if (!request || !request->change) return;
    MemPtr<WChar> wide(Str_Utf8ToWDup(text ? text : ""));
    if (!wide) return;
    // Status 2 carries the length difference. When input has ended (changing 0), the difference is
    // forced to 0.
    request->change(request, request->user, changing ? 2 : 0, wide.get(), changing ? change : 0);
}

void EditBox_OnKeyboardHeight(int64_t height) {
    EditRequest* request = g_edits.current();
    // The keyboard callback gets only the user pointer and the height, not the request.
    if (request && request->keyboard) request->keyboard(request->user, height);
}

int EditBox_CurrentPlace(int64_t* x, int64_t* y, int64_t* width, int64_t* height) {
    EditRequest* request = g_edits.current();
    if (!request) return 0;
    if (x) *x = request->layout.placeX;
    if (y) *y = request->layout.placeY;
    if (width) *width = request->layout.placeWidth;
    if (height) *height = request->layout.placeHeight;
    return 1;
}

int64_t EditBox_CurrentSerial() {
    EditRequest* request = g_edits.current();
    return request ? request->serial : 0;
}

void EditBox_OnEnded(int64_t serial, const char* text) {
    if (serial <= 0) return;
    // Only live requests are searched, so a request freed since the shell noted its serial gets
    // nothing.
    EditRequest* request =
        g_edits.FindIf([serial](const EditRequest* r) { return r->serial == serial; });
    if (!request || !request->change) return;
    MemPtr<WChar> wide(Str_Utf8ToWDup(text ? text : ""));
    if (!wide) return;
    request->change(request, request->user, 0, wide.get(), 0);
}
