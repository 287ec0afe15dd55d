#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace plat {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool IsDir(const std::string& p) {
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeBytes() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string ConfigHomeBytes() {
    std::string c = Env("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path here.
    if (!c.empty() && c[0] == '/') return c;
    return HomeBytes() + "/.config";
}

// Reads XDG_DOCUMENTS_DIR="..." from user-dirs.dirs, expanding a leading $HOME.
std::string DocumentsFromUserDirs() {
    std::ifstream in(ConfigHomeBytes() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        std::size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#') continue;
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.compare(b, key.size(), key) != 0) continue;
        std::string v = line.substr(b + key.size());
        while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.pop_back();
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '\\' && i + 1 < v.size()) {
                out.push_back(v[++i]);
            } else {
                out.push_back(v[i]);
            }
        }
        if (out.rfind("$HOME", 0) == 0) out = HomeBytes() + out.substr(5);
        if (!out.empty() && out[0] == '/') return out;
    }
    return {};
}

std::string StripTrailing(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// ---- the program's temporary folders ----
//
// <tmp>/KivoPlayer-<uid>/run-XXXXXX, each with a file "lock" that its process holds with flock
// for its lifetime. A folder is made as "new-XXXXXX", locked, and only then renamed to its run-
// name, so that a run- folder without a held lock is always stale.

constexpr const char* kRunPrefix = "run-";
constexpr const char* kNewPrefix = "new-";
constexpr const char* kLockName = "lock";
constexpr int kUnfinishedSeconds = 60;  // a new- folder older than this was left by a crash

std::string UserTempBytes() {
    return ToFsPath(TempFolder()) + "/KivoPlayer-" + std::to_string(::getuid());
}

// The per-user folder, made when missing; false when it is not a folder of this user only.
bool EnsureUserTempFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

// Makes and locks a folder of its own below `parent` (named <prefix>XXXXXX, then renamed to a run-
// name when asked); its path, or empty.
std::string MakeHeldFolder(const std::string& parent, const std::string& prefix, bool rename, int* lockFd) {
    std::string templ = parent + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(templ.data())) return {};
    const int fd = ::open((templ + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0) ::close(fd);
        std::error_code ec;
        std::filesystem::remove_all(templ, ec);
        return {};
    }
    std::string done = templ;
    if (rename) {
        done = parent + "/" + kRunPrefix + templ.substr(templ.size() - 6);
        if (::rename(templ.c_str(), done.c_str()) != 0) {
            ::close(fd);
            std::error_code ec;
            std::filesystem::remove_all(templ, ec);
            return {};
        }
    }
    *lockFd = fd;  // held until the process ends
    return done;
}

std::mutex& ProgramTempMutex() {
    static std::mutex m;
    return m;
}

// This process's folder, removed when the process ends normally (a crash leaves it to the next
// start). Never destroyed, so the exit handler can still read it; a forked child that exits leaves
// its parent's folder alone.
struct OwnTempFolder {
    std::string path;
    pid_t owner = 0;
};
OwnTempFolder& OwnFolder() {
    static OwnTempFolder* own = [] {
        auto* made = new OwnTempFolder;
        std::atexit([] {
            OwnTempFolder& f = OwnFolder();
            if (f.path.empty() || f.owner != ::getpid()) return;
            std::error_code ec;
            std::filesystem::remove_all(f.path, ec);
        });
        return made;
    }();
    return *own;
}

}  // namespace

std::wstring ProgramTempFolder() {
    std::lock_guard<std::mutex> lock(ProgramTempMutex());
    std::string& folder = OwnFolder().path;
    static std::string madeIn;
    static int lockFd = -1;
    const std::string user = UserTempBytes();
    // The folder follows TMPDIR, as TempFolder() does.
    if (!folder.empty() && madeIn == user && ::access(folder.c_str(), W_OK) == 0) return FromFsPath(folder);
    if (lockFd >= 0) ::close(lockFd);
    lockFd = -1;
    folder.clear();
    madeIn = user;
    if (EnsureUserTempFolder(user)) {
        folder = MakeHeldFolder(user, kNewPrefix, true, &lockFd);
    } else {
        // Someone else's folder of that name: a private one beside it, never shared.
        folder = MakeHeldFolder(ToFsPath(TempFolder()), "KivoPlayer-" + std::to_string(::getuid()) + "-", false,
                                &lockFd);
    }
    OwnFolder().owner = ::getpid();
    return FromFsPath(folder);
}

void RemoveStaleProgramTempFolders() {
    const std::string user = UserTempBytes();
    struct stat st {};
    if (::lstat(user.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return;
    DIR* d = ::opendir(user.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const bool run = name.rfind(kRunPrefix, 0) == 0, fresh = name.rfind(kNewPrefix, 0) == 0;
        if (!run && !fresh) continue;  // not ours: left alone
        const std::string path = user + "/" + name;
        struct stat fst {};
        if (::lstat(path.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode) || fst.st_uid != ::getuid()) continue;
        const int fd = ::open((path + "/" + kLockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // Without its lock file: a folder whose making was cut short.
            if (errno == ENOENT && std::time(nullptr) - fst.st_mtime > kUnfinishedSeconds) stale.push_back(path);
            continue;
        }
        // The lock can be taken only when no process holds it any more (also not this one).
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free && (run || std::time(nullptr) - fst.st_mtime > kUnfinishedSeconds)) stale.push_back(path);
    }
    ::closedir(d);
    for (const std::string& path : stale) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

std::string ToFsPath(const std::wstring& path) {
    return WideToFsBytes(path);
}
std::wstring FromFsPath(const std::string& path) {
    return FsBytesToWide(path);
}

std::wstring ExecutableFolder() {
    const std::wstring exe = ExecutablePath();
    const std::size_t slash = exe.rfind(L'/');
    if (slash == std::wstring::npos) return CurrentFolder();
    return slash == 0 ? std::wstring(L"/") : exe.substr(0, slash);
}

std::wstring HomeFolder() {
    return FromFsPath(StripTrailing(HomeBytes()));
}

std::wstring DocumentsFolder() {
    std::string d = Env("XDG_DOCUMENTS_DIR");
    if (d.empty() || d[0] != '/') d = DocumentsFromUserDirs();
    if (d.empty()) d = StripTrailing(HomeBytes()) + "/Documents";
    return FromFsPath(StripTrailing(d));
}

std::wstring ConfigHome() {
    return FromFsPath(StripTrailing(ConfigHomeBytes()));
}

std::wstring TempFolder() {
    std::string t = Env("TMPDIR");
    if (!IsDir(t)) t = "/tmp";
    return FromFsPath(StripTrailing(t));
}

std::wstring MakeTempFile(const std::wstring& prefix, const std::wstring& suffix,
                          const std::wstring& folder) {
    std::wstring where = folder;
    if (where.empty()) where = ProgramTempFolder();
    if (where.empty()) where = TempFolder();
    std::string templ = ToFsPath(where);
    if (templ.empty() || templ.back() != '/') templ.push_back('/');
    templ += ToFsPath(prefix) + "XXXXXX";
    const std::string sfx = ToFsPath(suffix);
    templ += sfx;
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = ::mkstemps(buf.data(), static_cast<int>(sfx.size()));
    if (fd < 0) return {};
    ::close(fd);
    return FromFsPath(buf.data());
}

std::wstring CurrentFolder() {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return L"/";
        buf.resize(buf.size() * 2);
    }
    return FromFsPath(buf.data());
}

}  // namespace plat
