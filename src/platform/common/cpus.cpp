// How many processors this process may use: its affinity mask, then any CPU
// quota of its control group (a container or a systemd slice limited to fewer
// processors than the machine has; threads beyond the quota only queue).
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace platform {
namespace {

std::string readSmallFile(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

// The processors the thread's affinity mask allows (the mask may be wider than
// the default cpu_set_t on very large machines: it grows until it fits).
int affinityCount()
{
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(size_t(cpus));
        if (!set)
            break;
        const size_t size = CPU_ALLOC_SIZE(size_t(cpus));
        CPU_ZERO_S(size, set);
        const int got = sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (got == 0)
            return count;
        if (error != EINVAL)
            break;
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The v1 quota: cpu.cfs_quota_us (-1 when unlimited) over cpu.cfs_period_us.
int cpuQuotaV1(const std::string& folder)
{
    const long long quota = std::atoll(readSmallFile(folder + "/cpu.cfs_quota_us").c_str());
    const long long period = std::atoll(readSmallFile(folder + "/cpu.cfs_period_us").c_str());
    if (quota <= 0 || period <= 0)
        return 0;
    return int(std::min<long long>((quota + period - 1) / period, 1 << 20));
}

// The tightest quota on the way from the process's group up to the root: a
// parent's limit binds every group below it. Inside a container the group's
// path may not exist under /sys/fs/cgroup, whose root is then the group itself.
int cgroupCpuQuota()
{
    std::istringstream lines(readSmallFile("/proc/self/cgroup"));
    int best = 0;
    const auto take = [&best](int q) {
        if (q > 0 && (best == 0 || q < best))
            best = q;
    };
    for (std::string line; std::getline(lines, line);) {
        // "hierarchy:controllers:path"
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        std::string root;
        if (v2) {
            root = "/sys/fs/cgroup";
        } else {
            std::istringstream names(controllers);
            bool cpu = false;
            for (std::string name; std::getline(names, name, ',');)
                cpu = cpu || name == "cpu";
            if (!cpu)
                continue;
            root = "/sys/fs/cgroup/" + controllers;
        }
        for (;;) {
            const std::string folder = root + (path == "/" ? "" : path);
            take(v2 ? cpuQuotaFromCpuMax(readSmallFile(folder + "/cpu.max")) : cpuQuotaV1(folder));
            if (path.empty() || path == "/")
                break;
            const size_t slash = path.rfind('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    }
    return best;
}

}  // namespace

int cpuQuotaFromCpuMax(const std::string& text)
{
    std::istringstream in(text);
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0)
        return 0;
    char* end = nullptr;
    const long long q = std::strtoll(quota.c_str(), &end, 10);
    if (end == quota.c_str() || *end != '\0' || q <= 0)
        return 0;
    return int(std::min<long long>((q + period - 1) / period, 1 << 20));
}

int usableCpuCount()
{
    int count = std::max(1, affinityCount());
    const int quota = cgroupCpuQuota();
    if (quota > 0)
        count = std::min(count, quota);
    return count;
}

}  // namespace platform
