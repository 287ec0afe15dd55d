/*
 * Maps between Windows language ids, POSIX locale names and the locale settings of the user and
 * the system. All lookups scan one constant table, by id in FindLanguage and by name in
 * LanguageFromLocale. The three functions at the end choose a locale text from environment
 * variables or the system's locale file, read through LocaleEnvironment, and pass it to
 * LanguageFromLocale. Throughout, id 0 means that no language was found. Table order matters where
 * a language has no neutral entry, and a primary id should have at most one neutral entry, because
 * the first match wins.
 */
#include "platform/language.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace plat {
namespace {

// Windows' ids, abbreviations (LOCALE_SABBREVLANGNAME) and native names (LOCALE_SNATIVELANGNAME).
// The neutral entry of a language is the one Windows' neutral locale resolves to.
const LanguageInfo kLanguages[] = {
    {0x0436, L"AFK", L"Afrikaans", L"Afrikaans (South Africa)", "af_ZA", true},
    {0x041C, L"SQI", L"shqip", L"Albanian (Albania)", "sq_AL", true},
    {0x0401, L"ARA", L"العربية", L"Arabic (Saudi Arabia)", "ar_SA", true},
    {0x0C01, L"ARE", L"العربية", L"Arabic (Egypt)", "ar_EG", false},
    {0x3801, L"ARU", L"العربية", L"Arabic (U.A.E.)", "ar_AE", false},
    {0x042B, L"HYE", L"հայերեն", L"Armenian (Armenia)", "hy_AM", true},
    {0x042C, L"AZE", L"azərbaycan", L"Azerbaijani (Latin, Azerbaijan)", "az_AZ", true},
    {0x042D, L"EUQ", L"euskara", L"Basque (Basque)", "eu_ES", true},
    {0x0423, L"BEL", L"беларуская", L"Belarusian (Belarus)", "be_BY", true},
    {0x0445, L"BNG", L"বাংলা", L"Bangla (India)", "bn_IN", true},
    {0x0845, L"BNB", L"বাংলা", L"Bangla (Bangladesh)", "bn_BD", false},
    {0x141A, L"BSB", L"bosanski", L"Bosnian (Latin, Bosnia and Herzegovina)", "bs_BA", false},
    {0x0402, L"BGR", L"български", L"Bulgarian (Bulgaria)", "bg_BG", true},
    {0x0403, L"CAT", L"català", L"Catalan (Catalan)", "ca_ES", true},
    {0x0804, L"CHS", L"中文(简体)", L"Chinese (Simplified, PRC)", "zh_CN", true},
    {0x1004, L"ZHI", L"中文(简体)", L"Chinese (Simplified, Singapore)", "zh_SG", false},
    {0x0404, L"CHT", L"中文(繁體)", L"Chinese (Traditional, Taiwan)", "zh_TW", false},
    {0x0C04, L"ZHH", L"中文(繁體)", L"Chinese (Traditional, Hong Kong S.A.R.)", "zh_HK", false},
    {0x041A, L"HRV", L"hrvatski", L"Croatian (Croatia)", "hr_HR", true},
    {0x0405, L"CSY", L"čeština", L"Czech (Czech Republic)", "cs_CZ", true},
    {0x0406, L"DAN", L"dansk", L"Danish (Denmark)", "da_DK", true},
    {0x0413, L"NLD", L"Nederlands", L"Dutch (Netherlands)", "nl_NL", true},
    {0x0813, L"NLB", L"Nederlands", L"Dutch (Belgium)", "nl_BE", false},
    {0x0409, L"ENU", L"English", L"English (United States)", "en_US", true},
    {0x0809, L"ENG", L"English", L"English (United Kingdom)", "en_GB", false},
    {0x0C09, L"ENA", L"English", L"English (Australia)", "en_AU", false},
    {0x1009, L"ENC", L"English", L"English (Canada)", "en_CA", false},
    {0x1409, L"ENZ", L"English", L"English (New Zealand)", "en_NZ", false},
    {0x1809, L"ENI", L"English", L"English (Ireland)", "en_IE", false},
    {0x1C09, L"ENS", L"English", L"English (South Africa)", "en_ZA", false},
    {0x4009, L"ENN", L"English", L"English (India)", "en_IN", false},
    {0x0425, L"ETI", L"eesti", L"Estonian (Estonia)", "et_EE", true},
    {0x0464, L"FPO", L"Filipino", L"Filipino (Philippines)", "fil_PH", true},
    {0x040B, L"FIN", L"suomi", L"Finnish (Finland)", "fi_FI", true},
    {0x040C, L"FRA", L"français", L"French (France)", "fr_FR", true},
    {0x080C, L"FRB", L"français", L"French (Belgium)", "fr_BE", false},
    {0x0C0C, L"FRC", L"français", L"French (Canada)", "fr_CA", false},
    {0x100C, L"FRS", L"français", L"French (Switzerland)", "fr_CH", false},
    {0x140C, L"FRL", L"français", L"French (Luxembourg)", "fr_LU", false},
    {0x0456, L"GLC", L"galego", L"Galician (Galician)", "gl_ES", true},
    {0x0437, L"KAT", L"ქართული", L"Georgian (Georgia)", "ka_GE", true},
    {0x0407, L"DEU", L"Deutsch", L"German (Germany)", "de_DE", true},
    {0x0807, L"DES", L"Deutsch", L"German (Switzerland)", "de_CH", false},
    {0x0C07, L"DEA", L"Deutsch", L"German (Austria)", "de_AT", false},
    {0x1007, L"DEL", L"Deutsch", L"German (Luxembourg)", "de_LU", false},
    {0x1407, L"DEC", L"Deutsch", L"German (Liechtenstein)", "de_LI", false},
    {0x0408, L"ELL", L"Ελληνικά", L"Greek (Greece)", "el_GR", true},
    {0x040D, L"HEB", L"עברית", L"Hebrew (Israel)", "he_IL", true},
    {0x0439, L"HIN", L"हिंदी", L"Hindi (India)", "hi_IN", true},
    {0x040E, L"HUN", L"magyar", L"Hungarian (Hungary)", "hu_HU", true},
    {0x040F, L"ISL", L"íslenska", L"Icelandic (Iceland)", "is_IS", true},
    {0x0421, L"IND", L"Bahasa Indonesia", L"Indonesian (Indonesia)", "id_ID", true},
    {0x0410, L"ITA", L"italiano", L"Italian (Italy)", "it_IT", true},
    {0x0810, L"ITS", L"italiano", L"Italian (Switzerland)", "it_CH", false},
    {0x0411, L"JPN", L"日本語", L"Japanese (Japan)", "ja_JP", true},
    {0x043F, L"KKZ", L"қазақ тілі", L"Kazakh (Kazakhstan)", "kk_KZ", true},
    {0x0412, L"KOR", L"한국어", L"Korean (Korea)", "ko_KR", true},
    {0x0426, L"LVI", L"latviešu", L"Latvian (Latvia)", "lv_LV", true},
    {0x0427, L"LTH", L"lietuvių", L"Lithuanian (Lithuania)", "lt_LT", true},
    {0x042F, L"MKI", L"македонски јазик", L"Macedonian (Former Yugoslav Republic of Macedonia)", "mk_MK",
     true},
    {0x043E, L"MSL", L"Bahasa Melayu", L"Malay (Malaysia)", "ms_MY", true},
    {0x044E, L"MAR", L"मराठी", L"Marathi (India)", "mr_IN", true},
    {0x0414, L"NOR", L"norsk (bokmål)", L"Norwegian, Bokmål (Norway)", "nb_NO", true},
    {0x0814, L"NON", L"norsk (nynorsk)", L"Norwegian, Nynorsk (Norway)", "nn_NO", false},
    {0x0429, L"FAR", L"فارسى", L"Persian", "fa_IR", true},
    {0x0415, L"PLK", L"polski", L"Polish (Poland)", "pl_PL", true},
    {0x0416, L"PTB", L"Português", L"Portuguese (Brazil)", "pt_BR", true},
    {0x0816, L"PTG", L"português", L"Portuguese (Portugal)", "pt_PT", false},
    {0x0418, L"ROM", L"română", L"Romanian (Romania)", "ro_RO", true},
    {0x0419, L"RUS", L"русский", L"Russian (Russia)", "ru_RU", true},
    {0x241A, L"SRM", L"srpski", L"Serbian (Latin, Serbia)", "sr_RS@latin", false},
    {0x281A, L"SRO", L"српски", L"Serbian (Cyrillic, Serbia)", "sr_RS", false},
    {0x081A, L"SRL", L"srpski", L"Serbian (Latin, Serbia and Montenegro (Former))", "sr_CS@latin", false},
    {0x0C1A, L"SRB", L"српски", L"Serbian (Cyrillic, Serbia and Montenegro (Former))", "sr_CS", false},
    {0x041B, L"SKY", L"slovenčina", L"Slovak (Slovakia)", "sk_SK", true},
    {0x0424, L"SLV", L"slovenski", L"Slovenian (Slovenia)", "sl_SI", true},
    {0x0C0A, L"ESN", L"español", L"Spanish (Spain, International Sort)", "es_ES", true},
    {0x040A, L"ESP", L"español", L"Spanish (Spain, Traditional Sort)", "es_ES@traditional", false},
    {0x080A, L"ESM", L"español", L"Spanish (Mexico)", "es_MX", false},
    {0x2C0A, L"ESS", L"español", L"Spanish (Argentina)", "es_AR", false},
    {0x240A, L"ESO", L"español", L"Spanish (Colombia)", "es_CO", false},
    {0x340A, L"ESL", L"español", L"Spanish (Chile)", "es_CL", false},
    {0x540A, L"EST", L"español", L"Spanish (United States)", "es_US", false},
    {0x0441, L"SWK", L"Kiswahili", L"Kiswahili (Kenya)", "sw_KE", true},
    {0x041D, L"SVE", L"svenska", L"Swedish (Sweden)", "sv_SE", true},
    {0x081D, L"SVF", L"svenska", L"Swedish (Finland)", "sv_FI", false},
    {0x0449, L"TAI", L"தமிழ்", L"Tamil (India)", "ta_IN", true},
    {0x044A, L"TEL", L"తెలుగు", L"Telugu (India)", "te_IN", true},
    {0x041E, L"THA", L"ไทย", L"Thai (Thailand)", "th_TH", true},
    {0x041F, L"TRK", L"Türkçe", L"Turkish (Turkey)", "tr_TR", true},
    {0x0422, L"UKR", L"українська", L"Ukrainian (Ukraine)", "uk_UA", true},
    {0x0420, L"URD", L"اُردو", L"Urdu (Islamic Republic of Pakistan)", "ur_PK", true},
    {0x0443, L"UZB", L"U'zbek", L"Uzbek (Latin, Uzbekistan)", "uz_UZ", true},
    {0x042A, L"VIT", L"Tiếng Việt", L"Vietnamese (Vietnam)", "vi_VN", true},
};

// Cuts at the first separator: "pt_BR" gives "pt" and "fil_PH" gives "fil". Without a separator
// the search yields npos and the whole text is kept, so "de" stays "de".
std::string_view LanguagePart(std::string_view locale) {
    const std::size_t end = locale.find_first_of("_.@");
    return locale.substr(0, end);
}

// "de_DE.UTF-8@euro" → "de_DE@euro": the codeset says nothing about the language.
std::string WithoutCodeset(std::string_view locale) {
    // Cutting at '@' as well as '.' keeps a modifier from being doubled: "sr_RS@latin" becomes
    // "sr_RS" here and gets "@latin" back below.
    std::string out(locale.substr(0, locale.find_first_of(".@")));
    if (const std::size_t at = locale.find('@'); at != std::string_view::npos) out += locale.substr(at);
    return out;
}

LangId FromVariables(const LocaleEnvironment& env, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        const std::string v = env.Get(n);
        // The first variable that is set decides, even when its value gives 0: with LC_ALL=C and
        // LANG=de_DE the answer is 0, not German.
        if (!v.empty()) return LanguageFromLocale(v);
    }
    return 0;
}

}  // namespace

