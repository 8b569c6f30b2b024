#include "platform/core/process/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>

#include <thread>

extern char** environ;

#if defined(__x86_64__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define PURGELANE_CLONE_SPAWN 1
// Starts a child with clone3 and runs fn(arg) in it on the stack the arguments name;
// the child never comes back here (fn's result is its exit status). Returns the
// child's pid, or the negative error of the call. The child shares our memory until
// it execs (CLONE_VM | CLONE_VFORK): a function of its own on a stack of its own is
// the only way to run C++ in it without touching our frames.
extern "C" long purgelane_clone3_run(void* args, size_t size, int (*fn)(void*), void* arg);
asm(R"(
    .text
    .globl purgelane_clone3_run
    .hidden purgelane_clone3_run
    .type purgelane_clone3_run, @function
    .p2align 4
purgelane_clone3_run:
    .cfi_startproc
    mov %rdx, %r8
    mov %rcx, %r9
    mov $435, %eax
    syscall
    test %rax, %rax
    jz 1f
    ret
1:
    .cfi_undefined rip
    xor %ebp, %ebp
    mov %r9, %rdi
    call *%r8
    mov %eax, %edi
    mov $60, %eax
    syscall
    hlt
    .cfi_endproc
    .size purgelane_clone3_run, .-purgelane_clone3_run
)");
#endif

namespace {

// Our own pipe ends only: their status flags are known, so one call does.
void SetNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
}

#ifdef PURGELANE_CLONE_SPAWN

// The first fields of the kernel's clone3 arguments.
struct CloneArgs {
    uint64_t flags = 0;
    uint64_t pidfd = 0;
    uint64_t childTid = 0;
    uint64_t parentTid = 0;
    uint64_t exitSignal = 0;
    uint64_t stack = 0;
    uint64_t stackSize = 0;
    uint64_t tls = 0;
};
constexpr uint64_t kCloneVm = 0x00000100;
constexpr uint64_t kCloneVfork = 0x00004000;
constexpr uint64_t kCloneClearSighand = 0x100000000ULL;

// The kernel's sigaction, for resetting a disposition without the C library.
struct KernelSigaction {
    void (*handler)(int) = SIG_DFL;
    unsigned long flags = 0;
    void (*restorer)() = nullptr;
    uint64_t mask = 0;
};

// What the child does between the clone and the exec, all of it prepared before.
struct ChildPlan {
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int standard[3] = {-1, -1, -1};  // the descriptor that becomes 0, 1, 2; -1: ours stays
    const int* kept = nullptr;       // descriptors handed on across the exec, in ascending order
    size_t keptCount = 0;
    bool ownGroup = false;
    bool closeOthers = false;
    int error = 0;  // written by the child: why the program did not start
};

// Runs in the child, on its own stack, in our memory, with every signal blocked and
// every handler of ours already reset by the kernel (CLONE_CLEAR_SIGHAND). Only system
// calls, no library state: the parent waits until the exec, and nothing here may
// touch what it holds.
int ChildMain(void* argument)
{
    ChildPlan& plan = *static_cast<ChildPlan*>(argument);
    const auto fail = [&plan] {
        plan.error = errno;
        ::syscall(SYS_exit, 127);
        return 127;
    };
    if (plan.ownGroup && ::syscall(SYS_setpgid, 0, 0) != 0) return fail();
    // A disposition an exec keeps is an ignored one: of those we change only these two.
    const KernelSigaction defaults;
    for (int sig : {SIGPIPE, SIGCHLD})
        if (::syscall(SYS_rt_sigaction, sig, &defaults, nullptr, sizeof defaults.mask) != 0) return fail();
    for (int target = 0; target < 3; ++target) {
        const int from = plan.standard[target];
        if (from < 0) continue;
        // A descriptor already in its place only loses its close-on-exec flag.
        const long done =
            from == target ? ::syscall(SYS_fcntl, target, F_SETFD, 0) : ::syscall(SYS_dup3, from, target, 0);
        if (done < 0) return fail();
    }
    for (size_t i = 0; i < plan.keptCount; ++i)
        if (::syscall(SYS_fcntl, plan.kept[i], F_SETFD, 0) != 0) return fail();
    if (plan.closeOthers) {
        // Everything above the standard three goes, but for the ones handed on.
        unsigned first = STDERR_FILENO + 1;
        for (size_t i = 0; i < plan.keptCount; ++i) {
            const unsigned kept = unsigned(plan.kept[i]);
            if (kept < first) continue;
            if (kept > first && ::syscall(SYS_close_range, first, kept - 1, 0) != 0) return fail();
            first = kept + 1;
        }
        if (::syscall(SYS_close_range, first, ~0U, 0) != 0) return fail();
    }
    const uint64_t none = 0;
    if (::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none) != 0) return fail();
    ::syscall(SYS_execve, plan.program, plan.argv, plan.envp);
    return fail();
}

// -1: not tried yet; 0: the system refuses (an old kernel, a filter of system calls);
// 1: works.
std::atomic<int> g_cloneSpawn{-1};

