// Reading and writing the values of the settings table (app/Settings.h) through the registry
// settings functions.
#pragma once

#include <string>

#include "app/Settings.h"
#include "foundation/zvRegistry.h"

inline int KivoRead(const kpset::IntValue& v) {
    int value = v.def;
    zvRegReadInt(kpset::kAppName, v.section, v.name, v.def, value);
    return value;
}

// With a default made at run time (empty: the table's).
inline std::wstring KivoRead(const kpset::StringValue& v, const std::wstring& runtimeDefault = {}) {
    // The default and the result must be separate texts: the reader writes the result first.
    const std::wstring defaultText = runtimeDefault.empty() ? std::wstring(v.def) : runtimeDefault;
    std::wstring value;
    zvRegReadString(kpset::kAppName, v.section, v.name, defaultText.c_str(), value,
                    static_cast<std::size_t>(v.buffer));
    return value;
}

inline void KivoWrite(const kpset::IntValue& v, int value) {
    zvRegWriteInt(kpset::kAppName, v.section, v.name, value);
}

inline void KivoWrite(const kpset::StringValue& v, const std::wstring& text) {
    zvRegWriteString(kpset::kAppName, v.section, v.name, text.c_str());
}

// The string-table text of an id (empty when the id has none).
std::wstring KivoLoadString(unsigned id);
