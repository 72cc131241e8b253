#pragma once
// The fixed answers of the device-port entries of the bridge table: what a
// device without the feature gives, used until a shell installs its own.
#include "platform/port/objc_bridge.h"

// Fills every device-port entry of the table with its fixed answer.
void ObjCDevice_Defaults(ObjCBridge& table);
// Puts the fixed answer of defaults into every device-port entry left null.
void ObjCDevice_FillGaps(ObjCBridge& table, const ObjCBridge& defaults);
