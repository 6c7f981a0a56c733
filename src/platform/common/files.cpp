// Whole-file reads through one descriptor: a read opens its file once and
// checks and sizes what it opened. Leaves out the file formats and the
// messages: their callers own both.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace platform {
// ---- Reads ----

RegularFile::~RegularFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool RegularFile::open(const std::string& path, std::string& why)
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    size_ = 0;
    // Non-blocking: opening a FIFO would otherwise wait for a writer.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        why = std::strerror(errno);
        ::close(descriptor);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        why = "not a regular file";
        ::close(descriptor);
        return false;
    }
    // A regular file's reads never wait; the flag is cleared all the same.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    descriptor_ = descriptor;
    size_ = uint64_t(status.st_size);
    return true;
}

bool RegularFile::readStart(size_t count, std::vector<uint8_t>& bytes, std::string& why)
{
    if (descriptor_ < 0 || count > size_) {
        why = "read error";
        return false;
    }
    bytes.resize(count);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(descriptor_, bytes.data() + done, count - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "the file got shorter while it was read";
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool readRegularFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& why)
{
    RegularFile file;
    if (!file.open(path, why))
        return false;
    if (file.size() > limit) {
        why = std::to_string(file.size()) + " bytes, at most " + std::to_string(limit);
        return false;
    }
    return file.readStart(size_t(file.size()), bytes, why);
}

}  // namespace platform
