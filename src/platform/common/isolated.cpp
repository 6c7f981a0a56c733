// Work in a copy of the process: fork, a pipe for the answer, a memory limit
// and a deadline. The copy never returns into the program: it ends with _exit,
// so no exit handler (the window system's, a sanitizer's) runs twice. Leaves
// out what the work is and what its answer means: the caller owns both.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"

// Where a sanitizer runtime is linked in (tests, fuzzing), the hook it calls
// before ending the process on a report; absent otherwise.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace platform {
namespace {
constexpr int exitWorkFailed = 2;
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// A fault in the copy ends the copy alone and says nothing: the program's own
// handlers (a fuzzer's, a sanitizer's report and its last words) are not for
// it, and its standard output and errors go nowhere. The program learns how it
// ended from its exit status.
void quietCopy()
{
    for (int s : faultSignals)
        ::signal(s, SIG_DFL);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(nullptr);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
        ::dup2(nowhere, 1);
        ::dup2(nowhere, 2);
        ::close(nowhere);
    }
}
constexpr int pipeBytesWanted = 1 << 20;  // fewer switches for a large answer

// The address space in use now, in bytes; 0 when unknown.
uint64_t addressSpaceInUse()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    return read && pageBytes > 0 ? uint64_t(pages) * uint64_t(pageBytes) : 0;
}

// Never above the limit already set; without a known size, no new limit.
void limitAddressSpace(uint64_t budget)
{
    const uint64_t inUse = addressSpaceInUse();
    if (inUse == 0 || budget == 0)
        return;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    const uint64_t wanted = inUse + budget;
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max)
        return;
    limit.rlim_cur = rlim_t(wanted);
    ::setrlimit(RLIMIT_AS, &limit);
}

struct EndingCopy {
    int pid;
    double deadline;
};

std::vector<EndingCopy>& endingCopies()
{
    static std::vector<EndingCopy> copies;
    return copies;
}

void collectEndedCopies()
{
    std::vector<EndingCopy>& copies = endingCopies();
    const double now = nowMilliseconds();
    for (size_t i = 0; i < copies.size();) {
        if (now > copies[i].deadline)
            ::kill(copies[i].pid, SIGKILL);
        int status = 0;
        const pid_t done = ::waitpid(copies[i].pid, &status, now > copies[i].deadline ? 0 : WNOHANG);
        if (done == copies[i].pid || (done < 0 && errno != EINTR)) {
            copies[i] = copies.back();
            copies.pop_back();
        } else {
            ++i;
        }
    }
}

std::string endedHow(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::strsignal(signal);
        return "stopped by signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "");
    }
    if (WIFEXITED(status))
        return "ended with status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}
}  // namespace

bool ChildAnswer::write(const void* bytes, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(descriptor_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

void ChildAnswer::endCopy() { ::_exit(0); }

IsolatedWork::~IsolatedWork() { stop(); }

bool IsolatedWork::start(const std::function<void(ChildAnswer&)>& work, double seconds, uint64_t memoryBudget,
                         std::string& why)
{
    stop();
    collectEndedCopies();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        why = std::string("could not be started: ") + std::strerror(errno);
        return false;
    }
    ::fcntl(ends[1], F_SETPIPE_SZ, pipeBytesWanted);
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = std::string("could not be started: ") + std::strerror(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        ::close(ends[0]);
        quietCopy();
        limitAddressSpace(memoryBudget);
        ChildAnswer answer(ends[1]);
        int status = 0;
        try {
            work(answer);
        } catch (...) {
            status = exitWorkFailed;
        }
        ::_exit(status);
    }
    ::close(ends[1]);
    pid_ = pid;
    descriptor_ = ends[0];
    seconds_ = seconds;
    deadline_ = nowMilliseconds() + seconds * 1000.0;
    return true;
}

bool IsolatedWork::read(void* bytes, size_t size, std::string& why)
{
    auto* p = static_cast<uint8_t*>(bytes);
    while (size > 0) {
        if (descriptor_ < 0) {
            why = "is not running";
            return false;
        }
        const double left = deadline_ - nowMilliseconds();
        struct pollfd ready = {descriptor_, POLLIN, 0};
        const int polled = left > 0 ? ::poll(&ready, 1, int(std::ceil(std::min(left, 1e9)))) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "gave no answer within %g seconds", seconds_);
            why = text;
            stop();
            return false;
        }
        const ssize_t n = polled > 0 ? ::read(descriptor_, p, size) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The copy ended, or its answer broke off: say how it ended.
            const int status = collect();
            why = endedHow(status) + " before its answer was complete";
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

int IsolatedWork::collect()
{
    int status = 0;
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    if (pid_ > 0) {
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    return status;
}

void IsolatedWork::stop()
{
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
    collect();
}

void IsolatedWork::finish()
{
    // The copy ends right after its answer, but taking down its memory takes
    // the system a while: the program does not wait for that. A copy not yet
    // gone is collected by a later start or finish, killed if it is still
    // there after its deadline.
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (pid_ > 0)
        endingCopies().push_back({pid_, deadline_});
    pid_ = -1;
    collectEndedCopies();
}

}  // namespace platform
