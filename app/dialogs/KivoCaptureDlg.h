// Open > Capture Devices and Setting > Capture Setting: the chooser of a camera and a sound source
// for the capture input, and the capture folder and file prefix.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture_devices.h"

class wxChoice;
class wxTextCtrl;

// Where the chooser's lists come from: the system's cameras and sound sources unless replaced
// (tests); an empty source puts the system's back.
struct KivoCaptureDeviceSource {
    std::function<std::vector<plat::CaptureDevice>()> video;
    std::function<std::vector<plat::CaptureDevice>()> audio;
};
void KivoSetCaptureDeviceSource(KivoCaptureDeviceSource source);

// Each device list starts with an entry for no device, which is never taken. An entry shows the
// device's description and stands for its name, which the dialog delivers.
class CCaptureDeviceSelector : public wxDialog {
  public:
    explicit CCaptureDeviceSelector(wxWindow* parent);
    bool IsMade() const { return m_bMade; }
    // IDOK or IDCANCEL.
    int DoModal();
    bool OnInitDialog();
    // The chosen names (a list left at its first entry gives none), then the dialog ends.
    void OnOK();
    void DoDataExchange();

    wxChoice* GetVideoList() const { return m_videoList; }
    wxChoice* GetFrameRateList() const { return m_frameRateList; }
    wxChoice* GetImageSizeList() const { return m_imageSizeList; }
    wxChoice* GetAudioList() const { return m_audioList; }

    std::wstring m_strVideoDevice;
    std::wstring m_strAudioDevice;

  private:
    bool m_bMade = false;
    wxChoice* m_videoList = nullptr;
    wxChoice* m_frameRateList = nullptr;
    wxChoice* m_imageSizeList = nullptr;
    wxChoice* m_audioList = nullptr;
    std::vector<plat::CaptureDevice> m_videoDevices;
    std::vector<plat::CaptureDevice> m_audioDevices;
};

// The folder chooser behind Browse: the chosen folder, or nothing on Cancel. Null puts the
// toolkit's back.
using KivoFolderDialogSeam =
    std::function<std::optional<std::wstring>(const std::wstring& title, wxWindow* parent)>;
void KivoSetFolderDialogSeam(KivoFolderDialogSeam seam);

// The capture folder and the capture file prefix, as the settings keep them: texts the settings
// could not read back whole are refused.
class CCapturePropDlg : public wxDialog {
  public:
    static constexpr std::size_t kFolderChars = 1023, kPrefixChars = 511;

    explicit CCapturePropDlg(wxWindow* parent);
    bool IsMade() const { return m_bMade; }
    int DoModal();
    bool OnInitDialog();
    // Takes the fields from the edits, asks for a folder and shows it.
    void OnBrowse();
    // Stores both values and ends the dialog; a value that is too long keeps it open, with a
    // message.
    void OnOK();
    // Edits -> fields when `save`, fields -> edits otherwise.
    void DoDataExchange(bool save);

    wxTextCtrl* GetFolderEdit() const { return m_folderEdit; }
    wxTextCtrl* GetPrefixEdit() const { return m_prefixEdit; }

    std::wstring m_strFolder;
    std::wstring m_strPrefix;

  private:
    bool m_bMade = false;
    wxTextCtrl* m_folderEdit = nullptr;
    wxTextCtrl* m_prefixEdit = nullptr;
};
