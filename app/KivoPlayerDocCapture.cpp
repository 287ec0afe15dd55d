// The document's capture commands: playing a camera and a sound source, the capture folder and
// prefix, and the text of Start Video Capture.
#include "app/KivoMessages.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoSettings.h"
#include "app/MainFrm.h"
#include "app/dialogs/KivoCaptureDlg.h"
#include "app/dialogs/KivoDialogs.h"
#include "foundation/zvLog.h"
#include "zvFFMpeg/zvCaptureInput.h"

namespace {

constexpr uint32_t kCaptureDevicesCommand = 33079, kCaptureSettingCommand = 33078,
                   kVideoCaptureCommand = 33076;
constexpr unsigned IDS_START_VIDEO_CAPTURE = 134, IDS_STOP_VIDEO_CAPTURE = 136;
constexpr int kCaptureOpenMode = 3;

}  // namespace

void CKivoPlayerDoc::RegisterCaptureCommands() {
    m_commandMap.OnCommand(kCaptureDevicesCommand, [this] { OnCaptureDevices(); })
        .OnCommand(kCaptureSettingCommand, [this] { OnCaptureSetting(); })
        .OnUpdate(kVideoCaptureCommand, [this](KivoCmdUI& ui) { OnUpdateStartVideoCapture(ui); });
}

void CKivoPlayerDoc::OnCaptureDevices() {
    std::wstring video, audio;
    {
        CCaptureDeviceSelector dlg(m_pFrame);
        if (dlg.DoModal() != IDOK) return;
        video = dlg.m_strVideoDevice;
        audio = dlg.m_strAudioDevice;
    }
    if (m_pEngine) CloseFFPlay();
    const std::wstring input = zvCaptureInputText(video, audio);
    zvLogDebug(L"CKivoPlayerDoc::OnCaptureDevices - (%s)", input);
    m_strPathName = input;
    m_strMediaPath = input;
    m_nOpenMode = kCaptureOpenMode;
    if (!PlayMovie(0)) {
        // Reported as a file that cannot be played is; what opens next is a file again.
        m_nOpenMode = 0;
        m_strPathName.clear();
        m_strMediaPath.clear();
        ReportOpenFailure(input);
    }
}

void CKivoPlayerDoc::OnCaptureSetting() {
    CCapturePropDlg dlg(m_pFrame);
    if (dlg.DoModal() != IDOK) return;
    m_strCaptureFolder = dlg.m_strFolder;
    m_strCapturePrefix = dlg.m_strPrefix;
}

void CKivoPlayerDoc::OnUpdateStartVideoCapture(KivoCmdUI& ui) {
    ui.SetText(KivoLoadString(m_bCapturing ? IDS_STOP_VIDEO_CAPTURE : IDS_START_VIDEO_CAPTURE));
}
