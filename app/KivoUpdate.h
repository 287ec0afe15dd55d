// The software update without a window: the published file names, the update server and key of
// this user, the start-up version check and the removal of a leftover installer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/download.h"

inline constexpr const char* kKivoVersionFileName = "KivoPlayerVersion.txt";
inline constexpr const char* kKivoInstallerFileName = "KivoPlayerSetup.exe";
// The installer's detached signature lies beside it under this name.
inline constexpr const char* kKivoInstallerSignatureName = "KivoPlayerSetup.exe.sig";

// The build's defaults of UpdateServer and UpdatePublicKey.
std::wstring KivoUpdateServerDefault();
std::wstring KivoUpdatePublicKeyDefault();
// The settings (UTF-8); the server address as stored: callers check that it is https.
std::string KivoUpdateServer();
std::string KivoUpdatePublicKey();

// The number a version file holds, read as "%d" reads it. Nothing for a text of more than 64
// bytes, without a number, or with a number beyond int.
std::optional<int> KivoParseVersionText(const std::string& body);

// Limits of the version request (start-up waits for it) and of the installer's download.
plat::DownloadLimits KivoVersionRequestLimits();
plat::DownloadLimits KivoInstallerLimits();

// The start-up check for a running version number (its published number is that + 10000):
// returns the update-available flag and keeps the newest published number in LastVersion. A
// failure changes nothing.
int KivoCheckForUpdate(uint32_t versionNumber);

// Documents/KivoPlayer/KivoPlayerSetup.exe.
std::wstring KivoInstallerPath();
// Deletes a "KivoPlayerSetup.exe" in the folder (the executable's at start-up); nothing when
// there is none or it cannot be deleted.
void KivoRemoveLeftoverInstaller(const std::wstring& folder);
