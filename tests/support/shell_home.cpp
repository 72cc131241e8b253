#include "support/shell_home.h"

#include "platform/hook.h"
#include "platform/mirror_image.h"
#include "platform/port_request.h"
#include "platform/port_services.h"
#include "platform/vfs.h"
#include "shell/calendar_store.h"
#include "shell/calendar_engine.h"
#include "shell/contact_engine.h"
#include "shell/dialogs.h"
#include "shell/host_state.h"
#include "shell/main_thread_queue.h"
#include "shell/sensor_engine.h"
#include "shell/shell_bridge.h"
#include "shell/user_defaults.h"

namespace testsupport {

namespace {
void ResetAll() {
    Host_Reset();
    UserDefaults_Reload();
    CalendarStore_Reload();
    CalendarEngine_ResetIds();
    ContactEngine_Reset();
    SensorEngine_Reset();
    LocationEngine_Reset();
    Dialogs_Reset();
    PortRequests_Reset();
    Sys_ResetSmsTime();
    MainQueue_Reset();
}
}  // namespace

ShellHome::ShellHome() {
    ResetAll();
    Host_SetHomeFolder(path());
    Host_SetPowerSupplyFolder(path() + "/no-power-supplies");
    Shell_InstallBridge();
}

ShellHome::~ShellHome() {
    Shell_Shutdown();
    MirrorImage_ReleaseAll();
    ResetAll();
    Vfs_ResetDriveCache();
}

}  // namespace testsupport
