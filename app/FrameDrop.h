// Files and folders dropped on the main window: what they hold for the play list, and what the
// drop then does.
#pragma once

#include <wx/dnd.h>

#include <string>
#include <vector>

class CMainFrame;

struct KivoDropPlan {
    // Media and ".cue" files, the dropped ones and those found below dropped folders, in drop
    // and walk order (the play list sorts them).
    std::vector<std::wstring> files;
    // The last subtitle file dropped; empty when there was none.
    std::wstring subtitle;
};

// Sorts the dropped paths: a subtitle file is only a subtitle (never a row); a folder, whatever
// its name, gives every media and ".cue" file below it; a file the play list does not take is
// left out. Only local paths count.
KivoDropPlan KivoPlanDrop(const std::vector<std::wstring>& paths);

enum class KivoDropAction {
    Nothing,            // nothing usable was dropped
    ReplaceList,        // the list becomes the dropped files and its first item plays
    SubtitleToPlaying,  // only a subtitle: the file playing takes it; list and playback stay
    ReopenFirstRow,     // only a subtitle and nothing plays: the list's first item opens with it
};
KivoDropAction KivoChooseDropAction(bool haveFiles, bool haveSubtitle, bool playing, int rows);

// The frame's drop target: covers the view, the panel and the title bar.
class KivoFrameDropTarget : public wxFileDropTarget {
  public:
    explicit KivoFrameDropTarget(CMainFrame* frame) : m_pFrame(frame) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;

  private:
    CMainFrame* m_pFrame;
};
