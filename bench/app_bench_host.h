// What the benchmarks of the application's windows share: a private home for the settings they
// write, and the toolkit started with the program's resources and registry names.
#pragma once

#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/zvRegistry.h"
#include "res/kp_resources.h"

namespace kpbench {

class AppBenchHost {
  public:
    // False from ok() when the home or the toolkit could not be had.
    explicit AppBenchHost(const char* name) {
        std::string pattern = "/tmp/" + std::string(name) + "_XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        home_ = pattern;
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (home_ + "/Documents").c_str(), 1);
        name_ = name;
        args_[0] = name_.data();
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        if (!wxEntryStart(argc, args_)) return;
        started_ = true;
        kpres::InstallOwnResources();
        zvRegSetCompanyName(L"Vantrel");
        zvRegSetAppName(L"KivoPlayer");
    }
    ~AppBenchHost() {
        if (started_) wxEntryCleanup();
        std::error_code ec;
        if (!home_.empty()) std::filesystem::remove_all(home_, ec);
    }
    AppBenchHost(const AppBenchHost&) = delete;
    AppBenchHost& operator=(const AppBenchHost&) = delete;

    bool ok() const { return started_; }
    const std::string& home() const { return home_; }

  private:
    std::string home_, name_;
    char* args_[2] = {nullptr, nullptr};
    bool started_ = false;
};

}  // namespace kpbench
