/*
 * Downloads an installer on a worker thread, checks its signature against a public key and starts
 * it when the install button is pressed. OnInitDialog fills a job shared with the thread; the
 * thread posts progress and its end to the dialog, where WindowProc moves the gauge and enables
 * the button. Outcome, partial path and signature pass through the job under its mutex, while its
 * addresses, key and limits are set before the thread starts. The thread has to be joined before
 * the dialog goes, which StopDownload does however the dialog ends.
 */
#include "app/dialogs/KivoUpdateDlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/gauge.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/KivoMessages.h"
#include "app/KivoPlayerApp.h"
#include "app/KivoPlayerView.h"
#include "app/KivoSettings.h"
#include "app/KivoUpdate.h"
#include "app/commands/KivoCommands.h"
#include "app/dialogs/KivoDialogMessages.h"
#include "app/dialogs/KivoDialogs.h"
#include "foundation/zvFile.h"
#include "foundation/zvLog.h"
#include "foundation/zvText.h"
#include "platform/gui/resource_dialog.h"
#include "platform/paths.h"
#include "platform/process_start.h"
#include "platform/resource.h"
#include "platform/signature.h"

namespace {

constexpr uint32_t kUpdateDialog = 334;
constexpr int kProgressControl = 1016, kInstallButton = 1017;
constexpr int64_t kProgressIntervalMs = 50;
constexpr int64_t kSignatureBytes = 4096;

// One download at a time in the process.
std::atomic<bool> g_downloadRunning{false};

void ShowUpdateMessage(unsigned id) {
    KivoShowDialogMessage(KivoLoadString(id), L"Software Update");
}

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The thread asks this only about transfers that did not succeed, so the kOk row does not declare
// an unchecked file verified. A status without a row, such as kHttpError, becomes kFailed.
KivoDownloadOutcome OutcomeOf(plat::DownloadStatus status) {
    switch (status) {
        case plat::DownloadStatus::kOk: return KivoDownloadOutcome::kVerified;
        case plat::DownloadStatus::kTimedOut: return KivoDownloadOutcome::kStalled;
        case plat::DownloadStatus::kTruncated: return KivoDownloadOutcome::kTruncated;
        case plat::DownloadStatus::kTooLarge: return KivoDownloadOutcome::kTooLarge;
        case plat::DownloadStatus::kCancelled: return KivoDownloadOutcome::kCancelled;
        case plat::DownloadStatus::kWriteFailed: return KivoDownloadOutcome::kSaveFailed;
        default: return KivoDownloadOutcome::kFailed;
    }
}

void RemoveFile(const std::wstring& path) {
    // An empty path stands for nothing to remove. The result is ignored, since the file may
    // already be gone.
    if (!path.empty()) ::unlink(plat::ToFsPath(path).c_str());
}

}  // namespace

// 0 means that there is nothing to tell: a verified or a cancelled download ends without a
// message.
unsigned KivoDownloadMessageId(KivoDownloadOutcome outcome) {
    switch (outcome) {
        case KivoDownloadOutcome::kFailed: return 160;
        case KivoDownloadOutcome::kStalled: return 161;
        case KivoDownloadOutcome::kTruncated: return 162;
        case KivoDownloadOutcome::kTooLarge: return 163;
        case KivoDownloadOutcome::kNoSignature: return 164;
        case KivoDownloadOutcome::kBadSignature: return 165;
        case KivoDownloadOutcome::kSaveFailed: return 166;
        default: return 0;
    }
}

// ---- the transfer's callbacks ----

long MyCallback::OnProgress(int64_t done, int64_t total) {
    const int64_t now = SteadyMs();
    // Keeps a fast transfer from flooding the message queue. After a post at 1000 ms a call at
    // 1030 is dropped and one at 1050 goes out. The final report, with done equal to total, passes
    // regardless, so the gauge can reach its end.
    if (m_lastPost >= 0 && now - m_lastPost < kProgressIntervalMs && done != total) return kOk;
    m_lastPost = now;
    // An unknown total is posted as 0, which WindowProc shows as a pulsing gauge.
    plat::PostAppMessage(m_window, WM_DOWNLOAD_PROGRESS, static_cast<uintptr_t>(done),
                         static_cast<intptr_t>(total > 0 ? total : 0));
    return kOk;
}

