/*
 * Provides the tests' temporary folders, a private home, a German locale and a reader for raw file
 * bytes. Each object does its set-up in the constructor and undoes it in the destructor, so a test
 * needs no clean-up code. TempHome and GermanLocale each own a TempDir, and whatever they place on
 * disk goes with it.
 */
#include "test_support.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace kptest {

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place, so it gets a writable, zero-terminated
    // copy.
    std::string templ = (fs::temp_directory_path() / "kptest-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::wstring TempDir::wpath() const {
    return plat::Utf8ToWide(path_);
}

std::string TempDir::Write(const std::string& relative, const std::string& bytes) const {
    fs::path p = fs::path(path_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
}

// Relies on dir_ being declared first: the folder exists before its path is used, and is deleted
// after the variables are restored.
TempHome::TempHome()
    : home_("HOME", dir_.path().c_str()),
      config_("XDG_CONFIG_HOME", config().c_str()),
      documents_("XDG_DOCUMENTS_DIR", documents().c_str()) {}

// A file that cannot be opened reads as empty.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

GermanLocale::GermanLocale(int category) : category_(category) {
    // A null locale only queries. The name is copied because later setlocale calls may overwrite
    // it.
    const char* old = std::setlocale(category, nullptr);
    saved_ = old ? old : "C";
    if (!std::setlocale(category, "de_DE.UTF-8")) {
        const std::string build = "localedef -i de_DE -f UTF-8 '" + dir_.path() + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(build.c_str()) != 0) return;
        // The C library reads LOCPATH when a locale is loaded; the loaded one stays usable.
        ::setenv("LOCPATH", dir_.path().c_str(), 1);
        const bool loaded = std::setlocale(category, "de_DE.UTF-8") != nullptr;
        ::unsetenv("LOCPATH");
        if (!loaded) return;
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // True only for categories that cover the decimal separator, such as LC_NUMERIC or LC_ALL.
    ok_ = std::string(probe) == "1,5";
}

GermanLocale::~GermanLocale() {
    std::setlocale(category_, saved_.c_str());
}

}  // namespace kptest
