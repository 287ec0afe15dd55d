// The application object: the whole start-up in its fixed order, the mouse tracking for the
// automatic cursor hiding, and the one database connection of the process.
#pragma once

#include <wx/app.h>
#include <wx/docview.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/KivoEngine.h"
#include "foundation/zvLanguageManager.h"

class CKivoHistoryStore;
class CKivoPlayerDoc;
class KivoCmdUI;

// Installs the program's own resources when the application object is made: the language manager
// made with it reads their language at once, before OnInit runs.
struct KivoOwnResources {
    KivoOwnResources();
};

// The one document manager; the document, frame and view are made once and reused for every open.
class CKivoDocManager : public wxDocManager {
  public:
    CKivoDocManager();
    // Creates the document with its view and main frame (the command line's File New).
    CKivoPlayerDoc* CreateMainDocument();

    // ---- File Open (app/dialogs/KivoFileOpen.cpp) ----
    // Shows the open dialog for one existing file; true when the user chose one (then in
    // `fileName`). A title id without a string fails.
    bool DoPromptFileName(std::wstring& fileName, unsigned titleId, long flags, bool openFileDialog,
                          const std::wstring* templateText);
    // Appends one filter entry of a document template ("name|patterns|"); raises `filterCount`,
    // points `filterIndex` at it and fills an empty `defaultExt` with its first extension.
    static void AppendFilterSuffix(std::wstring& filter, int& filterCount, int& filterIndex,
                                   const std::wstring& templateText, std::wstring* defaultExt);
};

class CKivoPlayerApp : public wxApp {
  public:
    CKivoPlayerApp();
    ~CKivoPlayerApp() override;

    bool OnInit() override;
    int OnExit() override;
    int FilterEvent(wxEvent& event) override;

    void ShowMouseCursor(bool show);
    void OpenDatabase();
    void CloseDatabase();
    int AddPlayHistory(const std::wstring& path, int64_t runningTime);
    int GetLastPlayPosition(const std::wstring& fileName);

    CKivoPlayerDoc* GetDocument() const { return m_pDoc; }
    CKivoHistoryStore* GetHistoryStore() const { return m_pDatabase.get(); }
    KivoEngineServices& GetEngineServices() { return m_engine; }
    zvLanguageManager& GetLanguageManager() { return m_languageManager; }
    // Help > About (the About box, modal).
    void OnAppAbout();
    // Help > Software Update (app/dialogs/KivoUpdateDlg.cpp): the download dialog; the player
    // closes once the installer has started. Enabled exactly when an update is available.
    void OnHelpSoftwareUpdate();
    void OnUpdateHelpSoftwareUpdate(KivoCmdUI& ui);

    uint32_t m_dwLastMouseMove = 0;
    int m_bCursorShown = 1;
    int m_bUpdateAvailable = 0;
    int m_bDome = 0;

  private:
    std::unique_ptr<CKivoHistoryStore> m_pDatabase;
    CKivoDocManager* m_pDocManager = nullptr;
    CKivoPlayerDoc* m_pDoc = nullptr;
    KivoEngineServices m_engine;
    KivoOwnResources m_ownResources;      // before the language manager: it reads their language
    zvLanguageManager m_languageManager;  // unloads its pack when the application goes
};

// The running application object, or null (tests run without one).
CKivoPlayerApp* KivoApp();
// The engine's process-wide services of the running application, or null.
const KivoEngineServices* KivoEngine();
// Milliseconds of a steady clock, wrapping as a 32-bit count.
uint32_t KivoTickCount();

// Where the CUE sheet parser's messages ("Too many tracks in cue file", caption "Error") go: the
// box is shown on the UI thread, at once when the sheet is read there, else as soon as the UI
// thread gets to it (sheets are read by the play list's worker threads too). The parser sends each
// message once per sheet. `show` replaces the message box (empty: an OK box without icon).
using KivoMessageShow = std::function<void(const std::wstring& text, const std::wstring& caption)>;
void KivoInstallCueMessages(KivoMessageShow show = {});
