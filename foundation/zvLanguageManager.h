// Interface languages: lists the language packs beside the program, chooses one at start-up, makes
// it the module resources are loaded from, builds the language submenu and stores the user's choice
// for the next start.
//
// A pack is a resource module file "<prefix><ABC>.kpl" in the program's folder (ABC: the language's
// three-letter abbreviation); it holds data only, never code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/language.h"
#include "platform/resource.h"

class wxMenu;

// The stored choice: a REG_DWORD in the application's profile key, independent of the settings of
// the zvReg* functions.
inline constexpr const wchar_t* kLanguageProfileKey = L"Software\\KivoPlayer\\KivoPlayer";
inline constexpr const wchar_t* kLanguageIdValue = L"LanguageId";

// First command id of the language menu; one id per listed language.
inline constexpr unsigned int kLanguageCommandFirst = 0x6F00;
inline constexpr unsigned int kLanguageCommandCount = 256;

class zvLanguageManager {
  public:
    struct MenuEntry {
        unsigned int id;
        std::wstring text;
        bool checked;
    };

    zvLanguageManager();
    ~zvLanguageManager();
    zvLanguageManager(const zvLanguageManager&) = delete;
    zvLanguageManager& operator=(const zvLanguageManager&) = delete;

    void SelectLanguage();
    bool TryLanguage();
    bool LoadLanguage();
    void UnloadLanguage();
    void EnumLanguages();
    // Lists the languages and gives the entries of the language submenu (no window needed).
    std::vector<MenuEntry> GetLanguageMenuEntries();
    // Attaches the language submenu to the item `itemId` of `menu` (replacing the one attached
    // before) and enables it. Lives in the toolkit-facing part of the library.
    void BuildLanguageMenu(wxMenu* menu, int itemId);
    void OnLanguageCommand(unsigned int id, bool applyNow);
    void ReadOwnLanguage();

    void SetMessageStringId(int id) { m_messageStringId = id; }
    int GetMessageStringId() const { return m_messageStringId; }
    void SetPrefix(const std::wstring& prefix) { m_prefix = prefix.substr(0, 255); }
    const std::wstring& GetPrefix() const { return m_prefix; }

    plat::LangId GetCurrentLanguage() const { return m_currentLanguage; }
    void SetCurrentLanguage(plat::LangId id) { m_currentLanguage = id; }
    plat::LangId GetOwnLanguage() const { return m_ownLanguage; }
    const std::vector<plat::LangId>& GetLanguages() const { return m_languages; }
    // The loaded pack; null while the program's own resources are in use.
    const plat::ResourceModulePtr& GetLanguageModule() const { return m_module; }

    // Where the packs are looked for (the program's folder unless set).
    void SetProgramFolder(const std::wstring& folder) { m_programFolder = folder; }
    // Where the interface languages come from (the process environment unless set).
    void SetLocaleEnvironment(std::shared_ptr<const plat::LocaleEnvironment> env);
    // Shows the notice after a choice in the menu; the application hands in its message box.
    void SetNoticeHandler(std::function<void(const std::wstring&)> show) { m_showNotice = std::move(show); }
    // Shows the notice in an information message box (toolkit-facing part of the library).
    void UseMessageBoxNotice();

  private:
    std::wstring PackPath(const std::wstring& abbreviation) const;

    std::vector<plat::LangId> m_languages;
    plat::LangId m_ownLanguage = 0;
    plat::LangId m_currentLanguage = 0;
    int m_messageStringId = 0;
    std::wstring m_prefix;
    plat::ResourceModulePtr m_module;
    std::wstring m_programFolder;
    std::shared_ptr<const plat::LocaleEnvironment> m_env;
    std::function<void(const std::wstring&)> m_showNotice;
};

// The language id a module file names: a pack's header, or the version block of the program's own
// resources for the program file; 0 otherwise.
plat::LangId zvGetFileLanguage(const std::wstring& path);
// The language's native name; else its English name; else "<id> - ???".
std::wstring zvGetLanguageDisplayName(plat::LangId id);
plat::LangId zvGetUserUILanguage();
plat::LangId zvGetSystemUILanguage();
// Null makes the program's own resources current again.
void zvSetResourceModule(plat::ResourceModulePtr module);

// Applies a notice text the way the system formats it: "%1" becomes `appName`, "%%" a single "%";
// anything else, including other inserts, stays as it is (the text may come from a pack).
std::wstring zvFormatLanguageNotice(const std::wstring& text, const std::wstring& appName);
