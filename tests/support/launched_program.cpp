/*
 * Starts test programs with posix_spawn, with input from /dev/null and both output streams in one
 * file. RunForPeak has a shell start the program in the background and exit, so this process
 * adopts it as subreaper and reads its resource usage with wait4.
 */
#include "support/launched_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>

extern char** environ;

namespace testsupport {

pid_t LaunchProgram(const std::vector<std::string>& words, const std::string& out) {
    // argv needs writable char pointers, so they point into these copies, which live until the
    // spawn is done.
    std::vector<std::string> copies = words;
    std::vector<char*> argv;
    for (std::string& w : copies) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in order: fd 1 truncates the file first, then fd 2 opens it for appending,
    // so both streams add to its end.
    posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_APPEND, 0600);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int ExitStatusOf(int waitStatus) {
    // A program killed by signal 9 gives 137.
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

int RunForPeak(const std::vector<std::string>& words, const std::string& out, long* peakKb) {
    *peakKb = 0;
    int reaper = 0;
    // Subreaping is switched on only if it was off, and switched off again only in that case, so a
    // caller that already was a subreaper stays one.
    prctl(PR_GET_CHILD_SUBREAPER, &reaper);
    if (!reaper && prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return -1;
    // The shell names the program's id in a file and ends.
    const std::string idFile = out + ".id";
    std::vector<std::string> shell = {
        "/bin/sh", "-c", "out=$1; id=$2; shift 2; \"$@\" >\"$out\" 2>&1 & echo $! >\"$id\"",
        "sh", out, idFile};
    shell.insert(shell.end(), words.begin(), words.end());
    int status = -1;
    const pid_t starter = LaunchProgram(shell, out + ".shell");
    pid_t program = -1;
    if (starter > 0) {
        int shellStatus = 0;
        while (waitpid(starter, &shellStatus, 0) < 0 && errno == EINTR) {
        }
        // A missing or unreadable id file leaves program at -1, so -1 is returned.
        std::ifstream(idFile) >> program;
    }
    if (program > 0) {
        int waitStatus = 0;
        struct rusage usage {};
        pid_t waited = -1;
        while ((waited = wait4(program, &waitStatus, 0, &usage)) < 0 && errno == EINTR) {
        }
        if (waited == program) {
            status = ExitStatusOf(waitStatus);
            *peakKb = usage.ru_maxrss;
        }
    }
    if (!reaper) prctl(PR_SET_CHILD_SUBREAPER, 0);
    return status;
}

}  // namespace testsupport
