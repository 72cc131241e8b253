#include "shell/bridge/registered_views.h"

namespace {
ZerithView* g_view = nullptr;
EditInputState* g_textInput = nullptr;
}  // namespace

void objC_SetDrawingView(ZerithView* view) {
    g_view = view;
}
void objC_SetViewController(EditInputState* textInput) {
    g_textInput = textInput;
}
ZerithView* Bridge_DrawingView() {
    return g_view;
}
EditInputState* Bridge_ViewController() {
    return g_textInput;
}
