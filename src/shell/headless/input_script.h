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
//   text "TEXT"               typed (or pasted) into the box being edited; it
//                             commits a composition in progress (typed with no
//                             box being edited, it stops the run with an error)
//   compose "TEXT"            the input method's composition at the caret
//                             ("" takes it back)
//   key return|backspace|delete
//                             an editing key while a box is edited
//   keyboard H                a keyboard H pixels high comes up (0: it goes)
//   answer edit "TEXT"|cancel the open edit dialog: OK with TEXT, or cancel
//   answer contacts [N ...]|cancel
//                             the open contact dialog: OK with the rows N
//                             (from 0, in address-book order) chosen, or cancel
//   answer date "YYYY-MM-DD"|cancel
//   answer time "HH:MM:SS"|cancel
//                             the open date or time picker: confirmed with the
//                             value, or cancelled
//                             (in a run with a script, dialogs and pickers
//                             wait for these; answering one that is not open
//                             stops the run with an error)
//   shot NAME                 writes the framebuffer as NAME (a relative path
//                             below the screenshot folder)
//   exit                      asks the engine to exit
//
// TEXT is UTF-8 between double quotes, with \" for a quote, \\ for a
// backslash and \n for a line break.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/services/location_reading.h"
#include "shell/window/zerith_view.h"

enum class ScriptOp {
    kTick, kWait, kMouse, kTouches, kPause, kResume, kRotate, kNetwork, kSensor, kFix, kShot, kExit,
    kText, kCompose, kKey, kKeyboard, kAnswer
};
// What an "answer" line answers.
enum class ScriptDialog { kEdit, kContacts, kDate, kTime };
// Editing keys.
enum class ScriptKey { kReturn, kBackspace, kDelete };
enum class TouchPhase { kBegan, kMoved, kEnded, kCancelled };

struct ScriptCommand {
    ScriptOp op = ScriptOp::kTick;
    int line = 0;
    // frames (tick), milliseconds (wait), reachability 0/1/2 (network), kind
    // (sensor), pixels (keyboard)
    int64_t value = 0;
    double reading[3] = {0, 0, 0};  // sensor
    LocationReading fix;            // fix (its time is taken when it runs)
    TouchPhase phase = TouchPhase::kBegan;
    std::vector<TouchContact> touches;  // the mouse is key 0
    std::string name;  // shot
    std::string text;  // text, compose (UTF-8)
    ScriptKey key = ScriptKey::kReturn;
    ScriptDialog dialog = ScriptDialog::kEdit;  // answer
    bool accepted = false;                     // answer: OK (true) or cancel
    std::vector<int64_t> rows;                 // answer contacts
};
// Most rows one "answer contacts" line may choose.
constexpr size_t kScriptMaxRows = 10000;

// Most fingers one "touches" line may name; beyond ten slots the table has
// no room, which a script may want to show.
constexpr int kScriptMaxTouches = 20;
// Longest text one "text" or "compose" line may carry, in bytes.
constexpr size_t kScriptMaxTextBytes = 64 * 1024;
// Tallest keyboard a script may raise, in pixels.
constexpr int64_t kScriptMaxKeyboard = 100000;
// Largest script accepted, in bytes.
constexpr size_t kScriptMaxBytes = 1 << 20;

// Parses a whole script; false with "line N: reason" on the first bad line.
bool InputScript_Parse(const std::string& text, std::vector<ScriptCommand>* commands,
                       std::string* error);
// Whether a screenshot name stays below its folder: relative, no ".."
// component, no empty name.
bool InputScript_IsSafeName(const std::string& name);
