// Helpers of the resource tests: the source tree, and the toolkit started once per test process.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>

#include <cstdlib>
#include <string>

namespace kptest {

// The source tree: KP_SOURCE_DIR when the test runner sets it, else found from this file's path.
inline std::string SourceDir() {
    if (const char* s = std::getenv("KP_SOURCE_DIR"); s && *s) return s;
    std::string here = __FILE__;  // <source>/tests/res/resource_toolkit.h
    for (int i = 0; i < 3; ++i) here = here.substr(0, here.rfind('/'));
    return here;
}

inline bool ToolkitUp() {
    static const bool up = [] {
        if (!std::getenv("DISPLAY")) return false;
        static int argc = 1;
        static char name[] = "test_res";
        static char* argv[] = {name, nullptr};
        // A failed toolkit assertion fails the test instead of opening a dialog nobody closes.
        wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                              const wxString& msg) {
            ADD_FAILURE_AT(file.utf8_str(), line)
                << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
        });
        wxApp::SetInstance(new wxApp);
        return wxEntryStart(argc, argv) && wxTheApp && wxTheApp->OnInit();
    }();
    return up;
}

}  // namespace kptest
