#include "graphics/codec/svg_sandbox.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kArch = 0;  // no filter written for this machine: none is installed
#endif

// What the worker may still do once its input is a page's document.
const int kAllowed[] = {
    // Its socket, and nothing opened: no open, socket or connect is here.
    SYS_read, SYS_write, SYS_readv, SYS_writev, SYS_close,
    // Memory.
    SYS_mmap, SYS_munmap, SYS_mremap, SYS_mprotect, SYS_madvise, SYS_brk,
    // The threads it has, and time.
    SYS_futex, SYS_sched_yield, SYS_nanosleep, SYS_clock_nanosleep, SYS_clock_gettime,
    SYS_clock_getres, SYS_gettimeofday, SYS_getpid, SYS_gettid, SYS_set_robust_list,
#ifdef SYS_rseq
    SYS_rseq,
#endif
    SYS_getrandom, SYS_restart_syscall,
    // Its own signals, its CPU timer, and its end.
    SYS_rt_sigprocmask, SYS_rt_sigaction, SYS_rt_sigreturn, SYS_sigaltstack, SYS_timer_settime,
    SYS_timer_gettime, SYS_exit, SYS_exit_group,
};

// The offsets of the fields of struct seccomp_data the filter reads.
constexpr uint32_t kNrAt = offsetof(struct seccomp_data, nr);
constexpr uint32_t kArchAt = offsetof(struct seccomp_data, arch);
// The low 32 bits of the first argument (little-endian machines only).
constexpr uint32_t kArg0At = offsetof(struct seccomp_data, args);

sock_filter Load(uint32_t offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset); }
sock_filter Return(uint32_t action) { return BPF_STMT(BPF_RET | BPF_K, action); }
// Jumps over `skip` instructions unless the accumulator equals value.
sock_filter UnlessEqual(uint32_t value, uint8_t skip) {
    return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, skip);
}

}  // namespace

bool SvgSandbox_Enter() {
    if (kArch == 0) return false;
    const uint32_t deny = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    const uint32_t allow = SECCOMP_RET_ALLOW;
    std::vector<sock_filter> f;
    // A call of another machine's numbering is none of ours.
    f.push_back(Load(kArchAt));
    f.push_back(UnlessEqual(kArch, 1));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0));
    f.push_back(Return(SECCOMP_RET_KILL_PROCESS));
    f.push_back(Load(kNrAt));
#if defined(__x86_64__)
    // The x32 numbering shares the architecture value: refused whole.
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x40000000u, 0, 1));
    f.push_back(Return(SECCOMP_RET_KILL_PROCESS));
#endif
    for (int nr : kAllowed) {
        f.push_back(UnlessEqual(static_cast<uint32_t>(nr), 1));
        f.push_back(Return(allow));
    }
    // A new thread, never a new process; the newer call, whose flags the
    // filter cannot read, answers that it does not exist so that the C
    // library takes the older one.
    f.push_back(UnlessEqual(SYS_clone, 4));
    f.push_back(Load(kArg0At));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1));
    f.push_back(Return(allow));
    f.push_back(Return(deny));
#ifdef SYS_clone3
    f.push_back(UnlessEqual(SYS_clone3, 1));
    f.push_back(Return(SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)));
#endif
    // Signals to its own threads only (an abort raises one this way).
    f.push_back(UnlessEqual(SYS_tgkill, 4));
    f.push_back(Load(kArg0At));
    f.push_back(UnlessEqual(static_cast<uint32_t>(getpid()), 1));
    f.push_back(Return(allow));
    f.push_back(Return(deny));
    f.push_back(Return(deny));

    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}
