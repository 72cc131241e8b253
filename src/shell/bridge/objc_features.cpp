// Voice input, the application manager, the scanners, usage reports and
// payments: Linux offers none of them here, so each answers the fixed value
// of a device without it. (The map view is objc_map_view.cpp's.)
#include "shell/bridge/objc_device.h"
#include "shell/bridge/url_opener.h"

int objC_VoiceInput_Start(const char*, const char*) { return 1; }
const char* objC_VoiceInput_GetText() { return nullptr; }

int objC_AppManager_OpenURL(const char* url) { return UrlOpener_Open(url); }
// No messaging or microblog applications are installed here.
const char* objC_AppManager_IsAppInstalled(const char*) { return ""; }

// The scanner never scans, reports go nowhere and no payment is made: each
// stub answers what it was given.
int64_t objC_Scanner_Stub(int64_t value, const char*) { return value; }
int64_t objC_UmsAgent_Stub(int64_t method, const char*, const char*, int64_t) { return method; }
const char* objC_Bestpay_Stub(const char* order) { return order; }
