#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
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

}  // namespace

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
    std::string templ = ToFsPath(folder.empty() ? TempFolder() : folder);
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
