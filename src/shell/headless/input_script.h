#pragma once
// The headless runner's input script: one command per line, run in order, so
// every behaviour can be driven and seen without a display. Blank lines and
// lines starting with "#" are skipped. Coordinates are canvas pixels.
//
//   tick [N]                  run N frames (1 when N is left out)
//   wait MS                   run the frames that cover MS milliseconds
//   down X Y | move X Y | up X Y
//                             the mouse as touch 0: press, drag, release
//   touches PHASE K X Y ...   several fingers in one callback: PHASE is down,
//                             move, up or cancel, each finger a key K (any
//                             integer naming it from down to up) and X Y
//   pause | resume            the application loses or regains the foreground
//   rotate                    the device turns (to landscape when the canvas is
//                             portrait, else back to portrait)
//   network none|cellular|wlan  the network changes
//   sensor KIND X Y Z         a sensor reading as its source gives it: kind 0
//                             acceleration in g, 1 yaw, pitch and roll in
//                             radians, 2 raw magnetometer values
//   fix LAT LON [ACCURACY [ALTITUDE [SPEED [COURSE]]]]
//                             a location fix in degrees, metres, metres a
//                             second and degrees, stamped with the run's clock
//   shot NAME                 writes the framebuffer as NAME (a relative path
//                             below the screenshot folder)
//   exit                      asks the engine to exit
#include <cstdint>
#include <string>
#include <vector>

#include "shell/services/location_reading.h"
#include "shell/window/zerith_view.h"

enum class ScriptOp {
    kTick, kWait, kMouse, kTouches, kPause, kResume, kRotate, kNetwork, kSensor, kFix, kShot, kExit
};
enum class TouchPhase { kBegan, kMoved, kEnded, kCancelled };

struct ScriptCommand {
    ScriptOp op = ScriptOp::kTick;
    int line = 0;
    // frames (tick), milliseconds (wait), reachability 0/1/2 (network), kind (sensor)
    int64_t value = 0;
    double reading[3] = {0, 0, 0};  // sensor
    LocationReading fix;            // fix (its time is taken when it runs)
    TouchPhase phase = TouchPhase::kBegan;
    std::vector<TouchContact> touches;  // the mouse is key 0
    std::string name;  // shot
};

// Most fingers one "touches" line may name; beyond ten slots the table has
// no room, which a script may want to show.
constexpr int kScriptMaxTouches = 20;
// Largest script accepted, in bytes.
constexpr size_t kScriptMaxBytes = 1 << 20;

// Parses a whole script; false with "line N: reason" on the first bad line.
bool InputScript_Parse(const std::string& text, std::vector<ScriptCommand>* commands,
                       std::string* error);
// Whether a screenshot name stays below its folder: relative, no ".."
// component, no empty name.
bool InputScript_IsSafeName(const std::string& name);
