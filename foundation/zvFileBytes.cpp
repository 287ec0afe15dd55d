/*
 * Both readers end in one platform call; the whole-file form passes the 64 MiB limit and turns
 * every nonzero result into false.
 */
#include "foundation/zvFileBytes.h"

#include "platform/file_bytes.h"

int zvReadFileHead(const std::wstring& path, std::size_t maxBytes, std::vector<uint8_t>& bytes,
                   int64_t* fileSize, bool wholeFile) {
    return plat::ReadFileHead(path, maxBytes, bytes, fileSize, wholeFile);
}

bool zvReadFileBinary(const std::wstring& path, std::vector<uint8_t>& bytes) {
    return zvReadFileHead(path, static_cast<std::size_t>(kZvTextFileMaxBytes), bytes, nullptr, true) == 0;
}
