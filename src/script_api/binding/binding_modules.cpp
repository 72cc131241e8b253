/*
 * Keeps the thirty binding modules in a fixed open order and hands them to the script host. It
 * also installs a watch so that each argument list the host lends to a handler is a live handle
 * only while lent. Unregister undoes both and then empties every handle table.
 */
#include "script_api/binding/binding_modules.h"

#include "engine/script/script.h"
#include "script_api/binding/binding_handles.h"

namespace {

const ScriptModule* const kModules[kScriptLibraryModules] = {
    &kKvStoreModule,   &kElementTreeModule,   &kListModule,      &kScrollBarModule,
    &kXmlModule,       &kJsonModule,          &kComponentModule, &kTimerModule,
    &kTextMetricsModule, &kContactPickerModule, &kSystemModule,  &kUrlModule,
    &kDialerModule,    &kChartModule,         &kGalleryModule,   &kListViewModule,
    &kPanoramaModule,  &kTreeModule,          &kCoverFlowModule, &kMailModule,
    &kSensorModule,    &kCameraModule,        &kLocationModule,  &kCalendarModule,
    &kAlarmModule,     &kImageModule,         &kGatefoldModule,  &kAnimationModule,
    &kInputModule,     &kNativeBridgeModule,
};

// Holds are counted, so a list lent twice stays live until it is retired twice.
void LendList(const _tagDISPPARAMS* list) { ScriptHandles_Add(kHandleArgList, list); }
void RetireList(const _tagDISPPARAMS* list) { ScriptHandles_Remove(kHandleArgList, list); }

}  // namespace

const ScriptModule* const* ScriptLibrary_Modules() { return kModules; }

int ScriptLibrary_Register() {
    for (const ScriptModule* module : kModules) ScriptApi_RegisterModule(module);
    ScriptListWatch watch{LendList, RetireList};
    ScriptHost_SetListWatch(&watch);
    return 1;
}

void ScriptLibrary_Unregister() {
    ScriptHost_SetListWatch(nullptr);
    ScriptApi_ClearModules();
    // Argument-list handles still lent go too, along with every other registered kind.
    ScriptHandles_Clear();
}
