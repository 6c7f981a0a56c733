// Whole-file reads and writes, one descriptor each. A read opens its file once
// and checks and sizes what it opened; a write goes to a temporary file beside
// its target and takes the target's name only when whole and on disk. Leaves
// out the file formats and the messages: their callers own both.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <new>

#include "platform/platform.h"

namespace platform {
namespace {
constexpr int temporaryNameTries = 16;
constexpr int linkHopLimit = 40;  // the kernel's own limit before ELOOP
constexpr size_t writeBufferBytes = size_t(64) << 10;
constexpr mode_t anyWritePermission = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t permissionBits = 07777;

// The folder part of a path with its last '/', or "" for a bare name.
std::string folderPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What a symbolic link holds; false with errno set.
bool readLinkText(const std::string& link, size_t sizeHint, std::string& text)
{
    std::vector<char> buffer(std::max<size_t>(sizeHint, 64) + 1);
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        // A full buffer may have cut the text short: try again with more room.
        if (size_t(n) < buffer.size()) {
            text.assign(buffer.data(), size_t(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The file that path names once every symbolic link on the way is followed,
// as the kernel would follow them to open it; for a dangling link, where it
// points. False with the reason in error.
bool followLinks(const std::string& path, std::string& file, int& error)
{
    std::string current = path;
    for (int hop = 0; hop <= linkHopLimit; ++hop) {
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                error = errno;
                return false;
            }
            file = current;  // to be created; a missing folder fails the create
            return true;
        }
        if (!S_ISLNK(status.st_mode)) {
            file = current;
            return true;
        }
        std::string text;
        if (!readLinkText(current, size_t(status.st_size), text)) {
            error = errno;
            return false;
        }
        // Relative link text is read from the link's own folder.
        current = !text.empty() && text[0] == '/' ? text : folderPart(current) + text;
    }
    error = ELOOP;
    return false;
}
// Why an open failed, in the words a user would look for.
std::string openFailure(int error)
{
    switch (error) {
    case ENOENT: return "file not found";
    case ENOTDIR: return "file not found (a folder on its path is a file)";
    case EACCES:
    case EPERM: return "no permission to read it";
    case ELOOP: return "too many symbolic links on its path";
    case ENAMETOOLONG: return "name too long";
    default: return std::strerror(error);
    }
}
}  // namespace

std::string groupedNumber(uint64_t value)
{
    std::string digits = std::to_string(value);
    for (size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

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
        why = openFailure(errno);
        return false;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        why = std::strerror(errno);
        ::close(descriptor);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        why = S_ISDIR(status.st_mode) ? "is a folder" : "not a regular file";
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
    try {
        bytes.resize(count);
    } catch (const std::bad_alloc&) {
        why = "not enough memory to read its " + groupedNumber(count) + " bytes";
        return false;
    }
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
        why = "too large: " + groupedNumber(file.size()) + " bytes, at most " + groupedNumber(limit);
        return false;
    }
    return file.readStart(size_t(file.size()), bytes, why);
}

// ---- Writes ----

AtomicFile::~AtomicFile()
{
    if (descriptor_ < 0 && temporary_.empty())
        return;
    const int saved = errno;  // a caller may read it after this runs
    fail(ECANCELED);
    errno = saved;
}

bool AtomicFile::fail(int error)
{
    if (!error_)
        error_ = error;
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    buffer_.clear();
    return false;
}

bool AtomicFile::begin(const std::string& target, Placement placement)
{
    fail(ECANCELED);  // drops a file begun before
    error_ = 0;
    placement_ = placement;
    target_ = target;
    mode_t keptMode = 0;
    struct stat status;
    if (placement == Placement::Replace) {
        int error = 0;
        if (!followLinks(target, target_, error))
            return fail(error);
        if (::stat(target_.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode))
                return fail(EISDIR);
            // access() passes root over any mode; a file nobody may write is
            // the user's own refusal and holds for root as well.
            if (!(status.st_mode & anyWritePermission))
                return fail(EACCES);
            if (::access(target_.c_str(), W_OK) != 0)
                return fail(errno);
            keptMode = status.st_mode & permissionBits;
        } else if (errno != ENOENT) {
            return fail(errno);
        }
    } else if (::lstat(target.c_str(), &status) == 0) {
        // Known to be taken: no need to write the file to find out. The final
        // step checks again, as the name may be taken meanwhile.
        return fail(EEXIST);
    }

    // Created exclusively: never opens an existing file or follows a link
    // planted under the temporary name.
    for (int attempt = 0; attempt < temporaryNameTries && descriptor_ < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tmp%08llx",
                      static_cast<unsigned long long>(cycleCounter() & 0xFFFFFFFFu));
        const std::string name = target_ + suffix;
        descriptor_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor_ >= 0)
            temporary_ = name;
        else if (errno != EEXIST)
            break;
    }
    if (descriptor_ < 0)
        return fail(errno);
    // The new file keeps the permissions of the one it replaces (a private file
    // stays private); where that cannot be done it has the usual new-file mode.
    if (keptMode)
        ::fchmod(descriptor_, keptMode);
    buffer_.reserve(writeBufferBytes);
    return true;
}

bool AtomicFile::writeOut(const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(descriptor_, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : EIO);
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool AtomicFile::write(const void* bytes, size_t size)
{
    if (error_ || descriptor_ < 0)
        return fail(EBADF);
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (buffer_.size() + size <= writeBufferBytes) {
        buffer_.insert(buffer_.end(), p, p + size);
        return true;
    }
    if (!writeOut(buffer_.data(), buffer_.size()))
        return false;
    buffer_.clear();
    if (size >= writeBufferBytes)
        return writeOut(p, size);
    buffer_.insert(buffer_.end(), p, p + size);
    return true;
}

bool AtomicFile::commit()
{
    if (error_ || descriptor_ < 0)
        return fail(EBADF);
    if (!writeOut(buffer_.data(), buffer_.size()))
        return false;
    buffer_.clear();
    if (::fsync(descriptor_) != 0)
        return fail(errno);
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0)
        return fail(errno);
    if (placement_ == Placement::Replace) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            return fail(errno);
#ifdef RENAME_NOREPLACE
    } else if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
        // Where the file system cannot rename without replacing, a hard link
        // takes the name only when it is free.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return fail(errno);
        if (::link(temporary_.c_str(), target_.c_str()) != 0)
            return fail(errno);
        ::unlink(temporary_.c_str());
    }
#else
    } else {
        // A C library without renameat2 (the web build's): its file system is
        // the process's own memory, with no other writer and no hard links, so
        // a look before the rename cannot be raced.
        struct stat status;
        if (::lstat(target_.c_str(), &status) == 0)
            return fail(EEXIST);
        if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            return fail(errno);
    }
#endif
    temporary_.clear();
    fileWritten(target_);
    return true;
}

bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, Placement placement)
{
    AtomicFile file;
    if (file.begin(path, placement) && file.write(bytes, size) && file.commit())
        return true;
    errno = file.error();
    return false;
}

void ignoreFileSizeSignal()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
