// The single document: the per-user playback settings the commands change, the one player of the
// file being played, and opening, starting and closing playback.
#pragma once

#include <wx/docview.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/KivoEngine.h"
#include "app/KivoHistoryMenus.h"
#include "app/commands/KivoCommands.h"

class CKivoPlayerView;
class CMainFrame;
class CKivoHistoryStore;
class zvCueSheet;
class zvSqliteField;
class KivoMenu;

class CKivoPlayerDoc : public wxDocument {
  public:
    CKivoPlayerDoc();
    ~CKivoPlayerDoc() override;

    bool OnNewDocument() override;
    // Opens a file given by its path; false (with a message on the view) when a media file or a
    // CUE sheet cannot be played. Other files are ignored.
    bool OnOpenDocument(const wxString& path) override;
    // With a start, the file opens there (0 too) instead of at its remembered position.
    bool OnOpenDocumentW(const std::wstring& path, std::optional<int64_t> start = std::nullopt);
    void OnOpenDocumentWithoutListUpdate(const std::wstring& path, int64_t start, int64_t end);
    // The list update of an open that came before the play-list window existed (the file of the
    // command line): done once the frame has made the window, when that file still plays.
    void RunPendingPlayListUpdate();
    bool OnCloseDocument() override;

    // Starts the media path; a start other than 0 is the only seek of this open. A given start
    // (`startGiven`, 0 too) replaces the remembered position; a negative one plays from 0.
    bool PlayMovie(int64_t start, bool startGiven = false);
    void CloseFFPlay();

    int ChangeVolume(int step);
    void SetVolume(int volume);
    void SetMute(int mute);
    void SeekTo(int64_t microseconds);

    void ResetPlayPosition(const std::wstring& path);
    void SavePlayPosition(int64_t position);
    // Saves the position of the file being played (nothing once it has ended); called when the
    // file is closed and by the main frame before it closes the database.
    void SaveClosingPosition();
    void SaveLastFolder();
    void SaveLastFile();

    // Wiring: the view and frame of this document (null when absent), the history store, and the
    // maker of players.
    void SetView(CKivoPlayerView* view) { m_pView = view; }
    CKivoPlayerView* GetKivoView() const { return m_pView; }
    void SetMainFrame(CMainFrame* frame) { m_pFrame = frame; }
    void SetHistoryStore(CKivoHistoryStore* store) { m_pHistory = store; }
    void SetEngineFactory(std::function<std::unique_ptr<IKivoEngine>()> factory) {
        m_engineFactory = std::move(factory);
    }

    // The document's commands and update handlers, on the route after the view's.
    KivoCommandMap& GetCommandMap() { return m_commandMap; }

    // ---- Capture (app/KivoPlayerDocCapture.cpp) ----
    void RegisterCaptureCommands();
    // Plays the camera and sound source chosen in the selector (open mode 3).
    void OnCaptureDevices();
    // Edits the capture folder and file prefix.
    void OnCaptureSetting();
    // Start Video Capture's text: its stop text while capturing.
    void OnUpdateStartVideoCapture(KivoCmdUI& ui);
    int m_bCapturing = 0;  // nothing sets it

    IKivoEngine* GetEngine() const { return m_pEngine.get(); }
    CKivoHistoryStore* GetHistoryStore() const { return m_pHistory; }
    const std::wstring& GetLastFolder() const { return m_strLastFolder; }
    int IsFileDialogOpen() const { return m_bFileDialogOpen; }
    const std::wstring& GetPathName() const { return m_strPathName; }
    const std::wstring& GetMediaPath() const { return m_strMediaPath; }
    int GetHistoryRow() const { return m_nHistoryRow; }
    int GetVolume() const { return m_nVolume; }
    int GetMute() const { return m_bMute; }

    // Settings (read from the registry at construction).
    int m_bSaveLastFolder = 0;
    int m_bSaveLastFile = 0;
    int m_bSavePlayPosition = 0;
    std::wstring m_strLastFolder;
    std::wstring m_strLastFile;
    int m_nListAddMethod = 0;
    int m_bFileDialogOpen = 0;
    int m_nRotation = 0;
    int m_nHistoryRow = -1;
    int m_bSectionRepeat = 0;
    int64_t m_nSectionStart = -1;
    int64_t m_nSectionEnd = -1;
    int m_bHardwareDecoder = 1;
    int m_bOpenGLDraw = 0;
    std::wstring m_strCaptureFolder;
    std::wstring m_strCapturePrefix;
    int m_nOpenMode = 0;
    std::wstring m_strSubtitleFont;
    std::wstring m_strSubtitleFontFile;
    int m_nSubtitleSize = 30;
    float m_fAspectWidth = 0, m_fAspectHeight = 0;
    int m_nSubtitleVPos = 0;
    int m_nSubtitleHPos = 0;

