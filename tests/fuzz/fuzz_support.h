// A private temporary folder for one fuzzer process, removed when the process ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace kpfuzz {

inline const std::string& TempFolder() {
    // Never destroyed, so that the exit handler that removes the folder can still read it.
    static const std::string* folder = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "kpfuzz-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        auto* kept = new std::string(templ);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(TempFolder(), ec);
        });
        return kept;
    }();
    return *folder;
}

inline std::string WriteFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = TempFolder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace kpfuzz
