#pragma once
// Stand-ins for the engine's observer components "Vestrel_SenceObserver"
// and "Vestrel_RequireObserver", so the page runtime's fetch paths run end
// to end in tests: a page that arrives is loaded again and handed to the
// navigation, template data that arrives fills its element, a group of
// header files reports when its last file is in. Register after
// Component_Init.
namespace testsupport {

void RegisterFakePageObservers();

}  // namespace testsupport
