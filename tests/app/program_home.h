// A private home for one run of the program: its settings file written before the start, its
// settings and its daily log read back, and the environment that points the program there.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/KivoStartup.h"
#include "common/test_support.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace apptest {

// A stored REG_SZ value as UTF-8 text.
inline std::string StoredText(const std::string& data) {
    std::wstring text = plat::Utf16LEToWide(data);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return plat::WideToUtf8(text);
}

// A text value of section Setting in a home's settings file, or empty.
inline std::string SavedSetting(const std::string& home, const std::wstring& name) {
    plat::RegistryStore store(plat::Utf8ToWide(home + "/.config/KivoPlayer/registry.reg"));
    std::string data;
    store.QueryValue(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", name, nullptr, &data);
    return StoredText(data);
}

// The play list a home's settings file keeps, in row order.
inline std::vector<std::string> SavedPlayList(const std::string& home) {
    plat::RegistryStore store(plat::Utf8ToWide(home + "/.config/KivoPlayer/registry.reg"));
    std::vector<std::string> data;
    store.QueryNumberedValues(L"SOFTWARE\\Vantrel\\KivoPlayer\\PlayList", &data);
    std::vector<std::string> paths;
    for (const std::string& d : data) paths.push_back(StoredText(d));
    return paths;
}

class ProgramHome {
  public:
    ProgramHome() { std::filesystem::create_directories(dir_.path() + "/tmp"); }

    const std::string& path() const { return dir_.path(); }
    // The whole registry file the program starts with.
    void WriteSettings(const std::string& registryText) const {
        dir_.Write(".config/KivoPlayer/registry.reg", registryText);
    }
    // HOME, XDG folders and TMPDIR in this home, with the given sound driver.
    std::vector<std::string> Environment(const std::string& audioDriver) const {
        return {"HOME=" + path(), "XDG_CONFIG_HOME=" + path() + "/.config", "XDG_DOCUMENTS_DIR=" + path() + "/Documents",
                "TMPDIR=" + path() + "/tmp", "SDL_AUDIODRIVER=" + audioDriver};
    }
    std::string Registry() const { return kptest::ReadFileBytes(path() + "/.config/KivoPlayer/registry.reg"); }
    std::string Log() const {
        const std::wstring log = KivoDailyLogPath(plat::FromFsPath(path() + "/Documents"), std::time(nullptr));
        return plat::WideToUtf8(plat::Utf16LEToWide(kptest::ReadFileBytes(plat::ToFsPath(log))));
    }

  private:
    kptest::TempDir dir_;
};

}  // namespace apptest
