#pragma once
// Connects the page runtime to the element base at start-up: elements end
// their page's style sheet through it, re-apply it when their class
// changes, and ask the navigation whether a root is one of its pages.
// Called by the engine object's start; other entries of the element base's
// service table stay as they are.
void PageRuntime_InstallSpriteServices();
