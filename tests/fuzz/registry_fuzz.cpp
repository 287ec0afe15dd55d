// The registry store reads a file that may have been damaged or edited by hand. Whatever it reads,
// it must not crash, and what it writes back must read again unchanged.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry.h"
#include "platform/text.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char tmpl[] = "/tmp/registry-fuzz-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made) std::abort();
        return std::string(made);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = Folder() + "/registry.reg";
    std::remove((file + ".damaged").c_str());
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::wstring wfile = plat::Utf8ToWide(file);
    std::string before;
    {
        plat::RegistryStore store(wfile);
        std::size_t count = 0;
        store.CountValues(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", &count);
        std::wstring name;
        for (std::size_t i = 0;
             i < count && store.EnumValueName(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", i, &name) == 0;
             ++i) {
            store.QueryValue(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", name, nullptr, nullptr);
        }
        if (store.SetValue(L"SOFTWARE\\Fuzz", L"v", plat::REG_SZ, std::string("a\0\0\0", 4), true) != 0)
            std::abort();
        plat::TakeRegistryMessages();
    }
    // What the store wrote is a sound file: read again without complaint, and kept as it was.
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) before.append(buf, n);
        std::fclose(f);
    }
    plat::RegistryStore again(wfile);
    if (!again.KeyExists(L"SOFTWARE\\Fuzz")) std::abort();
    if (!plat::TakeRegistryMessages().empty()) std::abort();
    if (again.SetValue(L"SOFTWARE\\Fuzz", L"v", plat::REG_SZ, std::string("a\0\0\0", 4), true) != 0)
        std::abort();
    std::string after;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) after.append(buf, n);
        std::fclose(f);
    }
    if (after != before) std::abort();
    return 0;
}
