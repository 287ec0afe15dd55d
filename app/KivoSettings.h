// Short forms of the registry settings calls with the product word "KivoPlayer".
#pragma once

#include <cstddef>
#include <string>

#include "foundation/zvRegistry.h"

inline constexpr const wchar_t* kKivoProduct = L"KivoPlayer";

inline int KivoReadInt(const wchar_t* section, const wchar_t* name, int defaultValue) {
    int value = defaultValue;
    zvRegReadInt(kKivoProduct, section, name, defaultValue, value);
    return value;
}

inline std::wstring KivoReadString(const wchar_t* section, const wchar_t* name, const wchar_t* defaultText,
                                   std::size_t bufferSize) {
    std::wstring value = defaultText ? defaultText : L"";
    zvRegReadString(kKivoProduct, section, name, defaultText, value, bufferSize);
    return value;
}

inline void KivoWriteInt(const wchar_t* section, const wchar_t* name, int value) {
    zvRegWriteInt(kKivoProduct, section, name, value);
}

inline void KivoWriteString(const wchar_t* section, const wchar_t* name, const std::wstring& text) {
    zvRegWriteString(kKivoProduct, section, name, text.c_str());
}

// The string-table text of an id (empty when the id has none).
std::wstring KivoLoadString(unsigned id);
