// Windows language ids (LANGID) and what the system knows of them: the three-letter abbreviation
// that names a language pack, the native and English names, and the POSIX locale that matches.
// Also the interface languages of the user and the system, read from the locale environment.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace plat {

using LangId = std::uint16_t;

inline constexpr LangId PrimaryLangId(LangId id) {
    return static_cast<LangId>(id & 0x3FF);
}
inline constexpr LangId SubLangId(LangId id) {
    return static_cast<LangId>(id >> 10);
}

struct LanguageInfo {
    LangId id;
    const wchar_t* abbreviation;  // as Windows gives it: "DEU", "ENU", "KOR"
    const wchar_t* nativeName;    // "Deutsch"
    const wchar_t* englishName;   // "German (Germany)"
    const char* locale;           // "de_DE"
    bool neutral;                 // answers the primary-only id (sublanguage 0) of its language
};

std::span<const LanguageInfo> LanguageTable();

// The entry of an id; a primary-only id (0x0007) answers the language's neutral entry, as Windows'
// neutral locales do. Null for an id the table does not know.
const LanguageInfo* FindLanguage(LangId id);

// The id of a POSIX locale name ("de_DE.UTF-8", "pt_BR", "sr_RS@latin", "de"); 0 for "C", "POSIX",
// an empty text or a language the table does not know.
LangId LanguageFromLocale(std::string_view locale);

// Where the interface languages come from; tests replace it.
class LocaleEnvironment {
  public:
    virtual ~LocaleEnvironment() = default;
    // An environment variable; empty when unset.
    virtual std::string Get(const char* name) const;
    // The text of the system's locale settings (/etc/default/locale); empty when missing.
    virtual std::string SystemLocaleFile() const;
};

// The user's interface language: the first entry of LANGUAGE, else LC_ALL, LC_MESSAGES, LANG.
LangId UserUILanguage(const LocaleEnvironment& env);
// The system's interface language: LANG of the system's locale settings.
LangId SystemUILanguage(const LocaleEnvironment& env);
// The user's default (formats) language: LC_ALL, else LC_CTYPE, else LANG.
LangId UserDefaultLanguage(const LocaleEnvironment& env);

}  // namespace plat
