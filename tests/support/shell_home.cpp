/*
 * Gives each shell test a fresh temporary home and a shell set up as the launcher sets it, then
 * takes it all down. Construction and destruction both run the same wipe of process-wide shell,
 * service and port state, so state left by an earlier test and state made by this one are cleared
 * alike.
 */
#include "support/shell_home.h"

#include "platform/files/vfs.h"
#include "platform/port/port_request.h"
#include "platform/port/port_services.h"
#include "platform/threads/hook.h"
#include "platform/zip/mirror_image.h"
#include "shell/bridge/registered_views.h"
#include "shell/bridge/shell_bridge.h"
#include "shell/services/calendar_engine.h"
#include "shell/services/calendar_store.h"
#include "shell/services/camera_engine.h"
#include "shell/services/call_history.h"
#include "shell/services/contact_engine.h"
#include "shell/services/dialogs.h"
#include "shell/services/location_engine.h"
#include "shell/services/mail_engine.h"
#include "shell/services/notification_engine.h"
#include "shell/services/sensor_engine.h"
#include "shell/start/host_state.h"
#include "shell/start/host_timers.h"
#include "shell/start/main_thread_queue.h"
#include "shell/start/user_defaults.h"

namespace testsupport {

namespace {
void ResetAll() {
    Host_Reset();
    UserDefaults_Reload();
    CalendarStore_Reload();
    CalendarEngine::sharedInstance()->reset();
    NotificationEngine::sharedInstance()->reset();
    ContactEngine::sharedInstance()->reset();
    CameraEngine::sharedInstance()->reset();
    MailEngine::sharedInstance()->reset();
    CHCallHistory::sharedInstance()->setDatabasePath("");
    SensorEngine::sharedInstance()->reset();
    LocationEngine::sharedInstance()->reset();
    HostTimers_Reset();
    Dialogs_Reset();
    PortRequests_Reset();
    Sys_ResetSmsTime();
    MainQueue_Reset();
}
}  // namespace

ShellHome::ShellHome() {
    // The wipe comes first so that it cannot undo the home folder, bridge, view and controller set
    // up after it.
    ResetAll();
    Host_SetHomeFolder(path());
    Host_SetPowerSupplyFolder(path() + "/no-power-supplies");
    Shell_InstallBridge();
    objC_SetDrawingView(&view_);
    controller_.viewDidLoad();
}

ShellHome::~ShellHome() {
    // Shutdown comes before the wipe, the reverse of construction, and the drive cache is dropped
    // last.
    Shell_Shutdown();
    MirrorImage_ReleaseAll();
    ResetAll();
    Vfs_ResetDriveCache();
}

}  // namespace testsupport
