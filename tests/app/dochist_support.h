// What the tests of the document's commands and of the history, bookmark and section menus share:
// commands run through the frame's route, the enable and check state an update pass gives an
// item, scripted answers for the name, subtitle-file and font questions, and registry reads.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/KivoDocPrompts.h"
#include "app/KivoSettings.h"
#include "app/commands/KivoMenu.h"
#include "app_support.h"
#include "foundation/zvRegistry.h"

namespace dochist {

inline bool Exec(apptest::DocHost& h, uint32_t id) {
    return h.frame->GetCommandRouter().Execute(id);
}

struct ItemState {
    bool enabled = false;
    bool checked = false;
    bool operator==(const ItemState&) const = default;
};

// The state an update pass gives an item of this id (a menu of its own, so removed items count).
inline ItemState StateOf(apptest::DocHost& h, uint32_t id) {
    KivoMenu menu;
    menu.AppendMenu(id, L"item");
    h.frame->GetCommandRouter().UpdatePopupLevel(menu);
    const KivoMenu::Entry* e = menu.GetEntry(0);
    return {!e->IsGrayed(), e->IsChecked()};
}

// Answers the name question; records every question asked.
class ScriptedText {
  public:
    explicit ScriptedText(std::function<std::optional<std::wstring>(const std::wstring&)> answer)
        : answer_(std::move(answer)) {
        previous_ = KivoSetTextPromptSeam([this](const std::wstring& title, const std::wstring& preset) {
            titles.push_back(title);
            presets.push_back(preset);
            return answer_(preset);
        });
    }
    // The answers of an outer script come back.
    ~ScriptedText() { KivoSetTextPromptSeam(std::move(previous_)); }
    ScriptedText(const ScriptedText&) = delete;
    ScriptedText& operator=(const ScriptedText&) = delete;

    std::vector<std::wstring> titles, presets;

  private:
    std::function<std::optional<std::wstring>(const std::wstring&)> answer_;
    KivoTextPromptSeam previous_;
};

inline std::optional<std::wstring> Accept(const std::wstring& preset) {
    return preset;
}
inline std::optional<std::wstring> Cancel(const std::wstring&) {
    return std::nullopt;
}

inline std::wstring SettingText(const wchar_t* name, const wchar_t* section = L"Setting") {
    std::wstring value;
    zvRegReadString(L"KivoPlayer", section, name, L"<absent>", value, 4096);
    return value;
}

}  // namespace dochist
