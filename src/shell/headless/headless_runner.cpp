#include "shell/headless/headless_runner.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "engine/core/engine.h"
#include "graphics/codec/svg_worker_client.h"
#include "graphics/gl/gl_ext.h"
#include "platform/base/mem.h"
#include "platform/port/sys_info.h"
#include "platform/text/str.h"
#include "platform/threads/hook.h"
#include "platform/time/clock.h"
#include "shell/headless/headless_context.h"
#include "shell/headless/input_script.h"
#include "shell/bridge/plugin_exec.h"
#include "shell/services/dialogs.h"
#include "shell/services/network_monitor.h"
#include "shell/services/location_engine.h"
#include "shell/services/sensor_engine.h"
#include "shell/start/host_state.h"
#include "shell/start/launcher.h"
#include "shell/start/shell_files.h"
#include "shell/window/launcher_view_controller.h"
#include "shell/window/typed_text.h"
#include "shell/window/zerith_view.h"

namespace {

// The run's own clock: it stands still within a frame and moves 16 ms between
// frames, so a run shows the same pictures however busy the machine is. Page
// code sees only this clock, but its work is measured on the clock the run
// started on (the host's, named the work clock): the time budget cuts a call,
// and ends a frame's page code, after the same time as in a window, and a
// call that never returns costs the budget and no more.
std::mutex g_clockLock;
int64_t g_virtualUs = 0;
SysClockFunction g_hostClock = nullptr;

int64_t VirtualClock() {
    std::lock_guard<std::mutex> hold(g_clockLock);
    return g_virtualUs;
}

// Moves the run's clock on.
void AdvanceVirtualClock(int64_t us) {
    std::lock_guard<std::mutex> hold(g_clockLock);
    g_virtualUs += us;
}

class ClockScope {
public:
    explicit ClockScope(bool virtualTime) : active_(virtualTime) {
        if (!active_) return;
        // The run starts at the time the clock in use shows now.
        {
            std::lock_guard<std::mutex> hold(g_clockLock);
            g_hostClock = Sys_SetClock(nullptr);
            g_virtualUs = g_hostClock();
        }
        outerWork_ = Sys_SetWorkClock(g_hostClock);
        Sys_SetClock(VirtualClock);
    }
    ~ClockScope() {
        if (!active_) return;
        Sys_SetClock(g_hostClock);
        Sys_SetWorkClock(outerWork_);
        std::lock_guard<std::mutex> hold(g_clockLock);
        g_hostClock = nullptr;
    }

private:
    bool active_;
    SysClockFunction outerWork_ = nullptr;
};

void Deliver(TouchPhase phase, const std::vector<TouchContact>& touches) {
    ZerithView& view = Launcher_View();
    const TouchContact* set = touches.data();
    int n = static_cast<int>(touches.size());
    switch (phase) {
        case TouchPhase::kBegan: view.touchesBegan(set, n); break;
        case TouchPhase::kMoved: view.touchesMoved(set, n); break;
        case TouchPhase::kEnded: view.touchesEnded(set, n); break;
        case TouchPhase::kCancelled: view.touchesCancelled(set, n); break;
    }
}

std::u16string Utf16(const std::string& utf8) {
    MemPtr<WChar> wide(Str_Utf8ToWDup(utf8.c_str()));
    return wide ? std::u16string(wide.get()) : std::u16string();
}

// The lines of the script's text commands whose text waits in the input
// queue, oldest first, and the first of them applied with no box being
// edited (0: none): the run stops there, as an answer with no dialog open
// does.
struct TypedLines {
    std::deque<int> waiting;
    int unplaced = 0;
};
TypedLines* g_typedLines = nullptr;

void OnTyped(int op, bool placed) {
    if (!g_typedLines || op != kInputTextInsert || g_typedLines->waiting.empty()) return;
    const int line = g_typedLines->waiting.front();
    g_typedLines->waiting.pop_front();
    if (!placed && g_typedLines->unplaced == 0) g_typedLines->unplaced = line;
}

// Hears the typed text of the run while it lives.
class TypedLinesScope {
public:
    explicit TypedLinesScope(TypedLines* lines) {
        g_typedLines = lines;
        TypedText_SetListener(OnTyped);
    }
    ~TypedLinesScope() {
        TypedText_SetListener(nullptr);
        g_typedLines = nullptr;
    }
};

// A text command: its line waits with its text (a text the engine refused
// is never applied).
void TypeText(const ScriptCommand& c) {
    if (g_typedLines) g_typedLines->waiting.push_back(c.line);
    if (!TypedText_Type(kInputTextInsert, Utf16(c.text)) && g_typedLines &&
        !g_typedLines->waiting.empty() && g_typedLines->waiting.back() == c.line)
        g_typedLines->waiting.pop_back();
}

// An editing command of the script against the text-input overlay: typing
// waits in the input queue with the taps around it; the keyboard's height
// is the host's, told at once.
void Edit(const ScriptCommand& c) {
    switch (c.op) {
        case ScriptOp::kText: TypeText(c); break;
        case ScriptOp::kCompose: TypedText_Type(kInputTextCompose, Utf16(c.text)); break;
        case ScriptOp::kKey:
            if (c.key == ScriptKey::kReturn)
                TypedText_Return();
            else if (c.key == ScriptKey::kBackspace)
                TypedText_Type(kInputTextBackspace);
            else
                TypedText_Type(kInputTextDeleteForward);
            break;
        case ScriptOp::kKeyboard: Launcher_ViewController().keyboardDidChangeFrame(c.value); break;
        default: break;
    }
}

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// The script, as the user, answers the dialog or picker that waits for it.
bool AnswerDialog(const ScriptCommand& c, std::string* error) {
    bool answered = false;
    const char* what = "";
    switch (c.dialog) {
        case ScriptDialog::kEdit:
            answered = Dialogs_AnswerEdit(c.accepted, c.text);
            what = "no edit dialog is open";
            break;
        case ScriptDialog::kContacts:
            answered = Dialogs_AnswerContacts(c.accepted, c.rows);
            what = "no contact dialog is open, or it offers no such row";
            break;
        case ScriptDialog::kDate:
        case ScriptDialog::kTime:
            answered = DatePicker_Answer(c.dialog == ScriptDialog::kDate ? 0 : 1, c.accepted,
                                         c.text);
            what = c.dialog == ScriptDialog::kDate
                       ? "no date picker is open, or the date is not YYYY-MM-DD"
                       : "no time picker is open, or the time is not HH:MM:SS";
            break;
    }
    return answered || Fail(error, what);
}

// While it lives, dialogs and pickers wait for the script's answers.
class HeldDialogs {
public:
    explicit HeldDialogs(bool held) : held_(held) { Hold(held_); }
    ~HeldDialogs() { Hold(false); }

private:
    static void Hold(bool held) {
        Dialogs_HoldForScript(held);
        DatePicker_HoldForScript(held);
    }
    bool held_;
};

int FailStatus(std::string* error, const std::string& reason) {
    Fail(error, reason);
    return 1;
}

// The script's commands run against a started launcher. Frames are counted
// from 1; screenshots go below the folder.
struct HeadlessSession {
    std::string screenshots;
    std::vector<int64_t> shotFrames;
    bool realTime = false;
    int64_t frame = 0;
    HeadlessReport* report = nullptr;
    // The SVG worker's requests when the run last waited for its answers.
    int64_t asideRequests = 0;
    TypedLines typed;