long MyCallback::OnStopBinding() {
    // The message carries no result. WindowProc reads it from the job, so the outcome has to be
    // stored before this is posted.
    plat::PostAppMessage(m_window, WM_DOWNLOAD_DONE, 0, 0);
    return kNotImplemented;
}

// ---- the download thread ----

void SWUpdateDownloadThread(std::shared_ptr<KivoInstallerDownload> job) {
    MyCallback callback(job->window);
    callback.OnStartBinding();
    // Each way out of the thread ends here: the leftover file goes first, then the outcome is
    // stored, then the dialog is told. The lock is released before the post, so WindowProc can
    // take it at once.
    auto finish = [&](KivoDownloadOutcome outcome, const std::wstring& leftover) {
        RemoveFile(leftover);
        {
            std::lock_guard lock(job->mutex);
            job->outcome = outcome;
            job->partial.clear();
        }
        callback.OnStopBinding();
    };

    std::wstring folder;
    zvGetFolderPath(job->target, folder);
    zvCreateFolderChain(folder);
    // An installer of an earlier run is replaced, never run in place of this one.
    RemoveFile(job->target);
    // The temporary file is made in the target's folder, so the later rename stays within one file
    // system and replaces the target in one step.
    const std::wstring partial = plat::MakeTempFile(L"KivoPlayerSetup-", L".part", folder);
    // O_NOFOLLOW refuses a symbolic link in the file's place, and O_CLOEXEC keeps the descriptor
    // out of programs started meanwhile.
    const int fd = partial.empty() ? -1 : ::open(plat::ToFsPath(partial).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        zvLogError(L"SWUpdateDownloadThread - Cannot make a file in (%s)", folder);
        finish(KivoDownloadOutcome::kSaveFailed, partial);
        return;
    }
    {
        std::lock_guard lock(job->mutex);
        job->partial = partial;
    }
    const plat::DownloadResult r = plat::DownloadToFile(
        job->installerUrl, fd, job->limits, [&](int64_t done, int64_t total) { callback.OnProgress(done, total); },
        &job->cancel);
    // A write error can surface only at close, so a complete transfer still fails if this does. A
    // failed close is reported as a failed save, whatever the transfer's status was.
    const bool closed = ::close(fd) == 0;
    if (!r.Ok() || !closed) {
        zvLogError(L"SWUpdateDownloadThread - Download failed: %s", r.message);
        finish(closed ? OutcomeOf(r.status) : KivoDownloadOutcome::kSaveFailed, partial);
        return;
    }

    std::string signature;
    // The signature shares the installer's limits except for the size, which is capped at 4096
    // bytes because it is held in memory.
    plat::DownloadLimits signatureLimits = job->limits;
    signatureLimits.maxBytes = kSignatureBytes;
    const plat::DownloadResult s =
        plat::DownloadToMemory(job->signatureUrl, signatureLimits, signature, {}, &job->cancel);
    if (!s.Ok()) {
        zvLogError(L"SWUpdateDownloadThread - No signature: %s", s.message);
        KivoDownloadOutcome outcome = OutcomeOf(s.status);
        // Only a 404 means that the server has no signature; other failures keep their general
        // outcome.
        if (s.status == plat::DownloadStatus::kHttpError && s.httpCode == 404) outcome = KivoDownloadOutcome::kNoSignature;
        finish(outcome, partial);
        return;
    }
    // The file is checked under its temporary name, so the target name does not appear before the
    // signature has passed.
    if (plat::VerifyFileSignature(partial, signature, job->publicKey) != plat::SignatureCheck::kValid) {
        zvLogError(L"SWUpdateDownloadThread - The installer's signature does not verify");
        finish(KivoDownloadOutcome::kBadSignature, partial);
        return;
    }
    const std::string target = plat::ToFsPath(job->target);
    // Only the owner may read, write and run the file. The mode is set before the rename, so the
    // file is ready to run as soon as it has its final name; if chmod fails, the rename is not
    // tried.
    if (::chmod(plat::ToFsPath(partial).c_str(), 0700) != 0 ||
        std::rename(plat::ToFsPath(partial).c_str(), target.c_str()) != 0) {
        zvLogError(L"SWUpdateDownloadThread - Cannot put the installer at (%s)", job->target);
        finish(KivoDownloadOutcome::kSaveFailed, partial);
        return;
    }
    {
        std::lock_guard lock(job->mutex);
        // Stored before finish posts the end, so WindowProc finds the signature together with the
        // outcome.
        job->signature = signature;
    }
    // The partial file now bears the target's name, so there is no leftover to remove.
    finish(KivoDownloadOutcome::kVerified, L"");
}

