// KivoPlayer entry point.
#include <wx/app.h>

#include <cstdlib>

#include "app/KivoPlayerApp.h"
#include "platform/x11win.h"
#include "playlist/PlayListDlg.h"

wxIMPLEMENT_APP_NO_MAIN(CKivoPlayerApp);

int main(int argc, char** argv) {
    // Engine threads make their own X calls: Xlib must be thread-aware before anything else runs.
    plat::X11InitThreads();
    // The engine's windows are X11 windows hosted in the toolkit's: both must talk X11, also in a
    // Wayland session (through XWayland). A choice made in the environment wins.
    ::setenv("GDK_BACKEND", "x11", 0);
    ::setenv("SDL_VIDEODRIVER", "x11", 0);
    // The frame makes the play-list window through the application's factory (app/ does not link
    // the play list).
    KivoRegisterPlayListWindow();
    return wxEntry(argc, argv);
}
