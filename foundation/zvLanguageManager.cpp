/*
 * Picks the interface language, swaps the matching pack in as the current resource module and
 * serves the language menu. SelectLanguage walks a list of candidate ids; TryLanguage widens each
 * to related ids, and LoadLanguage turns one id into a pack or the program's own resources.
 * m_currentLanguage carries the id between these steps, so each attempt overwrites it. The menu
 * depends on m_languages: EnumLanguages must fill it before OnLanguageCommand can map a command id
 * back to a language. A choice reaches a later SelectLanguage through the registry value.
 */
#include "foundation/zvLanguageManager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

constexpr int kAppTitleStringId = 57344;

// MFC's GetProfileInt: a REG_DWORD of four bytes, else the default.
plat::LangId ReadStoredLanguageId() {
    auto store = plat::UserRegistry();
    std::uint32_t type = 0;
    std::string data;
    if (!store ||
        store->QueryValue(kLanguageProfileKey, kLanguageIdValue, &type, &data) != plat::ERROR_SUCCESS)
        return 0;
    if (type != plat::REG_DWORD || data.size() != 4) return 0;
    std::uint32_t v = 0;
    // The lowest byte is stored first, so the loop starts at the last: 07 04 00 00 builds up to
    // 0x0407.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[i]);
    return static_cast<plat::LangId>(v);  // a language id is 16 bits, as the Windows program keeps it
}

void WriteStoredLanguageId(plat::LangId id) {
    auto store = plat::UserRegistry();
    if (!store) return;
    std::string data(4, '\0');
    // Writes the byte order that ReadStoredLanguageId expects: 0x0407 becomes 07 04 00 00.
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<char>((static_cast<std::uint32_t>(id) >> (8 * i)) & 0xFF);
    store->SetValue(kLanguageProfileKey, kLanguageIdValue, plat::REG_DWORD, data, true);
}

std::wstring AppName() {
    // The application's name is the title of the program's own resources, as the framework
    // loads it before any pack is chosen.
    if (const std::wstring* s = plat::OwnResourceModule()->FindString(kAppTitleStringId)) return *s;
    return L"KivoPlayer";
}

}  // namespace

// Only the program's own language is determined here; the current language stays 0 until
// SelectLanguage runs.
zvLanguageManager::zvLanguageManager() : m_env(std::make_shared<plat::LocaleEnvironment>()) {
    ReadOwnLanguage();
}

zvLanguageManager::~zvLanguageManager() {
    UnloadLanguage();
}

void zvLanguageManager::SetLocaleEnvironment(std::shared_ptr<const plat::LocaleEnvironment> env) {
    // Null falls back to a default environment, because SelectLanguage dereferences m_env without
    // a check.
    m_env = env ? std::move(env) : std::make_shared<plat::LocaleEnvironment>();
}

void zvLanguageManager::ReadOwnLanguage() {
    m_ownLanguage = zvGetFileLanguage(plat::ExecutablePath());
}

// The first candidate that loads wins, so a stored choice beats the system's settings. The
// program's own language comes last because it needs no pack file; it fails only when its id is 0.
void zvLanguageManager::SelectLanguage() {
    const plat::LangId candidates[] = {
        ReadStoredLanguageId(),
        plat::UserUILanguage(*m_env),
        plat::SystemUILanguage(*m_env),
        plat::UserDefaultLanguage(*m_env),
        plat::SystemUILanguage(*m_env),  // the system default language: the same source here
        m_ownLanguage,
    };
    for (plat::LangId id : candidates) {
        m_currentLanguage = id;
        if (TryLanguage()) return;
    }
}

// Tries the exact id, then the bare primary language, then the primary language with sublanguage
// 1. For 0x0C07 that is 0x0C07, 0x0007 and 0x0407. On success m_currentLanguage holds the id that
// loaded; on failure it keeps the last one tried.
bool zvLanguageManager::TryLanguage() {
    const plat::LangId l = m_currentLanguage;
    if (l == 0) return false;
    if (LoadLanguage()) return true;
    if (l > 1023) {
        m_currentLanguage = plat::PrimaryLangId(l);
        if (LoadLanguage()) return true;
    }
    // An id that already has sublanguage 1, such as 0x0407, would only repeat the first attempt.
    if (plat::SubLangId(l) != 1) {
        m_currentLanguage = static_cast<plat::LangId>(plat::PrimaryLangId(l) | 0x400);
        if (LoadLanguage()) return true;
    }
    return false;
}