// ---- the dialog ----

CSWUpdateDlg::CSWUpdateDlg(wxWindow* parent) {
    const auto t = plat::LoadDialog(kUpdateDialog);
    m_bMade = t && plat::gui::CreateDialogFromTemplate(
                       this, parent, *t,
                       [](wxWindow* owner, const plat::DialogControl& c, const wxRect& r) -> wxWindow* {
                           // Only the progress control is replaced by the gauge, at the template's
                           // position and size.
                           if (c.id != kProgressControl) return nullptr;
                           return new KivoDownloadGauge(owner, c.id, 100, r.GetPosition(), r.GetSize());
                       });
    if (!m_bMade) return;
    DoDataExchange();
    if (m_install) m_install->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnInstall(); });
    // Esc closes it as the close box does (it has no Cancel button to stand for).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            Close();
            return;
        }
        event.Skip();
    });
    // The handler captures this dialog, so the registration must not outlive it; the destructor
    // ends it.
    m_window = plat::RegisterAppMsgWindow(
        [this](uint32_t message, uintptr_t wParam, intptr_t lParam) { return WindowProc(message, wParam, lParam); });
}

CSWUpdateDlg::~CSWUpdateDlg() {
    // The thread is joined before its message window is unregistered, so it does not post to a
    // window that is gone.
    StopDownload();
    if (m_window) plat::UnregisterAppMsgWindow(m_window);
}

void CSWUpdateDlg::DoDataExchange() {
    m_progress = dynamic_cast<KivoDownloadGauge*>(FindWindow(kProgressControl));
    m_install = dynamic_cast<wxButton*>(FindWindow(kInstallButton));
}

// Answers true even when no download starts: the dialog then stays up with its install button
// disabled.
bool CSWUpdateDlg::OnInitDialog() {
    if (m_install) m_install->Disable();
    if (m_progress) m_progress->SetRange(100);
    m_publicKey = KivoUpdatePublicKey();
    const std::string server = KivoUpdateServer();
    if (plat::CheckPublicKey(m_publicKey) != plat::SignatureCheck::kValid) {
        zvLogError(L"CSWUpdateDlg::OnInitDialog - No usable key for the installer's signature");
        ShowUpdateMessage(IDS_UPDATE_NO_KEY);
        return true;
    }
    if (!plat::IsHttpsUrl(server)) {
        zvLogError(L"CSWUpdateDlg::OnInitDialog - No update server");
        ShowUpdateMessage(KivoDownloadMessageId(KivoDownloadOutcome::kFailed));
        return true;
    }
    // The exchange tests and takes the flag in one step. If another dialog holds it, this one
    // starts no thread, and StopDownload then leaves the flag to its holder.
    if (g_downloadRunning.exchange(true)) return true;
    m_job = std::make_shared<KivoInstallerDownload>();
    m_job->installerUrl = plat::JoinUrl(server, kKivoInstallerFileName);
    m_job->signatureUrl = plat::JoinUrl(server, kKivoInstallerSignatureName);
    m_job->publicKey = m_publicKey;
    m_job->target = KivoInstallerPath();
    m_job->limits = KivoInstallerLimits();
    m_job->window = m_window;
    // The fields above are filled before the thread exists, so it can read them without the lock.
    m_thread = std::thread(SWUpdateDownloadThread, m_job);
    return true;
}

int CSWUpdateDlg::DoModal() {
    if (!m_bMade) return IDCANCEL;
    OnInitDialog();
    ShowModal();
    // Does nothing if the thread was already joined on the way out.
    StopDownload();
    return m_bStarted ? IDOK : IDCANCEL;
}

