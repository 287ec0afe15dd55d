/*
 * Sorts what was dropped on the main window and decides what the drop does. The drop target turns
 * the toolkit's names into wide strings and passes them to the frame's DropFiles after the drag
 * event has ended. KivoPlanDrop fills the plan from paths, and KivoChooseDropAction picks one
 * action from plain flags and a row count, so neither needs a window.
 */
#include "app/FrameDrop.h"

#include "app/KivoPlayList.h"
#include "app/MainFrm.h"
#include "foundation/zvFile.h"
#include "foundation/zvText.h"

KivoDropPlan KivoPlanDrop(const std::vector<std::wstring>& paths) {
    KivoDropPlan plan;
    zvMediaFileCollector collector;
    for (const std::wstring& path : paths) {
        // Local files only: what the toolkit could not turn into a path of this machine.
        if (path.empty() || path[0] != L'/') continue;
        if (zvIsFolder(path)) {
            collector.Collect(path, plan.files);
        } else if (zvIsSubtitleFile(path)) {
            plan.subtitle = path;
        } else if (KivoPlayListMediaType(path) != 0 || KivoIsCuePath(path)) {
            if (zvGetPathKind(path) != ZV_PATH_NONE) plan.files.push_back(path);
        }
    }
    return plan;
}

KivoDropAction KivoChooseDropAction(bool haveFiles, bool haveSubtitle, bool playing, int rows) {
    // Files win over a subtitle: a drop with both still replaces the list.
    if (haveFiles) return KivoDropAction::ReplaceList;
    if (!haveSubtitle) return KivoDropAction::Nothing;
    if (playing) return KivoDropAction::SubtitleToPlaying;
    return rows > 0 ? KivoDropAction::ReopenFirstRow : KivoDropAction::Nothing;
}

bool KivoFrameDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) {
    std::vector<std::wstring> paths;
    for (const wxString& name : names) paths.push_back(name.ToStdWstring());
    // The lambda holds its own copies, since these locals are gone when the event loop runs it.
    CMainFrame* frame = m_pFrame;
    // Opening waits for the file: not inside the drag protocol's exchange.
    frame->CallAfter([frame, paths] { frame->DropFiles(paths); });
    return true;
}
