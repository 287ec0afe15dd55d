// Help > Software Update: the installer and its signature downloaded on a thread of their own into
// Documents/KivoPlayer, progress on a bar, and Install, which starts the verified installer and
// then ends the player through its normal shutdown.
#pragma once

#include <wx/dialog.h>
#include <wx/gauge.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/appmsg.h"
#include "platform/download.h"

class wxButton;

inline constexpr uint32_t WM_DOWNLOAD_PROGRESS = 0x9DC;  // wParam bytes done, lParam bytes total (0: unknown)
inline constexpr uint32_t WM_DOWNLOAD_DONE = 0x9DD;

// How a download ended, each failure with its own message.
enum class KivoDownloadOutcome {
    kRunning,
    kVerified,      // the installer is in place, its signature checked
    kFailed,        // no answer, an error status, an untrusted server
    kStalled,       // time limit or too slow for too long
    kTruncated,
    kTooLarge,
    kNoSignature,
    kBadSignature,  // another key's, or the file changed
    kSaveFailed,
    kCancelled,
};
// The message of an outcome or of the other update failures (0 for none).
unsigned KivoDownloadMessageId(KivoDownloadOutcome outcome);
inline constexpr unsigned IDS_UPDATE_NO_KEY = 139;
inline constexpr unsigned IDS_UPDATE_START_FAILED = 167;

// What the dialog and its download thread share. The thread writes the outcome and the signature
// before it reports the end.
struct KivoInstallerDownload {
    std::string installerUrl;
    std::string signatureUrl;
    std::string publicKey;
    std::wstring target;  // where the verified installer goes
    plat::DownloadLimits limits;
    plat::DownloadCancel cancel;
    plat::AppMsgWindow window = 0;  // receives the progress and end messages

    std::mutex mutex;
    KivoDownloadOutcome outcome = KivoDownloadOutcome::kRunning;
    std::string signature;
    std::wstring partial;  // the file being written, while there is one
};

// The transfer's callbacks: each report becomes a message to the dialog's window. Progress is
// posted at most every 50 ms (and always for the last byte), so a fast transfer cannot flood
// the user interface. The reference-counting slots have nothing to count: the object lives on the
// download thread's stack.
class MyCallback {
  public:
    static constexpr long kNotImplemented = 0x80004001L;
    static constexpr long kOk = 0;

    explicit MyCallback(plat::AppMsgWindow window) : m_window(window) {}
    long QueryInterface() { return kNotImplemented; }
    unsigned long AddRef() { return 0; }
    unsigned long Release() { return 0; }
    long OnStartBinding() { return kOk; }
    long GetPriority() { return kOk; }
    long OnLowResource() { return kNotImplemented; }
    // Bytes done and the total (-1 when unknown, posted as 0).
    long OnProgress(int64_t done, int64_t total);
    // Posts the end of the transfer.
    long OnStopBinding();
    long GetBindInfo() { return kOk; }
    long OnDataAvailable() { return kOk; }
    long OnObjectAvailable() { return kNotImplemented; }

  private:
    plat::AppMsgWindow m_window;
    int64_t m_lastPost = -1;  // steady milliseconds of the last progress message
};

// The download thread: the installer into a private file beside the target, its signature into
// memory, the check, and the verified file renamed over the target (mode 0700). Nothing is left
// behind unless the check passes.
void SWUpdateDownloadThread(std::shared_ptr<KivoInstallerDownload> job);

// The download's bar; it counts its pulses (each report of a transfer whose total is unknown).
class KivoDownloadGauge : public wxGauge {
  public:
    using wxGauge::wxGauge;
    void Pulse() override {
        ++m_nPulses;
        wxGauge::Pulse();
    }
    int GetPulseCount() const { return m_nPulses; }

  private:
    int m_nPulses = 0;
};

class CSWUpdateDlg : public wxDialog {
  public:
    explicit CSWUpdateDlg(wxWindow* parent);
    ~CSWUpdateDlg() override;
    bool IsMade() const { return m_bMade; }
    // IDOK once the installer has been started, IDCANCEL otherwise.
    int DoModal();
    // Install disabled; the download starts (not without a usable key: a message instead).
    bool OnInitDialog();
    void DoDataExchange();
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Checks the signature again, starts the installer and ends the dialog; a failure leaves the
    // dialog and the player running, with a message.
    void OnInstall();
    // Closing cancels the download and waits for its thread.
    void EndModal(int code) override;

    KivoDownloadGauge* GetProgress() const { return m_progress; }
    wxButton* GetInstall() const { return m_install; }
    bool IsDownloading() const { return m_thread.joinable(); }
    bool InstallerStarted() const { return m_bStarted; }

  private:
    void StopDownload();

    bool m_bMade = false;
    bool m_bStarted = false;
    KivoDownloadGauge* m_progress = nullptr;
    wxButton* m_install = nullptr;
    plat::AppMsgWindow m_window = 0;
    std::shared_ptr<KivoInstallerDownload> m_job;
    std::thread m_thread;
    std::string m_signature;
    std::string m_publicKey;
};
