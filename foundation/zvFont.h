// Finds the installed font file of a font face name.
#pragma once

#include <string>

namespace plat {
class InstalledFonts;
}

// 1 when an installed font family begins with faceName (without regard to case; the first such
// family in the system's list wins, so "Arial" may find "Arial Black"), with the font's display
// name and its file name (without folder); 0 otherwise, with an empty file name. An empty face
// name finds nothing.
int zvFindFontFile(const std::wstring& faceName, std::wstring& displayName, std::wstring& fileName);
// The same over a given font list.
int zvFindFontFile(const std::wstring& faceName, std::wstring& displayName, std::wstring& fileName,
                   plat::InstalledFonts& fonts);
