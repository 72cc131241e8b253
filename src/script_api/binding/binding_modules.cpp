#include "script_api/binding/binding_modules.h"

#include "engine/script/script.h"
#include "script_api/binding/binding_handles.h"

// Modules whose functions come with their own element classes, services or
// formats; registered empty so that every module keeps its place.
const ScriptModule kListModule = {"list", nullptr, nullptr, nullptr};
const ScriptModule kScrollBarModule = {"scroll bar", nullptr, nullptr, nullptr};
const ScriptModule kXmlModule = {"XML", nullptr, nullptr, nullptr};
const ScriptModule kJsonModule = {"JSON", nullptr, nullptr, nullptr};
const ScriptModule kChartModule = {"chart", nullptr, nullptr, nullptr};
const ScriptModule kGalleryModule = {"gallery", nullptr, nullptr, nullptr};
const ScriptModule kListViewModule = {"list view", nullptr, nullptr, nullptr};
const ScriptModule kPanoramaModule = {"panorama", nullptr, nullptr, nullptr};
const ScriptModule kTreeModule = {"tree", nullptr, nullptr, nullptr};
const ScriptModule kCoverFlowModule = {"cover flow", nullptr, nullptr, nullptr};
const ScriptModule kImageModule = {"image", nullptr, nullptr, nullptr};
const ScriptModule kGatefoldModule = {"gatefold", nullptr, nullptr, nullptr};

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
    ScriptHandles_Clear();
}
