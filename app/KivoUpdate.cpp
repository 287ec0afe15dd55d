/*
 * Decides at start-up whether a newer version is published, and supplies the settings, limits and
 * paths for fetching its installer. The check first looks at the number remembered from an earlier
 * run and asks the https server only when that does not settle it. The answer must parse and lie
 * in the accepted range before it is stored for the next start. Server and key come from the
 * user's settings, with the build's constants as defaults.
 */
#include "app/KivoUpdate.h"

#include <filesystem>

#include "app/KivoSettings.h"
#include "app/KivoUpdateConfig.h"
#include "foundation/zvLog.h"
#include "foundation/zvScanText.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

constexpr std::size_t kVersionTextBytes = 64;
constexpr int kFirstPublished = 10001, kLastPublished = 99998;

}  // namespace

std::wstring KivoUpdateServerDefault() {
    return plat::Utf8ToWide(kKivoBuildUpdateServer);
}

std::wstring KivoUpdatePublicKeyDefault() {
    return plat::Utf8ToWide(kKivoBuildUpdatePublicKey);
}

std::string KivoUpdateServer() {
    return plat::WideToUtf8(KivoRead(kpset::UpdateServer, KivoUpdateServerDefault()));
}

std::string KivoUpdatePublicKey() {
    return plat::WideToUtf8(KivoRead(kpset::UpdatePublicKey, KivoUpdatePublicKeyDefault()));
}

std::optional<int> KivoParseVersionText(const std::string& body) {
    if (body.size() > kVersionTextBytes) return std::nullopt;
    // Byte by byte: only blanks, a sign and ASCII digits matter to the reading.
    std::wstring text;
    // Going through unsigned char keeps bytes from 128 up positive, so none becomes a negative
    // wide character.
    for (unsigned char c : body) text.push_back(static_cast<wchar_t>(c));
    const std::optional<int64_t> v = zvscan::Decimal(text);
    // The range is checked on the 64-bit value, because the cast to int below could change a
    // larger one.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

plat::DownloadLimits KivoVersionRequestLimits() {
    plat::DownloadLimits limits;
    limits.connectTimeoutMs = 3000;
    limits.totalTimeoutMs = 5000;
    // The same constant bounds the parser, so a body within this limit also passes its length
    // check.
    limits.maxBytes = kVersionTextBytes;
    return limits;
}

plat::DownloadLimits KivoInstallerLimits() {
    plat::DownloadLimits limits;
    limits.connectTimeoutMs = 5000;
    limits.lowSpeedBytesPerSecond = 1;
    // No total time is set here, since a large file on a slow line may take long; the low-speed
    // pair covers a stalled transfer instead.
    limits.lowSpeedSeconds = 10;
    limits.maxBytes = int64_t{512} * 1024 * 1024;
    return limits;
}

int KivoCheckForUpdate(uint32_t versionNumber) {
    const uint32_t published = versionNumber + 10000u;
    const int last = KivoRead(kpset::LastVersion);
    // Version 2500 counts as 12500: a remembered 12501 reports the update at once, even offline,
    // while 12500 goes on to ask the server.
    if (published < static_cast<uint32_t>(last)) return 1;

    const std::string server = KivoUpdateServer();
    if (!plat::IsHttpsUrl(server)) {
        zvLogDebug(L"CKivoPlayerApp::InitInstance - No update server");
        return 0;
    }
    std::string body;
    const plat::DownloadResult r =
        plat::DownloadToMemory(plat::JoinUrl(server, kKivoVersionFileName), KivoVersionRequestLimits(), body);
    if (!r.Ok()) {
        zvLogDebug(L"CKivoPlayerApp::InitInstance - Version check failed: %s", r.message);
        return 0;
    }
    const std::optional<int> v = KivoParseVersionText(body);
    // Checked before the write below: a huge number, once stored, would make every later start
    // report an update without asking.
    if (!v || *v < kFirstPublished || *v > kLastPublished) {
        zvLogDebug(L"CKivoPlayerApp::InitInstance - No published version number");
        return 0;
    }
    KivoWrite(kpset::LastVersion, *v);
    return published < static_cast<uint32_t>(*v) ? 1 : 0;
}

std::wstring KivoInstallerPath() {
    return plat::Format(L"%s/KivoPlayer/%s", plat::DocumentsFolder(), kKivoInstallerFileName);
}

void KivoRemoveLeftoverInstaller(const std::wstring& folder) {
    const std::wstring path = plat::Format(L"%s/%s", folder, kKivoInstallerFileName);
    std::error_code ignored;
    // The error_code forms do not throw, so a file that cannot be deleted does not stop the
    // start-up.
    if (std::filesystem::exists(plat::ToFsPath(path), ignored)) std::filesystem::remove(plat::ToFsPath(path), ignored);
}