bool CloneSpawnUsable()
{
    int known = g_cloneSpawn.load(std::memory_order_relaxed);
    if (known < 0) {
        // Closing a descriptor that cannot exist answers 0 where close_range is known.
        known = ::syscall(SYS_close_range, ~0U, ~0U, 0) == 0 ? 1 : 0;
        g_cloneSpawn.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

// Starts the program as planned: the child's own error when its exec failed, -1 when
// the system does not offer this way (posix_spawn then serves), else 0 with pid set.
int CloneSpawn(ChildPlan& plan, pid_t& pid)
{
    // The child's stack: ours, unused while we wait for its exec.
    alignas(64) char stack[32 * 1024];
    CloneArgs args;
    args.flags = kCloneVm | kCloneVfork | kCloneClearSighand;
    args.exitSignal = SIGCHLD;
    args.stack = reinterpret_cast<uint64_t>(stack);
    args.stackSize = sizeof stack;

    // No handler of ours may run in the child before its own handlers are reset; the
    // child starts with everything blocked and unblocks what it wants just before
    // the exec.
    const uint64_t all = ~uint64_t(0);
    uint64_t previous = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, &previous, sizeof all);
    const long started = purgelane_clone3_run(&args, sizeof args, ChildMain, &plan);
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previous, nullptr, sizeof previous);

    if (started < 0) {
        const int error = int(-started);
        if (error == ENOSYS || error == EINVAL || error == EPERM) {
            g_cloneSpawn.store(0, std::memory_order_relaxed);
            return -1;
        }
        return error;
    }
    if (plan.error != 0) {
        // The child ended at once: reaped here, never left as a zombie.
        int ignored;
        while (::waitpid(pid_t(started), &ignored, 0) < 0 && errno == EINTR) {
        }
        return plan.error;
    }
    pid = pid_t(started);
    return 0;
}

#endif

// The spawn attributes and file actions, destroyed on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