std::span<const LanguageInfo> LanguageTable() {
    // The span views the static table, so it and pointers to its entries stay valid for the whole
    // run.
    return kLanguages;
}

const LanguageInfo* FindLanguage(LangId id) {
    if (id == 0) return nullptr;
    // An id without sublanguage bits names only a language: 0x0007 >> 10 is 0, while 0x0807 >> 10
    // is 2 and needs an exact match.
    const bool primaryOnly = SubLangId(id) == 0;
    for (const LanguageInfo& l : kLanguages) {
        // For 0x0007 the entry 0x0407 matches, being neutral with 0x0407 & 0x3FF = 7. Croatian,
        // Bosnian and Serbian share the primary id 0x1A and only Croatian is neutral, so 0x001A
        // answers Croatian.
        if (primaryOnly ? (l.neutral && PrimaryLangId(l.id) == id) : l.id == id) return &l;
    }
    return nullptr;
}

LangId LanguageFromLocale(std::string_view locale) {
    // The prefix test covers "C" with a codeset, such as "C.UTF-8".
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return 0;
    const std::string full = WithoutCodeset(locale);
    // Exact name (with modifier), then without the modifier, then the language's neutral entry.
    for (const LanguageInfo& l : kLanguages) {
        // Comparing with the modifier first keeps scripts apart: "sr_RS.UTF-8@latin" gives 0x241A,
        // whereas "sr_RS" gives 0x281A.
        if (full == l.locale) return l.id;
    }
    // Drops a modifier the table does not list: "de_DE@euro" is looked up as "de_DE" and gives
    // 0x0407. Without an '@' the text is unchanged and this second scan finds nothing new.
    const std::string plain = full.substr(0, full.find('@'));
    for (const LanguageInfo& l : kLanguages) {
        if (plain == l.locale) return l.id;
    }
    const std::string_view lang = LanguagePart(locale);
    // A text such as "_DE" has no language part.
    if (lang.empty()) return 0;
    const LanguageInfo* first = nullptr;
    for (const LanguageInfo& l : kLanguages) {
        if (LanguagePart(l.locale) != lang) continue;
        // An unlisted region ends here: "de_XX" is reduced to "de" and gives the neutral 0x0407.
        if (l.neutral) return l.id;
        // Remembered for languages without a neutral entry, where table order decides: plain "sr"
        // gives 0x241A because that entry stands before 0x281A.
        if (!first) first = &l;
    }
    return first ? first->id : 0;
}

