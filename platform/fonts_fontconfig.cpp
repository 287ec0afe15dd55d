/*
 * Answers font questions from fontconfig's current configuration. FontconfigFonts keeps no state:
 * each call builds a pattern, lets fontconfig list or match against it, and copies the strings out
 * before the smart pointers release the results. Families lists what is installed, while
 * FamilyFont resolves one name to a face and its file.
 */
#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>

#include "platform/fonts.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace plat {
namespace {

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
// Destroying a set also destroys its patterns, so fonts taken from a list must not be freed one by
// one.
struct FontSetFree {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternFree>;

// The value fontconfig returns belongs to the pattern; the converted copy may outlive it. A
// missing property gives an empty string.
std::wstring String(FcPattern* p, const char* object, int index = 0) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, index, &value) != FcResultMatch || value == nullptr) return {};
    return Utf8ToWide(reinterpret_cast<const char*>(value));
}

// The type a font list shows after the name.
std::wstring TypeName(const std::wstring& format) {
    if (format == L"CFF") return L"OpenType";
    if (format.empty()) return L"TrueType";
    return format;
}

// Styles that add nothing to a family name when FamilyFont puts a display name together.
bool IsRegularStyle(const std::wstring& style) {
    for (const wchar_t* s : {L"Regular", L"Book", L"Normal", L"Roman", L"Standard"})
        if (EqualsNoCase(style, s)) return true;
    return false;
}

class FontconfigFonts : public InstalledFonts {
  public:
    std::vector<std::wstring> Families() override {
        std::vector<std::wstring> families;
        // Asking for outline fonts keeps bitmap fonts out of the list.
        PatternPtr pattern(FcPatternBuild(nullptr, FC_OUTLINE, FcTypeBool, FcTrue, nullptr));
        std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
        if (!pattern || !objects) return families;
        std::unique_ptr<FcFontSet, FontSetFree> list(FcFontList(nullptr, pattern.get(), objects.get()));
        if (!list) return families;
        std::set<std::wstring> seen;
        for (int i = 0; i < list->nfont; ++i) {
            // A font can carry several family names, for example in different languages; they are
            // read by index until there is no further one.
            for (int n = 0;; ++n) {
                FcChar8* family = nullptr;
                if (FcPatternGetString(list->fonts[i], FC_FAMILY, n, &family) != FcResultMatch) break;
                std::wstring name = Utf8ToWide(reinterpret_cast<const char*>(family));
                // Compared in lower case, so "Arial" and "ARIAL" are one family, listed in the
                // spelling met first.
                if (!name.empty() && seen.insert(ToLower(name)).second) families.push_back(name);
            }
        }
        return families;
    }

    // font may be null to ask only whether the family is installed; on false it is not touched.
    bool FamilyFont(const std::wstring& family, InstalledFont* font) override {
        if (family.empty()) return false;
        std::string utf8 = WideToUtf8(family);
        PatternPtr pattern(FcPatternBuild(nullptr, FC_FAMILY, FcTypeString,
                                          reinterpret_cast<const FcChar8*>(utf8.c_str()), FC_OUTLINE,
                                          FcTypeBool, FcTrue, nullptr));
        if (!pattern) return false;
        // fontconfig expects both substitutions before a match: the first applies the configured
        // rules, the second fills in what the pattern leaves open, such as a normal weight, which
        // favours the regular face.
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
        if (!match || result != FcResultMatch) return false;
        // The matcher falls back to another family when this one is missing: that is no answer.
        bool same = false;
        // Any of the face's family names may be the one asked for, so all are tried until one is
        // equal.
        for (int n = 0; !same; ++n) {
            FcChar8* name = nullptr;
            if (FcPatternGetString(match.get(), FC_FAMILY, n, &name) != FcResultMatch) break;
            same = EqualsNoCase(Utf8ToWide(reinterpret_cast<const char*>(name)), family);
        }
        FcChar8* file = nullptr;
        if (!same || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
            return false;
        std::wstring name = String(match.get(), FC_FULLNAME);
        // Without a full name one is put together: family "Foo" with style "Bold" gives "Foo
        // Bold", with style "Book" just "Foo".
        if (name.empty()) {
            name = String(match.get(), FC_FAMILY);
            std::wstring style = String(match.get(), FC_STYLE);
            if (!style.empty() && !IsRegularStyle(style)) name += L" " + style;
        }
        if (font) {
            font->displayName = name + L" (" + TypeName(String(match.get(), FC_FONTFORMAT)) + L")";
            // file points into match, so it is copied here, before match is released on return.
            font->file = FromFsPath(reinterpret_cast<const char*>(file));
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<InstalledFonts> CreateSystemFonts() {
    return std::make_unique<FontconfigFonts>();
}

}  // namespace plat
