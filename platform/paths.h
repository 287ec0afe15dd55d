// Where the program's files live on this system, and unique temporary files.
#pragma once

#include <string>

namespace plat {

inline constexpr wchar_t kPathSeparator = L'/';

// Folder of the running executable (resolved /proc/self/exe), without a trailing separator.
std::wstring ExecutableFolder();

// The user's home folder: $HOME, else the password database.
std::wstring HomeFolder();

// The user's documents folder: XDG_DOCUMENTS_DIR from the environment, then from user-dirs.dirs
// in the XDG config folder, else $HOME/Documents. Not created here.
std::wstring DocumentsFolder();

// ${XDG_CONFIG_HOME:-$HOME/.config}
std::wstring ConfigHome();

// $TMPDIR when it names a folder, else /tmp.
std::wstring TempFolder();

// The program's own folder for temporary files: "KivoPlayer-<uid>/run-XXXXXX" in TempFolder(),
// private to the user (0700), made on first use and held by this process while it runs (so that
// no other instance takes it for stale). Empty when it cannot be made.
std::wstring ProgramTempFolder();
// Removes, with everything in them, the program's temporary folders that no running process
// holds: what a crashed run left. Never anything outside them. Called at start-up.
void RemoveStaleProgramTempFolders();

// Creates a new empty file with a unique name "<folder>/<prefix>XXXXXX<suffix>" (mode 0600) and
// returns its path; an empty folder means ProgramTempFolder() (TempFolder() when that cannot be
// made). Empty result when it cannot be made.
std::wstring MakeTempFile(const std::wstring& prefix, const std::wstring& suffix = L"",
                          const std::wstring& folder = L"");

// Current working directory.
std::wstring CurrentFolder();

// Narrow (file system) form of a wide path and back, lossless for every byte string: valid UTF-8
// reads as its characters, any other byte as its escape (FsBytesToWide in platform/text.h).
std::string ToFsPath(const std::wstring& path);
std::wstring FromFsPath(const std::string& path);

}  // namespace plat
