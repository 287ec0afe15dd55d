/*
 * Turns a face name into a font file name by a prefix match over the installed families; the
 * shorter overload builds the system's list and hands it to the longer one.
 */
#include "foundation/zvFont.h"

#include "platform/fonts.h"
#include "platform/text.h"

int zvFindFontFile(const std::wstring& faceName, std::wstring& displayName, std::wstring& fileName,
                   plat::InstalledFonts& fonts) {
    displayName.clear();
    fileName.clear();
    if (faceName.empty()) return 0;
    for (const std::wstring& family : fonts.Families()) {
        if (family.size() < faceName.size() ||
            !plat::EqualsNoCase(std::wstring_view(family).substr(0, faceName.size()), faceName))
            continue;
        plat::InstalledFont font;
        // A matching family that yields no font does not end the search; a later match may still
        // answer.
        if (!fonts.FamilyFont(family, &font)) continue;
        // A path such as "/fonts/a.ttf" gives "a.ttf"; without a slash the text is kept whole.
        size_t slash = font.file.rfind(L'/');
        displayName = font.displayName;
        fileName = slash == std::wstring::npos ? font.file : font.file.substr(slash + 1);
        return 1;
    }
    return 0;
}

int zvFindFontFile(const std::wstring& faceName, std::wstring& displayName, std::wstring& fileName) {
    std::unique_ptr<plat::InstalledFonts> fonts = plat::CreateSystemFonts();
    return zvFindFontFile(faceName, displayName, fileName, *fonts);
}
