#pragma once
// What every benchmark measures the same way, so that its two sides are held to the
// same rules:
//
//  - wall and CPU time (user + system) of each side, the CPU of child processes
//    included once they are reaped;
//  - the threads the work ran on (sampled; the plain tools run one per process);
//  - the peak resident memory of the measured work alone: the process's high-water
//    mark is reset before each run and read after it. A started program's peak is
//    not shown: the kernel counts the starting process's resident memory into it
//    (the child runs in a copy of it until exec), so it could not be told apart
//    from the bench's own;
//  - the 1-minute load average when the figure was taken;
//  - at least five rounds, the two sides alternating which goes first, and the
//    median of each figure rather than the best;
//  - the same again with every thread of the bench and every program it starts
//    pinned to one CPU (as `taskset -c 0` would), where parallelism buys nothing;
//  - no figure of work not done: a path given on the command line is made absolute
//    where it is read, and a run whose measured side found nothing it should have
//    ends with the reason and no ratio (NothingMeasured).
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double LoadAverage()
{
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

inline double CpuSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU of this process (all its threads) and of the children it has reaped.
inline double ProcessCpu()
{
    rusage self{};
    rusage children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    return CpuSeconds(self) + CpuSeconds(children);
}

inline long StatusKiB(const char* field)
{
    long value = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0 && line[n] == ':') value = std::atol(line + n + 1);
        std::fclose(f);
    }
    return value;
}

// Resets the resident high-water mark so that the next reading is the peak of what
// ran since. Returns false where the kernel does not allow it.
inline bool ResetPeakMemory()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return ok;
}

struct Figure {
    double wall = 0;      // seconds
    double cpu = 0;       // seconds, user + system, children included
    int threads = 0;      // most threads at once (sampled), or 1 for a plain program
    int threadsSeen = 0;  // distinct threads seen over the run, or programs started
    double peakMiB = 0;   // peak resident memory of the work; negative: not known
    double load = 0;      // 1-minute load average at the end of the run
};

// Where the thread sampler runs once the work is pinned: any CPU but the work's own,
// so that on a pinned run it does not take turns with the work it watches.
inline cpu_set_t g_samplerCpus;
inline bool g_samplerAway = false;

// Samples the threads of this process every millisecond while alive; its own CPU is
// kept apart so that it can be taken off the figure.
class ThreadSampler {
public:
    ThreadSampler()
        : m_thread([this] {
              if (g_samplerAway) ::sched_setaffinity(0, sizeof g_samplerCpus, &g_samplerCpus);
              while (!m_stop.load()) {
                  sample();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
              sample();
              timespec ts{};
              ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
              m_ownCpu = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
          })
    {
    }
    // Stops sampling; returns the sampler's own CPU seconds.
    double Stop()
    {
        m_stop = true;
        m_thread.join();
        return m_ownCpu;
    }
    // Without this process's main thread and the sampler.
    int Peak() const { return std::max(0, m_peak - 2); }
    int Seen() const { return std::max(0, int(m_seen.size()) - 2); }

private:
    void sample()
    {
        DIR* dir = ::opendir("/proc/self/task");
        if (!dir) return;
        int now = 0;
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            ++now;
            m_seen.insert(std::atol(e->d_name));
        }
        ::closedir(dir);
        m_peak = std::max(m_peak, now);
    }

    std::atomic<bool> m_stop{false};
    int m_peak = 0;
    std::set<long> m_seen;
    double m_ownCpu = 0;
    std::thread m_thread;
};

// Work done inside this process: a scan, a walk, a worker.
inline Figure MeasureHere(const std::function<void()>& work)
{
    ResetPeakMemory();
    ThreadSampler sampler;
    const double cpu0 = ProcessCpu();
    const auto start = Clock::now();
    work();
    Figure f;
    f.wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double samplerCpu = sampler.Stop();
    f.cpu = ProcessCpu() - cpu0 - samplerCpu;
    f.threads = std::max(1, sampler.Peak());
    f.threadsSeen = std::max(1, sampler.Seen());
    f.peakMiB = double(StatusKiB("VmHWM")) / 1024.0;
    f.load = LoadAverage();
    return f;
}

// One plain program: its wall and CPU time (its own children included) and peak.
struct ProgramRun {
    double wall = 0;
    double cpu = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs args[0] (looked up in PATH) with the given arguments; standard output goes
// to `out` when given, else to /dev/null.
inline ProgramRun RunProgram(const std::vector<std::string>& args, std::string* out = nullptr)
{
    ProgramRun r;
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) std::exit(1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        ::close(pipeFds[1]);
        char buf[65536];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out->append(buf, size_t(n));
        ::close(pipeFds[0]);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    r.wall = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpu = CpuSeconds(usage);
    r.peakMiB = double(usage.ru_maxrss) / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A plain side made of programs run one after the other: adds up their times, keeps
// the largest peak, counts the programs.
class PlainSide {
public:
    PlainSide() : m_start(Clock::now()) {}
    ProgramRun Run(const std::vector<std::string>& args, std::string* out = nullptr)
    {
        const ProgramRun r = RunProgram(args, out);
        m_figure.cpu += r.cpu;
        ++m_figure.threadsSeen;
        return r;
    }
    // Work of the bench itself that belongs to the plain side (splitting output).
    void AddOwnCpu(double seconds) { m_figure.cpu += seconds; }
    // A pipeline runs its programs at once.
    void SetConcurrent(int programs) { m_concurrent = programs; }
    Figure Finish()
    {
        m_figure.wall = std::chrono::duration<double>(Clock::now() - m_start).count();
        m_figure.threads = m_concurrent;
        m_figure.peakMiB = -1;
        m_figure.load = LoadAverage();
        return m_figure;
    }

private:
    Clock::time_point m_start;
    Figure m_figure;
    int m_concurrent = 1;
};

inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline Figure MedianOf(const std::vector<Figure>& runs)
{
    const auto of = [&](auto field) {
        std::vector<double> v;
        for (const Figure& f : runs) v.push_back(double(f.*field));
        return Median(v);
    };
    Figure m;
    m.wall = of(&Figure::wall);
    m.cpu = of(&Figure::cpu);
    m.threads = int(of(&Figure::threads) + 0.5);
    m.threadsSeen = int(of(&Figure::threadsSeen) + 0.5);
    m.peakMiB = of(&Figure::peakMiB);
    m.load = of(&Figure::load);
    return m;
}

// Pins every thread of this process, and so every thread and program started from
// now on, to the first `count` CPUs of `from` (as `taskset -c 0,1` would); the thread
// sampler runs on the others. Gives the number of CPUs pinned to.
inline int PinToCpus(const cpu_set_t& from, int count)
{
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    g_samplerCpus = from;
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &from)) {
            CPU_SET(cpu, &chosen);
            CPU_CLR(cpu, &g_samplerCpus);
            ++taken;
        }
    g_samplerAway = CPU_COUNT(&g_samplerCpus) > 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') ::sched_setaffinity(pid_t(std::atol(e->d_name)), sizeof chosen, &chosen);
        ::closedir(dir);
    }
    return taken;
}

