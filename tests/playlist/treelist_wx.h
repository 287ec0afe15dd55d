// The toolkit for the tree-list window tests: started once per test process on its X display,
// and an event pump that waits for a condition.
#pragma once

#include <wx/app.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <cstdlib>
#include <functional>

namespace tltest {

inline bool StartToolkit() {
    static int state = 0;  // 0 not tried, 1 running, 2 failed
    if (state == 0) {
        state = 2;
        if (std::getenv("DISPLAY")) {
            static int argc = 1;
            static char name[] = "test_playlist";
            static char* argv[] = {name, nullptr};
            wxApp::SetInstance(new wxApp);
            if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit()) state = 1;
            if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        }
    }
    return state == 1;
}

inline void Pump(const std::function<bool()>& done, int ms = 2000) {
    for (int waited = 0; waited < ms; waited += 10) {
        wxTheApp->Yield(true);
        if (done && done()) return;
        wxMilliSleep(10);
    }
}

}  // namespace tltest
