/*
 * Holds the registered drawing view and view controller in two file-local pointers: the objC_
 * setters write them and the Bridge_ getters read them back.
 */
#include "shell/bridge/registered_views.h"

namespace {
ZerithView* g_view = nullptr;
LauncherViewController* g_controller = nullptr;
}  // namespace

void objC_SetDrawingView(ZerithView* view) {
    g_view = view;
}
void objC_SetViewController(LauncherViewController* controller) {
    g_controller = controller;
}
ZerithView* Bridge_DrawingView() {
    return g_view;
}
LauncherViewController* Bridge_ViewController() {
    return g_controller;
}
