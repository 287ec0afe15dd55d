/*
 * Starts the program, runs it around a single document and takes it down again. Start-up prepares
 * settings names, log, language, database and engine services in turn, then creates the document
 * with its view and frame, hands it the store and the engine factory, and only then opens a file
 * from the command line. Shutdown goes the other way, because the document uses the store through
 * a plain pointer. In between, the event filter tracks the mouse for the cursor and the
 * full-screen panels, and messages from the cue parser are brought to the UI thread.
 */
#include "app/KivoPlayerApp.h"

#include <SDL2/SDL.h>
#include <wx/cursor.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <chrono>
#include <clocale>
#include <ctime>

#include "app/KivoHistory.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/KivoSettings.h"
#include "app/KivoStartup.h"
#include "app/KivoUpdate.h"
#include "app/MainFrm.h"
#include "foundation/zvFile.h"
#include "foundation/zvLog.h"
#include "foundation/zvSystem.h"
#include "platform/gui/wxnative.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "res/kp_resources.h"
#include "zvFFMpeg/zvCueSheet.h"

// ---- document manager ----

CKivoDocManager::CKivoDocManager() {
    // Not leaked: a wxDocTemplate registers itself with its manager, which deletes it.
    new wxDocTemplate(this, wxT("KivoPlayer"), wxT("*.*"), wxT(""), wxT(""), wxT("KivoPlayer.Document"),
                      wxT("KivoPlayer.View"), CLASSINFO(CKivoPlayerDoc), CLASSINFO(CKivoPlayerView));
}

CKivoPlayerDoc* CKivoDocManager::CreateMainDocument() {
    // With one template registered, wxDOC_NEW has nothing to ask the user. A failed creation comes
    // back as null through the cast.
    wxDocument* doc = CreateDocument(wxEmptyString, wxDOC_NEW);
    return wxDynamicCast(doc, CKivoPlayerDoc);
}

// ---- application ----

CKivoPlayerApp* KivoApp() {
    // Null also when the running application object is of another class.
    return dynamic_cast<CKivoPlayerApp*>(wxApp::GetInstance());
}

const KivoEngineServices* KivoEngine() {
    CKivoPlayerApp* app = KivoApp();
    return app ? &app->GetEngineServices() : nullptr;
}

uint32_t KivoTickCount() {
    using namespace std::chrono;
    // The cut to 32 bits wraps about every 49.7 days, so compare two ticks by unsigned subtraction
    // and not by which is larger.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void KivoInstallCueMessages(KivoMessageShow show) {
    if (!show) {
        show = [](const std::wstring& text, const std::wstring& caption) {
            wxMessageBox(wxString(text), wxString(caption), wxOK | wxICON_NONE);
        };
    }
    // The sink keeps its own copy of show, as it is called long after this function has returned.
    zvCueSheet::SetMessageSink([show](const std::wstring& text, const std::wstring& caption) {
        if (wxIsMainThread()) {
            show(text, caption);
        } else if (wxTheApp) {
            // Text and caption are captured by value because the parser's references may be gone
            // when the queued call runs. Without an application object there is no queue, and the
            // message is dropped.
            wxTheApp->CallAfter([show, text, caption] { show(text, caption); });
        }
    });
}

KivoOwnResources::KivoOwnResources() {
    kpres::InstallOwnResources();
}

// Starts at the current tick and not at 0, so the time since the last mouse move counts from
// start-up.
CKivoPlayerApp::CKivoPlayerApp() : m_dwLastMouseMove(KivoTickCount()) {}

CKivoPlayerApp::~CKivoPlayerApp() = default;