int ChildProcess::Start(const Spec& spec)
{
    if (m_pid > 0) return EBUSY;

    // Everything the child needs is built before it starts.
    QList<QByteArray> argStore = spec.arguments;
    std::vector<char*> argv;
    argv.reserve(size_t(argStore.size()) + 1);
    for (QByteArray& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    QList<QByteArray> envStore = spec.environment ? *spec.environment : QList<QByteArray>();
    std::vector<char*> envp;
    for (QByteArray& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    UniqueFd inRead, inWrite, outRead, outWrite, errRead, errWrite;
    m_pipeFailed = (spec.input == Input::Empty && !UniqueFd::Pipe(inRead, inWrite)) ||
                   (spec.output == Output::Pipe && !UniqueFd::Pipe(outRead, outWrite)) ||
                   (spec.error == Output::Pipe && !UniqueFd::Pipe(errRead, errWrite));
    if (m_pipeFailed) return errno;
    // Standard input that meets its end at once, even where /dev/null cannot be opened.
    inWrite.Reset();
    if (spec.outputPipeSize > 0 && outRead.IsOpen()) (void)::fcntl(outRead.Get(), F_SETPIPE_SZ, spec.outputPipeSize);
    // In ascending order, so that closing the others leaves gaps for them.
    std::vector<int> kept = spec.inheritedFds;
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

    pid_t pid = -1;
#ifdef PURGELANE_CLONE_SPAWN
    // Where the system offers it, the child resets only what we changed and closes
    // our descriptors in one call; posix_spawn resets every signal one by one and
    // checks each descriptor against the limit first.
    if (CloneSpawnUsable()) {
        ChildPlan plan;
        plan.program = spec.program.constData();
        plan.argv = argv.data();
        plan.envp = spec.environment ? envp.data() : environ;
        plan.standard[0] = inRead.Get();
        plan.standard[1] = outWrite.Get();
        plan.standard[2] = errWrite.Get();
        plan.kept = kept.data();
        plan.keptCount = kept.size();
        plan.ownGroup = spec.ownProcessGroup;
        plan.closeOthers = spec.closeOtherFds;
        const int cloned = CloneSpawn(plan, pid);
        if (cloned > 0) return cloned;
        if (cloned == 0) return TakeOver(pid, spec, outRead, errRead);
    }
#endif

    SpawnSetup setup;
    if (inRead.IsOpen()) ::posix_spawn_file_actions_adddup2(&setup.actions, inRead.Get(), STDIN_FILENO);
    if (outWrite.IsOpen()) ::posix_spawn_file_actions_adddup2(&setup.actions, outWrite.Get(), STDOUT_FILENO);
    if (errWrite.IsOpen()) ::posix_spawn_file_actions_adddup2(&setup.actions, errWrite.Get(), STDERR_FILENO);
    // Duplicating a descriptor onto itself clears its close-on-exec flag.
    for (int fd : kept) ::posix_spawn_file_actions_adddup2(&setup.actions, fd, fd);
    if (spec.closeOtherFds) {
        // Everything above the standard three goes, but for the ones handed on: those
        // below the highest one handed on one by one, the rest in one call.
        int first = STDERR_FILENO + 1;
        for (int fd : kept) {
            if (fd < first) continue;
            for (int other = first; other < fd; ++other) ::posix_spawn_file_actions_addclose(&setup.actions, other);
            first = fd + 1;
        }
        ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, first);
    }

    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (spec.ownProcessGroup) {
        ::posix_spawnattr_setpgroup(&setup.attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    ::posix_spawnattr_setflags(&setup.attributes, flags);

    // posix_spawn starts the program without copying our address space and reports a
    // failed exec as its result.
    const int spawned = ::posix_spawn(&pid, spec.program.constData(), &setup.actions, &setup.attributes, argv.data(),
                                      spec.environment ? envp.data() : environ);
    if (spawned != 0) return spawned;
    return TakeOver(pid, spec, outRead, errRead);
}

int ChildProcess::TakeOver(pid_t pid, const Spec& spec, UniqueFd& outRead, UniqueFd& errRead)
{
    m_pid = pid;
    m_ownGroup = spec.ownProcessGroup;
    m_reaped = false;
    m_statusKnown = false;
    m_waitStatus = 0;
    m_output = std::move(outRead);
    m_error = std::move(errRead);
    return 0;
}

ChildProcess::ReadEnd ChildProcess::ReadBoth(QByteArray& output, QByteArray& error, int timeoutMs,
                                             const std::function<bool()>& pass, int watchFd)
{
    UniqueFd* ends[2] = {&m_output, &m_error};
    QByteArray* sinks[2] = {&output, &error};
    bool open[2] = {m_output.IsOpen(), m_error.IsOpen()};
    for (int i = 0; i < 2; ++i)
        if (open[i]) SetNonBlocking(ends[i]->Get());
    char buffer[65536];
    while (open[0] || open[1]) {
        pollfd fds[3];
        nfds_t count = 0;
        for (int i = 0; i < 2; ++i)
            if (open[i]) fds[count++] = {ends[i]->Get(), POLLIN, 0};
        // Our own output is watched for its reader going away only: with no events
        // asked for, poll reports just an error or a hang-up on it.
        const bool watching = watchFd >= 0;
        if (watching) fds[count++] = {watchFd, 0, 0};
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready < 0 && errno != EINTR) return ReadEnd::Failed;
        if (ready > 0 && watching) {
            const short revents = fds[count - 1].revents;
            if (revents & (POLLERR | POLLHUP)) return ReadEnd::WatchClosed;
            if (revents & POLLNVAL) watchFd = -1;
        }
        for (int i = 0; i < 2; ++i) {
            while (open[i]) {
                const ssize_t n = ::read(ends[i]->Get(), buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, qsizetype(n));
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                // The end, or a read error that ends the stream all the same. The
                // descriptor stays open until the run is over.
                open[i] = false;
            }
        }
        if (pass && !pass()) return ReadEnd::Stopped;
    }
    return ReadEnd::Ended;
}

void ChildProcess::Reaped(int waitStatus, bool known)
{
    m_reaped = true;
    m_statusKnown = known;
    m_waitStatus = known ? waitStatus : 0;
}

bool ChildProcess::TryReap()
{
    if (m_reaped || m_pid <= 0) return m_reaped;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == m_pid)
        Reaped(status, true);
    else if (r < 0)
        Reaped(0, false);  // ECHILD: someone else reaped it, its end cannot be learnt
    return m_reaped;
}

void ChildProcess::Wait()
{
    if (m_reaped || m_pid <= 0) return;
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
    }
    Reaped(status, r == m_pid);
}

bool ChildProcess::WaitFor(int timeoutMs)
{
    if (TryReap() || m_pid <= 0) return m_reaped;
    const UniqueFd pidFd(int(::syscall(SYS_pidfd_open, m_pid, 0)));
    if (pidFd.IsOpen()) {
        pollfd exited{pidFd.Get(), POLLIN, 0};
        while (::poll(&exited, 1, timeoutMs) < 0 && errno == EINTR) {
        }
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 1)));
    }
    return TryReap();
}

void ChildProcess::Kill(int signal)
{
    if (m_reaped || m_pid <= 0) return;
    if (m_ownGroup) ::kill(-m_pid, signal);
    ::kill(m_pid, signal);
}

void ChildProcess::KillAndReap()
{
    if (m_reaped || m_pid <= 0) return;
    Kill(SIGKILL);
    Wait();
}

void ChildProcess::ReapInBackground()
{
    if (m_reaped || m_pid <= 0) return;
    const pid_t pid = m_pid;
    Reaped(0, false);
    std::thread([pid] {
        int ignored;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int ChildProcess::ExitCodeOrSignal() const
{
    if (!m_reaped || !m_statusKnown) return -1;
    if (WIFEXITED(m_waitStatus)) return WEXITSTATUS(m_waitStatus);
    if (WIFSIGNALED(m_waitStatus)) return WTERMSIG(m_waitStatus);
    return -1;
}