std::string LocaleEnvironment::Get(const char* name) const {
    const char* v = std::getenv(name);
    // The value is copied at once, as a later change of the environment may invalidate the
    // pointer. Unset and empty variables look the same to the callers.
    return v ? std::string(v) : std::string();
}

std::string LocaleEnvironment::SystemLocaleFile() const {
    // If the file cannot be opened, the iterators are at the end from the start and the result is
    // an empty string.
    std::ifstream in("/etc/default/locale");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

LangId UserUILanguage(const LocaleEnvironment& env) {
    const std::string list = env.Get("LANGUAGE");
    // LANGUAGE is a list separated by colons, and only its first entry is used: "de:en_GB" gives
    // German. An unknown first entry gives 0 without trying the rest, while an empty one, as in
    // ":de", falls through to the variables below.
    const std::string first = list.substr(0, list.find(':'));
    if (!first.empty()) return LanguageFromLocale(first);
    return FromVariables(env, {"LC_ALL", "LC_MESSAGES", "LANG"});
}

LangId SystemUILanguage(const LocaleEnvironment& env) {
    std::istringstream in(env.SystemLocaleFile());
    std::string line;
    std::string lang;
    while (std::getline(in, line)) {
        const std::size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#') continue;
        // The '=' is part of the comparison, so "LANGUAGE=" and "LC_ALL=" lines do not match. On a
        // line with fewer than five characters left, compare uses what there is and reports a
        // difference.
        if (line.compare(b, 5, "LANG=") != 0) continue;
        std::string v = line.substr(b + 5);
        while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.pop_back();
        // Trailing blanks are already gone, so a closing quote is the last character. The size
        // test keeps a lone quote from serving as both ends.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        lang = v;  // the last assignment wins, as in a shell
    }
    // Without a LANG line the text is still empty and the result is 0.
    return LanguageFromLocale(lang);
}

LangId UserDefaultLanguage(const LocaleEnvironment& env) {
    // Differs from UserUILanguage in reading LC_CTYPE instead of LC_MESSAGES and ignoring
    // LANGUAGE: with only LC_CTYPE=de_DE and LANG=en_US set, this gives 0x0407 and the interface
    // language is 0x0409.
    return FromVariables(env, {"LC_ALL", "LC_CTYPE", "LANG"});
}

}  // namespace plat
