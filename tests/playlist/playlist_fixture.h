// A play list on a tree-list core without a window, in a private home folder whose registry store
// is the test's own, with helpers that make media files and CUE sheets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/zvRegistry.h"
#include "platform/text.h"
#include "playlist/PlayList.h"
#include "treelist_fakes.h"

namespace pltest {

inline constexpr std::uint32_t kPlayListStyle = 0x417EF9;

// A sheet of one FILE per track ("name" + ".cue"), or of all tracks on one file.
inline std::string CueText(const std::string& title, const std::vector<std::string>& files,
                           const std::vector<std::string>& trackTitles) {
    std::string s = "PERFORMER \"Artist\"\n";
    if (!title.empty()) s += "TITLE \"" + title + "\"\n";
    for (std::size_t i = 0; i < trackTitles.size(); ++i) {
        const std::string& file = files.size() == 1 ? files[0] : files[i];
        if (files.size() != 1 || i == 0) s += "FILE \"" + file + "\" WAVE\n";
        s += "  TRACK " + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + " AUDIO\n";
        if (!trackTitles[i].empty()) s += "    TITLE \"" + trackTitles[i] + "\"\n";
        const int minute = files.size() == 1 ? static_cast<int>(i) : 0;
        s += "    INDEX 01 0" + std::to_string(minute) + ":00:00\n";
    }
    return s;
}

class ListHost {
  public:
    ListHost() {
        zvRegSetCompanyName(L"Vantrel");
        control.SetHost(&host);
        control.SetStyle(kPlayListStyle);
        control.InsertColumn(L"FileName", 0x104144, 0);
    }

    // A file below the home folder; its full path.
    std::wstring File(const std::string& relative, const std::string& bytes = "") {
        return plat::Utf8ToWide(home.dir().Write(relative, bytes));
    }
    std::wstring Path(const std::string& relative) const {
        return plat::Utf8ToWide(home.dir().path() + "/" + relative);
    }
    std::vector<std::wstring> Texts() const {
        std::vector<std::wstring> t;
        for (int i = 0; i < list.GetRowCount(); ++i) t.push_back(control.GetItemTextByIndex(i));
        return t;
    }
    std::vector<int> Types() const {
        std::vector<int> t;
        for (int i = 0; i < list.GetRowCount(); ++i) t.push_back(list.GetItemAt(i)->type);
        return t;
    }
    std::vector<std::wstring> Saved() const {
        std::vector<std::wstring> v;
        zvRegReadNumberedStrings(L"KivoPlayer", L"PlayList", v);
        return v;
    }
    std::vector<int> SelectedRows() const {
        std::vector<int> rows;
        for (int i = 0; i < list.GetRowCount(); ++i)
            if (control.GetItemStateByIndex(i, TLIS_SELECTED)) rows.push_back(i);
        return rows;
    }

    kptest::TempHome home;
    tltest::FakeHost host;
    CTreeListCore control;
    CPlayList list{control};
};

}  // namespace pltest