// Pins the process to the first CPU it may run on now (see PinToCpus); gives that CPU.
inline int PinToOneCpu()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
    PinToCpus(allowed, 1);
    return cpu;
}

inline int CpusAllowed()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
    return CPU_COUNT(&allowed);
}

// A path given on the command line, made absolute against the folder the bench was
// started in. The scans and the helper take full paths only (a relative one names
// nothing to them, and a scan of nothing is quick), and the benches hand paths on
// to programs they start: resolve each one where it is read, before the bench sets
// HOME or starts anything.
inline std::string AbsolutePath(const std::string& path)
{
    if (path.empty()) return path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        const std::string resolved = real;
        std::free(real);
        return resolved;
    }
    // Not there (yet): as the system takes it from here.
    if (path.front() == '/') return path;
    char* here = ::getcwd(nullptr, 0);
    if (!here) {
        std::perror("getcwd");
        std::exit(1);
    }
    const std::string resolved = std::string(here) + "/" + path;
    std::free(here);
    return resolved;
}

// Thrown when the measured side of a bench found nothing it should have (a scan of
// a tree that is not there, an erase that left the items): its figures are those
// of work not done, and a ratio of them says nothing. RefuseEmptyRuns reports it.
class NothingMeasured : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `found`: what the measured side of `what` found in `where`.
inline void RequireFound(const std::string& what, long long found, const std::string& where)
{
    if (found <= 0) throw NothingMeasured(what + " found nothing in " + where);
}

// Says on stderr why the bench ends without a ratio; gives its exit status.
inline int Refuse(const char* program, const std::string& why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s; no ratio printed\n", program, why.c_str());
    return 1;
}

// Runs the body of a bench's main; a run that measured nothing ends with status 1.
inline int RefuseEmptyRuns(const char* program, const std::function<int()>& body)
{
    try {
        return body();
    } catch (const NothingMeasured& e) {
        return Refuse(program, e.what());
    }
}

struct Side {
    std::string name;
    std::function<Figure()> run;
};

struct Comparison {
    std::vector<Figure> medians;  // one per side, in the order given
};

inline void PrintHeader()
{
    std::printf("  %-34s %9s %9s %7s %9s %9s %6s\n", "side", "wall s", "CPU s", "threads", "seen", "peak MiB", "load");
}

inline void PrintFigure(const std::string& name, const Figure& f)
{
    char peak[32] = "-";
    if (f.peakMiB >= 0) std::snprintf(peak, sizeof peak, "%.1f", f.peakMiB);
    std::printf("  %-34s %9.3f %9.3f %7d %9d %9s %6.2f\n", name.c_str(), f.wall, f.cpu, f.threads, f.threadsSeen, peak,
                f.load);
}

// Runs the sides `rounds` times, the order rotating each round so that no side
// always runs first (or right after another), and prints the medians.
inline Comparison Compare(const std::string& title, const std::vector<Side>& sides, int rounds)
{
    std::vector<std::vector<Figure>> runs(sides.size());
    const double loadBefore = LoadAverage();
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t i = (k + size_t(round)) % sides.size();
            runs[i].push_back(sides[i].run());
        }
    Comparison c;
    std::printf("\n%s — medians of %d alternating rounds, %d CPU(s) allowed, load %.2f before / %.2f after\n",
                title.c_str(), rounds, CpusAllowed(), loadBefore, LoadAverage());
    PrintHeader();
    for (size_t i = 0; i < sides.size(); ++i) {
        c.medians.push_back(MedianOf(runs[i]));
        PrintFigure(sides[i].name, c.medians.back());
    }
    std::fflush(stdout);
    return c;
}

inline void PrintRatio(const std::string& what, const Figure& ours, const Figure& plain, const char* target)
{
    std::printf("  %-44s wall %5.2fx  CPU %5.2fx   (target %s)\n", what.c_str(), ours.wall / plain.wall,
                ours.cpu / plain.cpu, target);
    std::fflush(stdout);
}

// The common options: --rounds N (at least 5 unless asked lower for a quick look),
// --no-pin (skip the pinned pass).
struct Options {
    int rounds = 5;
    bool pin = true;
};

inline Options ParseCommon(int& argc, char** argv)
{
    Options o;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            o.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-pin")
            o.pin = false;
        else
            argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return o;
}

}  // namespace bench
