// The fonts installed on this system, as the subtitle font lookup needs them.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plat {

struct InstalledFont {
    // The name a font list shows: the face's full name and its type in parentheses,
    // for example "DejaVu Sans (TrueType)".
    std::wstring displayName;
    // Full path of the font file.
    std::wstring file;
};

class InstalledFonts {
  public:
    virtual ~InstalledFonts() = default;
    // Every family name of the installed outline fonts, each once, in the system's list order.
    virtual std::vector<std::wstring> Families() = 0;
    // The face the system picks for the family (its regular face where there is one); false when
    // the family is not installed.
    virtual bool FamilyFont(const std::wstring& family, InstalledFont* font) = 0;
};

// The system's font configuration (fontconfig).
std::unique_ptr<InstalledFonts> CreateSystemFonts();

}  // namespace plat
