/*
 * Reads, replaces, appends to and removes files through plain system calls. The two writing
 * functions share WriteAll, and each counts a failing close as a failed write, since some file
 * systems report a write error only then.
 */
#include "platform/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/paths.h"

namespace plat {
namespace {

// Goes on after partial writes and interruptions. On false, part of the bytes may already be
// written. Empty input succeeds without a call.
bool WriteAll(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace

int ReadFileHead(const std::wstring& path, std::size_t maxBytes, std::vector<uint8_t>& bytes,
                 int64_t* fileSize, bool wholeFile) {
    bytes.clear();
    // Non-blocking: a pipe or device named like a text file must not stall the caller.
    const int fd = ::open(ToFsPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    int result = -2;
    if (::fstat(fd, &st) == 0 && st.st_size >= 0 &&
        !(wholeFile && static_cast<uint64_t>(st.st_size) > maxBytes)) {
        // Set before reading, so the caller can have a size even when the result is -2.
        if (fileSize) *fileSize = st.st_size;
        // For a file of 10 bytes and maxBytes 4 this is 4; with wholeFile that file was refused
        // above.
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), maxBytes));
        bytes.resize(want);
        std::size_t n = 0;
        result = 0;
        while (n < want) {
            const ssize_t r = ::read(fd, bytes.data() + n, want - n);
            if (r < 0 && errno == EINTR) continue;
            // An early end of file fails only a whole read; a head read returns the bytes it got.
            if (r < 0 || (r == 0 && wholeFile)) result = -2;
            if (r <= 0) break;  // 0: the file shrank since fstat
            n += static_cast<std::size_t>(r);
        }
        bytes.resize(result == 0 ? n : 0);
    }
    ::close(fd);
    return result;
}

bool WriteOwnFile(const std::wstring& path, std::string_view bytes) {
    const std::string fsPath = ToFsPath(path);
    const int fd = ::open(fsPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st {};
    // Emptied here and not with O_TRUNC, so that the check for a regular file comes first. From
    // here on the old contents are gone, whatever the writing brings.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    bool ok = WriteAll(fd, bytes);
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlink(fsPath.c_str());
    return ok;
}

// A failed append can leave part of the bytes behind. The file is not removed, as that would lose
// what it held before.
bool AppendToFile(const std::wstring& path, std::string_view bytes) {
    const int fd = ::open(ToFsPath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool RemoveFile(const std::wstring& path) {
    return ::unlink(ToFsPath(path).c_str()) == 0;
}

}  // namespace plat