intptr_t CSWUpdateDlg::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_DOWNLOAD_PROGRESS && m_progress) {
        if (lParam > 0) {
            // 300 of 1200 bytes gives 25. The clamp keeps the gauge in range when more bytes
            // arrive than were announced.
            const float share = static_cast<float>(wParam) / static_cast<float>(lParam) * 100.0f;
            m_progress->SetValue(std::clamp(static_cast<int>(share), 0, 100));
        } else {
            m_progress->Pulse();
        }
    } else if (message == WM_DOWNLOAD_DONE) {
        KivoDownloadOutcome outcome = KivoDownloadOutcome::kFailed;
        if (m_job) {
            std::lock_guard lock(m_job->mutex);
            outcome = m_job->outcome;
            m_signature = m_job->signature;
        }
        // The end message is the thread's last act, so this wait is short. Once joined, the thread
        // is no longer joinable and StopDownload has nothing left to do.
        if (m_thread.joinable()) m_thread.join();
        g_downloadRunning = false;
        if (outcome == KivoDownloadOutcome::kVerified) {
            if (m_progress) m_progress->SetValue(100);
            if (m_install) m_install->Enable();
        } else {
            if (m_progress) m_progress->SetValue(0);
            if (const unsigned id = KivoDownloadMessageId(outcome)) ShowUpdateMessage(id);
        }
    }
    return 0;
}

void CSWUpdateDlg::OnInstall() {
    const std::wstring installer = KivoInstallerPath();
    // Checked a second time, as the file has lain on disk since the download. The signature and
    // key come from this dialog's memory, not from disk. A mismatch disables the button for good
    // in this dialog, while a failed start below leaves it enabled for another try.
    if (plat::VerifyFileSignature(installer, m_signature, m_publicKey) != plat::SignatureCheck::kValid) {
        zvLogError(L"CSWUpdateDlg::OnInstall - The installer's signature does not verify");
        if (m_install) m_install->Disable();
        ShowUpdateMessage(KivoDownloadMessageId(KivoDownloadOutcome::kBadSignature));
        return;
    }
    std::string error;
    if (!plat::StartDetachedProgram(installer, plat::DocumentsFolder(), &error)) {
        zvLogError(L"CSWUpdateDlg::OnInstall - Cannot start (%s): %s", installer, error);
        ShowUpdateMessage(IDS_UPDATE_START_FAILED);
        return;
    }
    zvLogDebug(L"CSWUpdateDlg::OnInstall - Started (%s)", installer);
    // DoModal answers by this flag and not by the modal code, so IDOK means that the installer was
    // started.
    m_bStarted = true;
    EndModal(IDOK);
}

void CSWUpdateDlg::EndModal(int code) {
    // The thread is stopped while the dialog is still whole, before the modal loop is told to end.
    StopDownload();
    wxDialog::EndModal(code);
}

void CSWUpdateDlg::StopDownload() {
    // Makes repeated calls harmless. A joinable thread also implies that m_job is set.
    if (!m_thread.joinable()) return;
    // Cancelling has to come before the join, which would otherwise wait for the whole transfer.
    m_job->cancel.Cancel();
    m_thread.join();
    // The thread removes its own file; one it had not yet reported is removed here.
    std::wstring partial;
    {
        std::lock_guard lock(m_job->mutex);
        partial = m_job->partial;
        m_job->partial.clear();
    }
    RemoveFile(partial);
    // Released only after the join, so that another download cannot start while this thread still
    // works on the target file.
    g_downloadRunning = false;
}

// ---- Help > Software Update ----

void CKivoPlayerApp::OnHelpSoftwareUpdate() {
    wxWindow* frame = GetTopWindow();
    bool started = false;
    {
        // The inner block destroys the dialog before its parent frame is closed.
        CSWUpdateDlg dlg(frame);
        started = dlg.DoModal() == IDOK;
    }
    // The player ends as a user's close ends it: history saved, database closed, saver restored.
    if (started && frame) frame->Close();
}

void CKivoPlayerApp::OnUpdateHelpSoftwareUpdate(KivoCmdUI& ui) {
    ui.Enable(m_bUpdateAvailable != 0);
}

void CKivoPlayerView::StartUpdateNoticeTimers() {
    // Both timers start together, so the clearing one is due 20 seconds after the notice.
    SetTimer(ID_TIMER_UPDATE_NOTICE, 1000);
    SetTimer(ID_TIMER_UPDATE_NOTICE_CLEAR, 21000);
}
