/*
 * Wraps the file system calls behind wide paths, converting each path just before the call. Status
 * questions go through GetFileStatus, which follows links, or GetEntryStatus, which looks at the
 * entry first; both use Fill to translate the system's record. Nothing is kept between calls, so
 * an answer can be outdated as soon as it is given.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"

namespace plat {
namespace {

// Leaves isLink alone, which is the caller's to set.
void Fill(const struct stat& st, FileStatus* out) {
    out->isFolder = S_ISDIR(st.st_mode);
    out->isRegular = S_ISREG(st.st_mode);
    // Looks at the write bits of owner, group and others, not at this process's rights: 0444 is
    // read-only, 0644 is not.
    out->readOnly = (st.st_mode & 0222) == 0;
    out->size = out->isRegular ? static_cast<int64_t>(st.st_size) : 0;
    out->accessTime = static_cast<int64_t>(st.st_atime);
    out->modificationTime = static_cast<int64_t>(st.st_mtime);
    out->changeTime = static_cast<int64_t>(st.st_ctime);
}

}  // namespace

// status may be null when only existence matters, as in PathExists; on false it is left unchanged.
bool GetFileStatus(const std::wstring& path, FileStatus* status) {
    struct stat st {};
    if (path.empty() || ::stat(ToFsPath(path).c_str(), &st) != 0) return false;
    if (status) {
        *status = FileStatus{};
        Fill(st, status);
    }
    return true;
}

bool GetEntryStatus(const std::wstring& path, FileStatus* status) {
    const std::string p = ToFsPath(path);
    struct stat lst {};
    if (p.empty() || ::lstat(p.c_str(), &lst) != 0) return false;
    FileStatus out;
    out.isLink = S_ISLNK(lst.st_mode);
    struct stat st = lst;
    // A dangling link falls back to the link's own record: its times are kept, and as it is
    // neither folder nor regular file, its size is 0.
    if (out.isLink && ::stat(p.c_str(), &st) != 0) st = lst;
    Fill(st, &out);
    if (status) *status = out;
    return true;
}

bool PathExists(const std::wstring& path) {
    return GetFileStatus(path, nullptr);
}

bool IsFolderPath(const std::wstring& path) {
    FileStatus st;
    return GetFileStatus(path, &st) && st.isFolder;
}

bool IsReadableRegularFile(const std::wstring& path) {
    FileStatus st;
    return GetFileStatus(path, &st) && st.isRegular && ::access(ToFsPath(path).c_str(), R_OK) == 0;
}

bool ListFolder(const std::wstring& folder, std::vector<std::wstring>* names) {
    DIR* d = ::opendir(ToFsPath(folder).c_str());
    if (!d) return false;
    // Cleared only once the folder is open, so a failure leaves the caller's list as it was.
    names->clear();
    while (dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        names->push_back(FromFsPath(entry));
    }
    ::closedir(d);
    return true;
}

// False also when the folder already exists. The process's umask narrows the 0777.
bool MakeFolder(const std::wstring& path) {
    return !path.empty() && ::mkdir(ToFsPath(path).c_str(), 0777) == 0;
}

bool SetFileTimes(const std::wstring& path, int64_t accessTime, int64_t modificationTime) {
    const int fd = ::open(ToFsPath(path).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    // Zeroed, so the nanoseconds of both times are 0. The access time comes first, as futimens
    // expects.
    struct timespec ts[2] = {};
    ts[0].tv_sec = static_cast<time_t>(accessTime);
    ts[1].tv_sec = static_cast<time_t>(modificationTime);
    const int r = ::futimens(fd, ts);
    ::close(fd);
    return r == 0;
}

std::wstring ExecutablePath() {
    std::string buf(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink cuts a long path without saying so and adds no terminator. A result that fills
        // the buffer may be cut, so the buffer doubles, 4096 to 8192, and the call is repeated.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return FromFsPath(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

// Compares device and inode, not text, so a hard link or symbolic link to the program also counts.
bool IsRunningExecutable(const std::wstring& path) {
    struct stat file {}, self{};
    if (path.empty() || ::stat(ToFsPath(path).c_str(), &file) != 0) return false;
    return ::stat("/proc/self/exe", &self) == 0 && self.st_dev == file.st_dev && self.st_ino == file.st_ino;
}

// "*.txt" matches "A.TXT" but not ".txt", whose leading '.' the star may not stand for.
bool MatchesNamePattern(const std::wstring& pattern, const std::wstring& name) {
    return ::fnmatch(ToFsPath(pattern).c_str(), ToFsPath(name).c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

}  // namespace plat