    // ---- the document's commands (KivoPlayerDocCommands.cpp) ----
    void RegisterCommands();
    void OnUpdateWhilePlaying(KivoCmdUI& ui);
    void OnSubtitleOpen();
    void OnSubtitleSizeUp();
    void OnSubtitleSizeDown();
    void OnShowEmbeddedSubtitle();
    void OnUpdateShowEmbeddedSubtitle(KivoCmdUI& ui);
    void OnShowExternalSubtitle();
    void OnUpdateShowExternalSubtitle(KivoCmdUI& ui);
    void OnSubtitleFont();
    void OnSubtitleTop();
    void OnSubtitleCenter();
    void OnSubtitleBottom();
    void OnUpdateSubtitleVPos(KivoCmdUI& ui, int value);
    void OnSubtitleAlignLeft();
    void OnSubtitleAlignCenter();
    void OnSubtitleAlignRight();
    void OnUpdateSubtitleHPos(KivoCmdUI& ui, int value);
    void OnSubtitleUpwards();
    void OnSubtitleDownwards();
    void OnSubtitlePositionDefault();
    void OnUpdateFirstSubtitle(KivoCmdUI& ui);
    void OnAudioStream1();
    void OnAudioStream2();
    void OnAudioStream3();
    void OnAudioStream4();
    void OnAudioStream5();
    void SelectAudioStream(int n);
    void OnUpdateAudioStream(KivoCmdUI& ui, int n);
    void OnAudioSelectInTurn();
    void OnAudioDevice(uint32_t id);
    void OnUpdateAudioDevice(KivoCmdUI& ui);
    bool IsAudioDeviceSelected(uint32_t id);
    void OnLayoutFrontLeftRight();
    void OnLayoutFrontCenter();
    void OnLayoutSubwoofer();
    void OnLayoutSideLeftRight();
    void OnLayoutBackLeftRight();
    void OnLayoutBackCenter();
    void ToggleChannelBits(uint32_t bits);
    void OnUpdateLayout(KivoCmdUI& ui, uint32_t bits);
    void OnAudioNormalize();
    void OnUpdateAudioNormalize(KivoCmdUI& ui);
    void OnRatioOriginal();
    void OnRatio4x3();
    void OnRatio16x9();
    void OnRatio16x10();
    void OnRatio185x1();
    void OnRatio235x1();
    void SetAspectRatio(float width, float height);
    void OnUpdateRatio(KivoCmdUI& ui, float width, float height);
    void OnRotationOriginal();
    void OnRotationCw90();
    void OnRotation180();
    void OnRotationCcw90();
    void SetRotation(int degrees);
    void OnUpdateRotation(KivoCmdUI& ui, int degrees);
    void OnFlipVertical();
    void OnFlipHorizontal();
    void OnUpdateFlipVertical(KivoCmdUI& ui);
    void OnUpdateFlipHorizontal(KivoCmdUI& ui);
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomReset();
    void OnSaveLastFolder();
    void OnUpdateSaveLastFolder(KivoCmdUI& ui);
    void OnSaveLastFile();
    void OnUpdateSaveLastFile(KivoCmdUI& ui);
    void OnSavePlayPosition();
    void OnUpdateSavePlayPosition(KivoCmdUI& ui);
    void OnAddOnlyOpenFile();
    void OnAddAllFilesInFolder();
    void OnAddSimilarNameFiles();
    void OnUpdateListAddMethod(KivoCmdUI& ui, int method);
    // Play sections.
    void OnSectionSetStart();
    void OnSectionRemoveStart();
    void OnSectionSetEnd();
    void OnSectionRemoveEnd();
    void OnSectionDisable();
    void OnSectionSave();
    void OnUpdateSectionRemoveStart(KivoCmdUI& ui);
    void OnUpdateSectionRemoveEnd(KivoCmdUI& ui);
    void OnUpdateSectionSave(KivoCmdUI& ui);
    // The end of the play section, every 10 ms while a file plays: back to its start with repeat
    // on, else the file ends.
    void CheckSectionEnd();
    void ShowOsdText(const std::wstring& text);
    void ShowOsdString(unsigned stringId);

    // ---- the history and saved-section menus (KivoHistoryMenus.cpp) ----
    void OnUpdateFileOpen(KivoCmdUI& ui);
    void BuildHistoryMenu();
    static int HistoryMenuRowCallback(int row, int columns, zvSqliteField* fields, void* user);
    void OnOpenHistoryItem(uint32_t id);
    void OnDeleteHistoryItem(uint32_t id);
    // Fills the given (emptied) Section popup.
    void BuildSectionMenu(KivoMenu* popup);
    static int SectionMenuRowCallback(int row, int columns, zvSqliteField* fields, void* user);
    void OnPlaySectionItem(uint32_t id);
    void OnDeleteSectionItem(uint32_t id);
    // Opens a listed file at `start` (the one seek of the open); true when it now plays.
    bool OpenRecordAt(const std::wstring& path, int64_t start);
    const std::vector<KivoHistoryRecord>& GetHistoryRecords() const { return m_historyRecords; }
    const std::vector<KivoSectionRecord>& GetSectionRecords() const { return m_sectionRecords; }

  private:
    std::vector<KivoHistoryRecord> m_historyRecords;
    std::vector<KivoSectionRecord> m_sectionRecords;

  private:
    // The failure of a media file or CUE sheet open: logged and shown.
    void ReportOpenFailure(const std::wstring& path);
    // The player's reason for the last failed open, for the "Cannot play" line of the log.
    std::wstring m_strOpenFailure;
    // After a successful open: the sheet replaces the list, a media file rebuilds it around itself.
    void UpdatePlayList(const std::wstring& path, bool isAudio, std::unique_ptr<zvCueSheet> sheet);
    struct PendingListUpdate {
        std::wstring path;
        bool isAudio = false;
        std::unique_ptr<zvCueSheet> sheet;
    };
    std::unique_ptr<PendingListUpdate> m_pendingListUpdate;

    std::wstring m_strPathName;
    std::wstring m_strMediaPath;
    int m_nVolume = 50;
    int m_bMute = 0;
    KivoCommandMap m_commandMap;
    std::unique_ptr<IKivoEngine> m_pEngine;
    CKivoPlayerView* m_pView = nullptr;
    CMainFrame* m_pFrame = nullptr;
    CKivoHistoryStore* m_pHistory = nullptr;
    std::function<std::unique_ptr<IKivoEngine>()> m_engineFactory;

    wxDECLARE_DYNAMIC_CLASS(CKivoPlayerDoc);
};
