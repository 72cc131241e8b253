/*
 * Gives the engine's built-in component list a registrar function for each feature component,
 * keyed by name, so that booting the engine registers these components through them.
 */
#include "components/feature_components.h"

#include "components/app_manager/app_manager.h"
#include "components/barcode_scanner/barcode_scanner.h"
#include "components/bestpay/bestpay.h"
#include "components/des/des_component.h"
#include "components/logo_scanner/logo_scanner.h"
#include "components/map_view/map_view.h"
#include "components/media_player/media_player.h"
#include "components/ums_agent/ums_agent.h"
#include "components/voice_input/voice_input.h"
#include "components/web_browser/web_browser.h"
#include "engine/core/builtin_components.h"

// This must run before EngineBoot, since the registrars are only read when the engine boots.
void Components_Install() {
    BuiltinComponents_SetRegistrar(u"LogoScanner", RegisterLogoScannerComponent);
    BuiltinComponents_SetRegistrar(u"mediaplayer", RegisterMediaPlayerComponent);
    BuiltinComponents_SetRegistrar(u"WebBrowser", RegisterWebBrowserComponent);
    // Each name here is the one the component's own registrar registers, such as "DES" in
    // RegisterDESComponent; the spelling must match exactly, as with the lower-case "mediaplayer".
    BuiltinComponents_SetRegistrar(u"DES", RegisterDESComponent);
    BuiltinComponents_SetRegistrar(u"MapView", RegisterMapViewComponent);
    BuiltinComponents_SetRegistrar(u"VoiceInput", RegisterVoiceInputComponent);
    BuiltinComponents_SetRegistrar(u"BarcodeScanner", RegisterBarcodeScannerComponent);
    BuiltinComponents_SetRegistrar(u"UmsAgent", RegisterUmsAgentComponent);
    BuiltinComponents_SetRegistrar(u"Bestpay", RegisterBestpayComponent);
    BuiltinComponents_SetRegistrar(u"AppManager", RegisterAppManagerComponent);
}
