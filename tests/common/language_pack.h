// The fixture language pack (tests/res/fixtures/language_pack.json) compiled as the build compiles
// a pack, with the language id given (0: none in its header).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/language.h"
#include "platform/resource_compiler.h"
#include "platform/text.h"

namespace kptest {

inline std::string LanguagePackBytes(plat::LangId language) {
    std::string source;
    if (const char* s = std::getenv("KP_SOURCE_DIR"); s && *s) {
        source = s;
    } else {
        source = __FILE__;  // <source>/tests/common/language_pack.h
        for (int i = 0; i < 3; ++i) source = source.substr(0, source.rfind('/'));
    }
    std::ifstream in(source + "/tests/res/fixtures/language_pack.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(text.empty());
    if (language) text.insert(text.find('{') + 1, "\"language\": " + std::to_string(language) + ",");
    std::vector<std::uint8_t> out;
    std::wstring error;
    EXPECT_TRUE(plat::CompileResources({{text, L"language_pack.json", L""}}, {}, out, error))
        << plat::WideToUtf8(error);
    return std::string(out.begin(), out.end());
}

}  // namespace kptest