    // Runs n frames (fewer when the engine stops); false with a reason when
    // a screenshot could not be written.
    bool RunFrames(int64_t n, std::string* error);
    bool Execute(const ScriptCommand& command, std::string* error);
    bool Shot(const std::string& name, std::string* error);
    void AwaitAside();
};

// Under the run's own clock what a frame asked the SVG worker for is in the
// frame after it, however busy the machine is: before a frame runs, the
// worker's answers to every request asked so far are waited for (within the
// worker's own limits: its start, CPU time and deadline), and a frame after
// answers draws the page again whole, as the engine's own frame loop does
// for the answers it takes. Answers taken since the last wait elsewhere (a
// picture a page waits for takes others on its way) count too: every
// request written since then is answered by now.
void HeadlessSession::AwaitAside() {
    const int answered = SvgWorker_WaitAll();
    const int64_t requests = SvgWorker_GetCounts().requests;
    if (answered > 0 || requests != asideRequests) Hook_DispatchEvent(kEventRepaint, 0, 0);
    asideRequests = requests;
}

bool HeadlessSession::RunFrames(int64_t n, std::string* error) {
    for (int64_t i = 0; i < n; ++i) {
        uint32_t start = Sys_GetTickUs();
        if (!realTime && !Launcher_EngineStopped()) AwaitAside();
        const bool running = Launcher_Frame();
        if (typed.unplaced != 0)
            return Fail(error, "line " + std::to_string(typed.unplaced) +
                                   ": no box is being edited to type the text into");
        if (!running) return true;
        ++frame;
        report->frames = frame;
        if (realTime)
            Launcher_PaceFrame(start);
        else
            AdvanceVirtualClock(kFrameIntervalMs * 1000);
        if (std::find(shotFrames.begin(), shotFrames.end(), frame) != shotFrames.end() &&
            !Shot(Launcher_FrameShotName(frame), error))
            return false;
    }
    return true;
}

bool HeadlessSession::Shot(const std::string& name, std::string* error) {
    if (screenshots.empty()) return Fail(error, "a screenshot needs --screenshots DIR");
    if (!InputScript_IsSafeName(name)) return Fail(error, "bad screenshot name " + name);
    std::string path = screenshots + "/" + name;
    if (!Launcher_WriteScreenshot(path)) return Fail(error, "cannot write " + path);
    report->shots.push_back(path);
    return true;
}

bool HeadlessSession::Execute(const ScriptCommand& c, std::string* error) {
    switch (c.op) {
        case ScriptOp::kTick: return RunFrames(c.value, error);
        case ScriptOp::kWait:
            return RunFrames((c.value + kFrameIntervalMs - 1) / kFrameIntervalMs, error);
        case ScriptOp::kMouse:
        case ScriptOp::kTouches: Deliver(c.phase, c.touches); return true;
        case ScriptOp::kPause: Launcher_SetActive(false); return true;
        case ScriptOp::kResume: Launcher_SetActive(true); return true;
        case ScriptOp::kRotate: Launcher_TurnDevice(); return true;
        case ScriptOp::kNetwork:
            // The script's network holds from now on: the machine's is not read.
            NetworkMonitor_SetOverride(static_cast<int>(c.value));
            Launcher_View().reachabilityChanged(static_cast<int>(c.value));
            return true;
        case ScriptOp::kSensor:
            SensorEngine::sharedInstance()->inject(static_cast<int>(c.value), c.reading[0],
                                                   c.reading[1], c.reading[2]);
            return true;
        case ScriptOp::kFix: {
            LocationReading fix = c.fix;
            fix.time = Sys_Time();
            LocationEngine::sharedInstance()->locationManagerDidUpdateToLocation(fix);
            return true;
        }
        case ScriptOp::kText:
        case ScriptOp::kCompose:
        case ScriptOp::kKey:
        case ScriptOp::kKeyboard: Edit(c); return true;
        case ScriptOp::kAnswer: return AnswerDialog(c, error);
        case ScriptOp::kShot: return Shot(c.name, error);
        case ScriptOp::kExit:
            // The engine stops in order at the next frame.
            Sys_RequestExit();
            return RunFrames(1, error);
    }
    return true;
}

}  // namespace

