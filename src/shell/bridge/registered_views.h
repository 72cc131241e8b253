#pragma once
// The shell objects the bridge functions reach: the drawing view and the
// root view controller, whose text-input overlay edits a box for the
// engine. The shell registers both at start and takes them back at
// shutdown. A bridge function that needs one of them does nothing and
// answers 0 or none while it is not registered. Main thread.
class ZerithView;
class LauncherViewController;

void objC_SetDrawingView(ZerithView* view);
void objC_SetViewController(LauncherViewController* controller);

// The registered objects, or null.
ZerithView* Bridge_DrawingView();
LauncherViewController* Bridge_ViewController();
