// Starts the toolkit once per test process, where there is a display.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>

#include <cstdlib>

namespace kptest {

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