int Headless_Run(const LauncherOptions& options, HeadlessReport* report, std::string* error) {
    HeadlessReport local;
    if (!report) report = &local;
    *report = HeadlessReport{};
    std::vector<ScriptCommand> script;
    if (!options.script.empty()) {
        std::string text, reason;
        if (!ShellFile_Read(options.script, &text, kScriptMaxBytes))
            return FailStatus(error, "cannot read the script " + options.script);
        if (!InputScript_Parse(text, &script, &reason))
            return FailStatus(error, options.script + ": " + reason);
    }

    HeadlessSession session;
    session.screenshots = options.screenshots;
    session.shotFrames = options.shotFrames;
    session.realTime = options.realTime;
    session.report = report;
    session.asideRequests = SvgWorker_GetCounts().requests;
    int64_t frames = options.frames;
    if (frames < 0 && script.empty()) frames = kHeadlessDefaultFrames;
    // Without a script or chosen points, the first and the last frame are shown.
    if (!options.screenshots.empty() && script.empty() && session.shotFrames.empty())
        session.shotFrames = {1, frames};

    ClockScope clock(!options.realTime);
    // With a script, the script is the user who answers dialogs and pickers.
    HeldDialogs held(!script.empty());
    HeadlessContext context;
    // The software device draws into memory: no GL context at all.
    report->glContext = options.device == LauncherDevice::kGL;
    if (report->glContext && !context.Create(error)) return 1;
    GL_SetProcResolver(nullptr);
    if (!Launcher_Start(options, nullptr, error)) return 1;
    // However long the start took, the first frame is not stuck.
    if (!options.realTime) AdvanceVirtualClock(0);

    TypedLinesScope typedLines(&session.typed);
    bool ok = true;
    for (const ScriptCommand& command : script) {
        if (Launcher_EngineStopped()) break;
        std::string reason;
        if (!session.Execute(command, &reason)) {
            // A text with nothing to type into is told with its own line.
            const std::string line = session.typed.unplaced != 0
                                         ? std::string()
                                         : "line " + std::to_string(command.line) + ": ";
            ok = Fail(error, options.script + ": " + line + reason);
            break;
        }
    }
    if (ok && frames > session.frame && !session.RunFrames(frames - session.frame, error)) {
        ok = false;
        if (error && session.typed.unplaced != 0) *error = options.script + ": " + *error;
    }
    report->engineStopped = Launcher_EngineStopped();
    report->presented = Launcher_PresentedFrames();
    // A finished run ends as a closed window does: the engine stops in order.
    if (!Launcher_EngineStopped()) Launcher_RequestExit();
    Launcher_Shutdown();
    context.Destroy();
    return ok ? 0 : 1;
}
