#pragma once
// Desktop tools the shell starts (dialogs, the mail composer, pickers). A
// tool is spawned with an argument vector (never through a shell, so no
// text from a page is ever parsed as a command), given an optional input on
// its standard input, and waited for on a thread of its own; its exit status
// and standard output (bounded) come back on the main thread through the
// main-thread queue, so the frame loop never waits for a tool.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ChildResult {
    bool exited = false;  // false: killed by a signal
    int status = -1;      // the exit status when exited
    std::string output;   // standard output, at most kChildMaxOutput bytes
};
using ChildDone = std::function<void(const ChildResult&)>;

constexpr size_t kChildMaxOutput = 1u << 20;

// Whether a program of that name is found on PATH.
bool ChildProcess_OnPath(const std::string& program);
// Starts argv[0] (looked up on PATH); done runs on the main thread when it
// ended. Without capture the tool keeps the shell's standard output (a tool
// that hands over to a long-lived program, which would hold a pipe open).
// False (done never runs) when it could not be started. *id, when given,
// names the tool for ChildProcess_Stop.
bool ChildProcess_Start(const std::vector<std::string>& argv, const std::string& input,
                        bool capture, ChildDone done, int64_t* id = nullptr);
// Ends the tool of that id when it still runs (a dialog that another takes
// the place of); its done runs as for any end, killed rather than exited.
// Nothing for a tool that already ended.
void ChildProcess_Stop(int64_t id);
// Ends every running tool and waits for its thread (shutdown, tests).
void ChildProcess_StopAll();
