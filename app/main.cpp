// KivoPlayer entry point.
#include <wx/app.h>

#include "app/KivoPlayerApp.h"
#include "app/KivoStartup.h"
#include "platform/x11win.h"
#include "playlist/PlayListDlg.h"

wxIMPLEMENT_APP_NO_MAIN(CKivoPlayerApp);

int main(int argc, char** argv) {
    // Engine threads make their own X calls: Xlib must be thread-aware before anything else runs.
    plat::X11InitThreads();
    // The engine's windows are X11 windows hosted in the toolkit's: both must talk X11. A choice
    // made in the environment wins.
    plat::X11PreferBackends();
    // The file argument is read from these bytes: the toolkit's own copy loses names that are not
    // UTF-8.
    KivoKeepRawArguments(argc, argv);
    // The frame makes the play-list window through the application's factory (app/ does not link
    // the play list).
    KivoRegisterPlayListWindow();
    return wxEntry(argc, argv);
}