// Returning false ends the program before the event loop starts. Here that happens only when the
// document, its view or its frame is missing; engine failures are logged and start-up goes on.
bool CKivoPlayerApp::OnInit() {
    // The toolkit has set the user's locale: numbers in filter texts, SQL and files stay "C".
    std::setlocale(LC_NUMERIC, "C");

    // Both names are set ahead of the first KivoRead below; keep them there.
    zvRegSetCompanyName(kpset::kCompanyName);
    zvRegSetAppName(kpset::kAppName);

    // The log folder must exist before the log starts, or a first run logs nothing.
    const std::wstring documents = plat::DocumentsFolder();
    zvCreateFolderChain(documents + L"/KivoPlayer");
    KivoStartLog(KivoRead(kpset::LogMode), documents, std::time(nullptr), this);
    zvRegLogStoreMessages();
    KivoInstallCueMessages();
    // Temporary files (subtitles converted for the engine) that a crashed run left behind.
    plat::RemoveStaleProgramTempFolders();

    zvLogDebug(L"Language DLL is enabled");
    m_languageManager.SetMessageStringId(105);
    m_languageManager.SetPrefix(L"KPLan");
    m_languageManager.SelectLanguage();
    zvLoadScreenSaverState(kpset::kAppName, kpset::kSectionSetting);

    m_pDocManager = new CKivoDocManager;

    OpenDatabase();
    zvSuspendScreenSaver(kpset::kAppName, kpset::kSectionSetting);

    // An installer left beside the program, then the published version (waits for the server,
    // within the request's limits).
    KivoRemoveLeftoverInstaller(plat::ExecutableFolder());
    m_bUpdateAvailable = KivoCheckForUpdate(zvGetVersionNumber(plat::ExecutablePath()));

    const std::wstring driver = KivoRead(kpset::AudioDriver);
    KivoWrite(kpset::AudioDriver, driver);

    m_engine = KivoRealEngineServices();
    // The services are a table of function pointers in which an entry may be null and is then
    // skipped; a result other than 0 counts as failure.
    if (m_engine.global_init && m_engine.global_init() != 0)
        zvLogError(L"CKivoPlayerApp::InitInstance - GlobalInit Fail");
    if (m_engine.init_sdl && m_engine.init_sdl() != 0)
        zvLogError(L"CKivoPlayerApp::InitInstance - SDL_Init Fail : %s", SDL_GetError());
    if (m_engine.mark_startup_complete) m_engine.mark_startup_complete();
    plat::InstallAppMsgPump();

    std::vector<std::wstring> arguments;
    if (!KivoRawArguments(arguments)) {
        // The fallback starts at 1 because argv[0] is the program itself.
        for (int i = 1; i < argc; ++i) arguments.push_back(argv[i].ToStdWstring());
    }
    const std::wstring file = KivoCommandLineFile(arguments);

    m_pDoc = m_pDocManager->CreateMainDocument();
    if (!m_pDoc || !m_pDoc->GetKivoView() || !m_pDoc->GetKivoView()->GetMainFrame()) return false;
    // Store and factory are attached before the first open below, which may need both. The
    // document borrows the store; m_pDatabase keeps ownership.
    m_pDoc->SetHistoryStore(m_pDatabase.get());
    m_pDoc->SetEngineFactory(m_engine.create);
    CMainFrame* frame = m_pDoc->GetKivoView()->GetMainFrame();
    SetTopWindow(frame);
    frame->Show();
    // Paints the frame at once, so the window is visible before a file starts to open.
    frame->Update();
    KivoShowLogConsole(this);
    if (!file.empty()) m_pDoc->OnOpenDocumentW(file);
    return true;
}

int CKivoPlayerApp::OnExit() {
    plat::RemoveAppMsgPump();
    // Closes the document and deletes it with its view.
    delete m_pDocManager;
    m_pDocManager = nullptr;
    m_pDoc = nullptr;
    // Closed only after the document is gone, since it holds a pointer to this store; the log ends
    // last so that the steps before it can still write.
    CloseDatabase();
    zvLogShutdown();
    return wxApp::OnExit();
}

// Sees events before their handlers do and returns Event_Skip in every case, so normal handling is
// never cut short.
int CKivoPlayerApp::FilterEvent(wxEvent& event) {
    if (event.GetEventType() == wxEVT_MOTION) {
        m_dwLastMouseMove = KivoTickCount();
        if (!m_bCursorShown) {
            wxSetCursor(wxNullCursor);
            m_bCursorShown = 1;
        }
        // Moves inside the main window slide the full-screen panels in and out.
        auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
        CMainFrame* frame = m_pDoc && m_pDoc->GetKivoView() ? m_pDoc->GetKivoView()->GetMainFrame() : nullptr;
        // Motion over another top-level window, such as a dialog, still counts as mouse activity
        // but does not move the panels.
        if (window && frame && wxGetTopLevelParent(window) == frame) {
            // The event's position is relative to the child window under the mouse, so it is
            // converted to the screen coordinates passed to AutoShowPanels.
            const wxPoint screen = window->ClientToScreen(static_cast<wxMouseEvent&>(event).GetPosition());
            frame->AutoShowPanels(screen.x, screen.y);
        }
    }
    return Event_Skip;
}

// m_bCursorShown mirrors the cursor's state, here and in FilterEvent, so wxSetCursor runs only on
// a real change.
void CKivoPlayerApp::ShowMouseCursor(bool show) {
    if (show) {
        if (!m_bCursorShown) {
            wxSetCursor(wxNullCursor);
            m_bCursorShown = 1;
        }
        return;
    }
    // Never hidden while the open dialog is up.
    if (m_pDoc && m_pDoc->m_bFileDialogOpen) return;
    if (m_bCursorShown) {
        wxSetCursor(wxCursor(wxCURSOR_BLANK));
        m_bCursorShown = 0;
    }
}

void CKivoPlayerApp::OpenDatabase() {
    m_pDatabase = std::make_unique<CKivoHistoryStore>();
    m_pDatabase->Open(CKivoHistoryStore::DefaultPath());
}

void CKivoPlayerApp::CloseDatabase() {
    // Closes the connection but keeps the object, so pointers from GetHistoryStore stay valid
    // until the application object goes.
    if (m_pDatabase) m_pDatabase->Close();
}

int CKivoPlayerApp::AddPlayHistory(const std::wstring& path, int64_t runningTime) {
    // Returns -1 when no store has been made yet.
    return m_pDatabase ? m_pDatabase->AddPlayHistory(path, runningTime) : -1;
}

int CKivoPlayerApp::GetLastPlayPosition(const std::wstring& fileName) {
    // Without a store the position is 0, the start of the file.
    return m_pDatabase ? m_pDatabase->GetLastPlayPosition(fileName) : 0;
}
