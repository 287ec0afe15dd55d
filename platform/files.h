// What the program asks of the file system: the status of a path, folder listings, making
// folders, file times, the running program's own file, and name patterns as a folder search
// matches them. Paths are wide (FromFsPath/ToFsPath convert losslessly).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct FileStatus {
    bool isFolder = false;
    bool isRegular = false;
    bool isLink = false;  // only from GetEntryStatus: the entry itself is a symbolic link
    bool readOnly = false;  // nobody may write it
    int64_t size = 0;       // bytes of a regular file, else 0
    int64_t accessTime = 0, modificationTime = 0, changeTime = 0;  // seconds since 1970
};

// What the path names, links followed; false when nothing is there (or a link dangles).
bool GetFileStatus(const std::wstring& path, FileStatus* status);
// The entry itself: a symbolic link is reported as one, with what it points to when that exists
// (a dangling link as an empty file).
bool GetEntryStatus(const std::wstring& path, FileStatus* status);
bool PathExists(const std::wstring& path);
bool IsFolderPath(const std::wstring& path);
// A regular file (links followed) that this process may read.
bool IsReadableRegularFile(const std::wstring& path);

// The names in a folder in the order the file system lists them, without "." and ".."; false when
// the folder cannot be listed.
bool ListFolder(const std::wstring& folder, std::vector<std::wstring>* names);
// Makes one folder (the parent must exist); true when it was made.
bool MakeFolder(const std::wstring& path);
// Sets a file's access and modification times (seconds since 1970); false when it cannot be
// opened for writing.
bool SetFileTimes(const std::wstring& path, int64_t accessTime, int64_t modificationTime);

// The running program's file, resolved; empty when the system does not say.
std::wstring ExecutablePath();
// True when the path names the running program's file (also through another name or a link).
bool IsRunningExecutable(const std::wstring& path);

// Matches a name against a pattern of '*' and '?' without regard to case, as a folder search of
// the system this program was made for does; a leading '.' is matched only by a '.'.
bool MatchesNamePattern(const std::wstring& pattern, const std::wstring& name);

}  // namespace plat
