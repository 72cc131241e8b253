#pragma once
// What the user types into the text-input overlay (typed and pasted text,
// the input method's composition, Backspace, Delete, Return) takes the one
// path of the user's input: it waits in the engine's input queue and is
// applied to the overlay in the frame's input turn, in the order it was made
// with the taps and keys around it, so a tap that moves the caret and the
// Backspace after it act in that order however fast they came. The desktop
// window and the headless runner's script type through here. Main thread.
#include <string>

#include "engine/input/input_queue.h"

// Queues the op (an InputTextOp) with its text; without a running engine it
// is applied at once. False when the engine refused it (the host is told).
bool TypedText_Type(InputTextOp op, const std::u16string& text = std::u16string());
// Return: a line break typed.
inline bool TypedText_Return() {
    return TypedText_Type(kInputTextInsert, u"\n");
}

// Told of each typed event as it is applied: whether a box was being edited
// to take it (without one the event changes nothing). Null: nobody is told.
using TypedTextListener = void (*)(int op, bool placed);
void TypedText_SetListener(TypedTextListener listener);

// The engine's text sink (Engine_SetTextSink): applies one typed event to
// the registered view controller.
void TypedText_Apply(int op, const char16_t* text, int64_t units);
