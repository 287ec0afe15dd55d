// The log console window (flag 4 of the log's flag word): a plain top-level window that shows the
// kept log lines one per line, coloured by their level, following the newest line unless the user
// has scrolled away. Made hidden when the log starts; closing it only hides it.
//
// Every call here runs on the UI thread. Logging threads only set the record's dirty flag; the
// window's 200 ms timer copies the new lines under the log lock and appends them after releasing
// it, so no thread that logs ever waits for the window.
#pragma once

#include <wx/colour.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "foundation/zvLog.h"

class wxTextCtrl;
class zvConsoleFrame;

inline constexpr int ID_TIMER_CONSOLE = 1144;
inline constexpr int zvConsoleTimerMs = 200;
inline constexpr int zvConsoleTableSize = 512;

// One console window.
struct zvConsoleWindow {
    wxWindow* parent = nullptr;  // the window whose client area it fills; null: top-level
    zvConsoleFrame* window = nullptr;
    std::atomic<int> dirty{0};  // set by the log for each kept line, cleared by the timer
    zvLogLines* lines = nullptr;
    int follow = 1;  // 1 while the view shows the newest line
    int scroll = 0;  // top of the view, in pixels
};

// Slots of the console windows, empty ones null; the window finds its record here.
extern zvConsoleWindow* zvConsoleTable[zvConsoleTableSize];

class zvConsoleFrame : public wxFrame {
  public:
    zvConsoleFrame(zvConsoleWindow* record, const wxRect& placement);
    ~zvConsoleFrame() override;

    // The console never keeps the program running once its main window is gone.
    bool ShouldPreventAppExit() const override { return false; }

    wxTextCtrl* GetText() const { return text_; }
    zvConsoleWindow* GetRecord() const { return record_; }
    void DetachRecord() { record_ = nullptr; }
    wxTimer& GetTimer() { return timer_; }

    // The kept lines from `first` on replace what the control shows before them; `next` is the
    // index after the last of `added`.
    void ShowLines(int64_t first, int64_t next, int64_t addedFrom, const std::vector<std::wstring>& added);
    // Index after the last line shown (where the next copy starts).
    int64_t GetNextIndex() const { return next_; }
    // Number of lines the control shows.
    std::size_t GetShownCount() const { return lengths_.size(); }
    // Index of the first line shown.
    int64_t GetFirstShown() const { return firstShown_; }

    void OnScrolled();
    // A move or size of the shown window; written by SavePlacement (on the next timer tick and
    // when the window goes) while the window is in its normal state.
    void MarkMoved(bool moved, bool sized);
    void SavePlacement();

  private:
    void Dispatch(wxEvent& event);

    zvConsoleWindow* record_;
    wxTextCtrl* text_ = nullptr;
    wxTimer timer_;
    unsigned long scrollWatch_ = 0;
    std::deque<long> lengths_;  // characters of each shown line, in order
    int64_t firstShown_ = 0;
    int64_t next_ = 0;
    wxColour lastColour_;
    bool moved_ = false;
    bool sized_ = false;
};

// The colour a line is drawn in: by its first three characters, else the previous line's colour.
wxColour zvConsoleLineColour(const std::wstring& line, const wxColour& previous);
// The placement, moved onto the nearest display when it lies off every display (and sized to fit
// it when larger).
wxRect zvConsoleFitPlacement(const wxRect& placement, const std::vector<wxRect>& displays);

// Makes the window for the facility's record (hidden), reading its placement; starts the timer and
// enters the record into the table. The window, or null.
wxWindow* zvConsoleCreate(void* instance);
// Makes the record and window first when there is none and an instance is given; then shows or
// hides the window.
void zvLogShowConsole(bool show, void* instance);
// Shows or hides the window when there is one.
void zvConsoleShowWindow(bool show);
// Sizes the window to its parent's client area (when it has a parent) and repaints it.
void zvConsoleFitToParent(zvConsoleWindow* record);
// The record of a window, from the table; null when none.
zvConsoleWindow* zvConsoleFromWindow(wxWindow* window);
// Clears the record's slot; the slot index, or zvConsoleTableSize when it had none.
int zvConsoleRemove(zvConsoleWindow* record);
// Removes the record from the table, destroys its window and frees it.
void zvConsoleDelete(zvConsoleWindow* record);
// Brings the window up to date with the kept lines: copies the new ones under the log lock,
// appends them outside it, and keeps the newest line in view while following.
void zvConsolePaint(zvConsoleWindow* record);
// The window's handler of moves, sizes, the toolkit's close and its timer.
void zvConsoleWndProc(zvConsoleFrame* frame, wxEvent& event);

// The facility's record, or null.
zvConsoleWindow* zvConsoleGetRecord();

// Registers the console as the log's flag-4 output; call before zvLogInit.
void zvLogUseConsoleWindow();
