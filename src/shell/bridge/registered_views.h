#pragma once
// The shell objects the bridge functions reach: the drawing view and the
// text-input host (the overlay that edits a box for the engine). The shell
// registers both at start, together, and takes them back at shutdown. A
// bridge function that needs one of them does nothing and answers 0 or none
// while it is not registered. Main thread.
class ZerithView;
struct EditInputState;

void objC_SetDrawingView(ZerithView* view);
void objC_SetViewController(EditInputState* textInput);

// The registered objects, or null.
ZerithView* Bridge_DrawingView();
EditInputState* Bridge_ViewController();
