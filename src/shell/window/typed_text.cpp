/*
 * Typed-text ops go to the engine's input queue and come back through TypedText_Apply, the sink
 * that hands each one to the registered view controller; the listener is told first, even when no
 * controller is registered.
 */
#include "shell/window/typed_text.h"

#include "engine/core/engine.h"
#include "shell/bridge/registered_views.h"
#include "shell/window/launcher_view_controller.h"

namespace {
TypedTextListener g_listener = nullptr;
}  // namespace

void TypedText_SetListener(TypedTextListener listener) {
    g_listener = listener;
}

bool TypedText_Type(InputTextOp op, const std::u16string& text) {
    const int queued =
        Engine_QueueText(op, text.data(), static_cast<int64_t>(text.size()));
    // A result of 0 or more came from the queue: 1 queued, 0 refused; only a negative one applies
    // the op here at once.
    if (queued >= 0) return queued == 1;
    TypedText_Apply(op, text.data(), static_cast<int64_t>(text.size()));
    return true;
}

void TypedText_Apply(int op, const char16_t* text, int64_t units) {
    LauncherViewController* controller = Bridge_ViewController();
    const bool placed = controller && controller->isEditing();
    if (g_listener) g_listener(op, placed);
    if (!controller) return;
    // Null text or a count of 0 or less gives an empty string, so Backspace and Delete need no
    // text.
    const std::u16string typed =
        text && units > 0 ? std::u16string(text, static_cast<size_t>(units)) : std::u16string();
    switch (op) {
        case kInputTextInsert: controller->insertText(typed); break;
        case kInputTextCompose: controller->setMarkedText(typed); break;
        case kInputTextBackspace: controller->deleteBackward(); break;
        case kInputTextDeleteForward: controller->deleteForward(); break;
        default: break;
    }
}
