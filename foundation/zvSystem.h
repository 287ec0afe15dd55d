// Screen saver and monitor power while the player runs, the program's product version, and two
// system functions kept for callers outside the player.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/screensaver.h"
#include "platform/system_shutdown.h"

// Saves the user's screen-saver and monitor power-off settings in the registry section (written
// before anything changes, so they can always be given back), switches both off and keeps the
// display on. Does nothing while already suspended.
void zvSuspendScreenSaver(const wchar_t* application, const wchar_t* section);
// Gives the saved settings back and marks the registry copy as empty. Does nothing unless
// suspended.
void zvRestoreScreenSaver(const wchar_t* application, const wchar_t* section);
// At start-up: when an earlier run ended while it had the settings switched off, takes its saved
// settings over, so that this run's first restore gives them back.
void zvLoadScreenSaverState(const wchar_t* application, const wchar_t* section);
// Replaces the display's screen-saver control (nullptr: the system's again on the next use).
void zvSetScreenSaverControl(std::unique_ptr<plat::ScreenSaverControl> control);

// The product version of a file's version block as one number (see below): the program's own
// resources for the running executable, else the file's when it is a resource module;
// 0xFFFFFFFF when it has no version block.
std::uint32_t zvGetVersionNumber(const std::wstring& path);
// The product version of a version block (its two 32-bit product version words) as one number:
// major * 1000 + minor * 100 + build * 10 + revision. Parts above 9 make numbers collide, which
// the build rules out for the program's own version (res/CMakeLists.txt).
std::uint32_t zvVersionNumberFromParts(std::uint32_t productVersionMS, std::uint32_t productVersionLS);

// Not a Windows system: always 0.
int zvGetWindowsVersionId();

// Where failures are shown to the user: text and caption of a message box.
using zvMessageSink = std::function<void(const std::wstring& text, const std::wstring& caption)>;

// Ends the session or the system without asking (flags as for ExitWindowsEx: EWX_LOGOFF 0,
// EWX_SHUTDOWN 1, EWX_REBOOT 2, EWX_POWEROFF 8); a refusal is reported through the sink.
void zvShutdownSystem(unsigned flags, const zvMessageSink& sink);
// The same through the given way of ending the session.
void zvShutdownSystem(unsigned flags, const zvMessageSink& sink,
                      const std::function<bool(plat::SessionEnd)>& endSession);