std::wstring zvLanguageManager::PackPath(const std::wstring& abbreviation) const {
    const std::wstring folder = m_programFolder.empty() ? plat::ExecutableFolder() : m_programFolder;
    const std::wstring name = plat::Format(L"%s%s.kpl", m_prefix, abbreviation);
    std::error_code ec;
    if (std::filesystem::exists(plat::ToFsPath(folder + L"/" + name), ec)) return folder + L"/" + name;
    // The listing ignores case, so loading does too: a pack the menu offers must load.
    for (std::filesystem::directory_iterator it(plat::ToFsPath(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::wstring found = plat::FromFsPath(it->path().filename().string());
        if (plat::EqualsNoCase(found, name)) return folder + L"/" + found;
    }
    // With no match the plain path is still returned, and the miss shows when LoadLanguage fails
    // to load it.
    return folder + L"/" + name;
}

bool zvLanguageManager::LoadLanguage() {
    // The program's own language is served from its built-in resources, so it succeeds without a
    // file.
    if (m_currentLanguage == m_ownLanguage) {
        UnloadLanguage();
        zvSetResourceModule(nullptr);
        return true;
    }
    // The file name comes from the table only, never from outside text.
    const plat::LanguageInfo* info = plat::FindLanguage(m_currentLanguage);
    if (!info) return false;
    // The new pack is loaded into a local first, so a failure leaves the pack in use untouched.
    plat::ResourceModulePtr module = plat::ResourceModule::LoadFile(PackPath(info->abbreviation));
    if (!module) return false;
    UnloadLanguage();
    m_module = std::move(module);
    zvSetResourceModule(m_module);
    return true;
}

void zvLanguageManager::UnloadLanguage() {
    if (!m_module) return;
    // The shared setting is cleared before the manager gives up its own reference, so the pack is
    // no longer current once released.
    zvSetResourceModule(nullptr);
    m_module.reset();
}

// The order built here is also the order of the menu's command ids: the program's own language
// first, then the packs by name. A pack with the same id as the program is listed as well.
void zvLanguageManager::EnumLanguages() {
    m_languages.clear();
    if (m_ownLanguage != 0) m_languages.push_back(m_ownLanguage);

    const std::wstring folder = m_programFolder.empty() ? plat::ExecutableFolder() : m_programFolder;
    const std::wstring pattern = m_prefix + L"???.kpl";
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(plat::ToFsPath(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        // Uses its own error code, so an entry that cannot be examined is skipped without ending
        // the listing through ec.
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        const std::string name = it->path().filename().string();
        // The Windows search this replaces ignores case.
        if (plat::MatchesNamePattern(pattern, plat::FromFsPath(name))) names.push_back(name);
    }
    // In name order, as the Windows search returns them.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return plat::CompareNoCase(plat::FromFsPath(a), plat::FromFsPath(b)) < 0;
    });
    for (const std::string& name : names) {
        const plat::LangId id = zvGetFileLanguage(folder + L"/" + plat::FromFsPath(name));
        if (id != 0) m_languages.push_back(id);
    }
}

std::vector<zvLanguageManager::MenuEntry> zvLanguageManager::GetLanguageMenuEntries() {
    EnumLanguages();
    std::vector<MenuEntry> entries;
    // Caps the menu at the 256 reserved command ids; index 2, for example, gets 0x6F02.
    const std::size_t n = std::min<std::size_t>(m_languages.size(), kLanguageCommandCount);
    int checked = -1;
    for (std::size_t i = 0; i < n; ++i) {
        entries.push_back({kLanguageCommandFirst + static_cast<unsigned int>(i),
                           zvGetLanguageDisplayName(m_languages[i]), false});
        // A radio check moves to each match in turn, so the last one keeps it.
        if (m_languages[i] == m_currentLanguage) checked = static_cast<int>(i);
    }
    if (checked >= 0) entries[static_cast<std::size_t>(checked)].checked = true;
    return entries;
}

// Ids below the range or beyond the last listing are ignored, so nothing happens before the
// languages have been listed.
void zvLanguageManager::OnLanguageCommand(unsigned int id, bool applyNow) {
    if (id < kLanguageCommandFirst) return;
    const std::size_t index = id - kLanguageCommandFirst;
    if (index >= m_languages.size()) return;
    const plat::LangId chosen = m_languages[index];
    WriteStoredLanguageId(chosen);
    if (applyNow) {
        // SelectLanguage reads back the value just stored, which is its first candidate.
        SelectLanguage();
        return;
    }
    // Read the notice in the chosen language, then put back exactly the resources in use: the
    // choice only takes effect at the next start.
    const plat::LangId savedLanguage = m_currentLanguage;
    // This second reference keeps the pack alive while TryLanguage unloads it from m_module.
    const plat::ResourceModulePtr savedModule = m_module;
    m_currentLanguage = chosen;
    // The result is not needed: if nothing loads, the resources in use stay current and the text
    // is read from them.
    TryLanguage();
    const std::wstring text = plat::LoadString(static_cast<std::uint32_t>(m_messageStringId)).value_or(L"");
    m_currentLanguage = savedLanguage;
    m_module = savedModule;
    zvSetResourceModule(m_module);
    // Runs after the restore, so the handler works with the resources the rest of the program is
    // using.
    if (m_showNotice) m_showNotice(zvFormatLanguageNotice(text, AppName()));
}

plat::LangId zvGetFileLanguage(const std::wstring& path) {
    // A nonzero id from the file itself wins; the version block is consulted only when the path is
    // the running program.
    if (const plat::LangId id = plat::ReadResourceFileLanguage(path)) return id;
    if (plat::IsRunningExecutable(path)) {
        const plat::VersionBlock* v = plat::OwnResourceModule()->FindVersion();
        return v ? v->language : 0;
    }
    return 0;
}

std::wstring zvGetLanguageDisplayName(plat::LangId id) {
    if (const plat::LanguageInfo* l = plat::FindLanguage(id)) {
        if (l->nativeName && *l->nativeName) return l->nativeName;
        if (l->englishName && *l->englishName) return l->englishName;
    }
    return plat::Format(L"%u - ???", static_cast<unsigned int>(id));
}

plat::LangId zvGetUserUILanguage() {
    // Uses a fresh environment, so one given to a manager through SetLocaleEnvironment has no
    // effect here.
    return plat::UserUILanguage(plat::LocaleEnvironment());
}

plat::LangId zvGetSystemUILanguage() {
    return plat::SystemUILanguage(plat::LocaleEnvironment());
}

void zvSetResourceModule(plat::ResourceModulePtr module) {
    plat::SetResourceModule(std::move(module));
}

// Works in a single pass, so percent signs inside appName are not expanded again. "%1!s! 100%%"
// with the name "App" gives "App 100%", and a lone "%" at the end is copied.
std::wstring zvFormatLanguageNotice(const std::wstring& text, const std::wstring& appName) {
    std::wstring out;
    out.reserve(text.size() + appName.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size()) {
            const wchar_t next = text[i + 1];
            // Keeps "%10" or "%12" from being read as "%1" followed by a digit; they are copied
            // unchanged.
            const bool moreDigits = i + 2 < text.size() && text[i + 2] >= L'0' && text[i + 2] <= L'9';
            if (next == L'1' && !moreDigits) {
                out += appName;
                // Now on the "1"; i + 1 is at most the text's length, so compare cannot throw even
                // when "%1" ends the text.
                ++i;
                // "%1!s!": the insert's own printf type, which is a text here.
                if (text.compare(i + 1, 3, L"!s!") == 0) i += 3;
                continue;
            }
            if (next == L'%') {
                out += L'%';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
