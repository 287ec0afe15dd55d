// Bytes of whole files: reading the head (or all) of a file, writing a file of the program's own
// in one go, appending to a log, removing. Paths are wide (FromFsPath/ToFsPath convert
// losslessly); none of these calls blocks on a named pipe or a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Reads at most maxBytes from the start of a file: 0, -1 when it cannot be opened, -2 when its
// size cannot be read or reading fails. fileSize (optional) gets the size the file reports. With
// wholeFile, a file above maxBytes or one that yields fewer bytes than its size fails (-2).
int ReadFileHead(const std::wstring& path, std::size_t maxBytes, std::vector<uint8_t>& bytes,
                 int64_t* fileSize, bool wholeFile);

// Replaces the contents of a plain file with `bytes`, making it (mode 0600) when it is not
// there. A symbolic link at the path is not followed and a pipe or device is refused before
// anything is written; a write that fails removes the file. False on any failure.
bool WriteOwnFile(const std::wstring& path, std::string_view bytes);

// Appends `bytes` to a file, making it when it is not there; false when it cannot be opened or
// written.
bool AppendToFile(const std::wstring& path, std::string_view bytes);

// Removes a file (not a folder); false when it was not removed.
bool RemoveFile(const std::wstring& path);

}  // namespace plat
