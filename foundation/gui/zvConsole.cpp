#include "foundation/gui/zvConsole.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "foundation/zvRegistry.h"
#include "platform/gui/console_window.h"

zvConsoleWindow* zvConsoleTable[zvConsoleTableSize] = {};

namespace {

constexpr const wchar_t* kSection = L"Control";
constexpr int kDefaultLeft = 0, kDefaultTop = 0, kDefaultWidth = 300, kDefaultHeight = 600;
// After the user scrolls up, the view moves for a while (the toolkit animates it): it does not
// count as back at the end within this time.
constexpr auto kUpIntentHold = std::chrono::milliseconds(400);

// The facility's own record. Read by logging threads under the log lock; changed on the UI
// thread under it.
std::atomic<zvConsoleWindow*> g_record{nullptr};

zvConsoleWindow* EnsureRecord() {
    zvConsoleWindow* record = g_record.load();
    if (record) return record;
    record = new zvConsoleWindow;
    zvLogLockHold hold;
    g_record = record;
    return record;
}

// One kept line as one line of the control: nothing that breaks a line, nothing the toolkit
// cannot take.
wxString DisplayText(const std::wstring& line) {
    std::wstring out = line;
    for (wchar_t& c : out) {
        const auto u = static_cast<uint32_t>(c);
        if (u == L'\n' || u == L'\r' || u == 0x2028 || u == 0x2029 || u == 0x85) {
            c = L' ';
        } else if (u < 0x20 && u != L'\t') {
            c = L' ';
        } else if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
            c = 0xFFFD;
        }
    }
    return wxString(out);
}

bool NormalState(wxTopLevelWindow* w) {
    return !w->IsIconized() && !w->IsMaximized() && !w->IsFullScreen();
}

// A user's move away from the end (wheel up, keys, the scroll bar): the view stops following.
std::chrono::steady_clock::time_point g_lastUpIntent{};

void LeaveEnd(zvConsoleWindow* record) {
    if (!record) return;
    record->follow = 0;
    g_lastUpIntent = std::chrono::steady_clock::now();
}

class ConsoleOutput : public zvLogOutput {
  public:
    void OnLogLine(zvLogLines&, int64_t) override {
        if (zvConsoleWindow* record = g_record.load()) record->dirty = 1;
    }
    void OnLogShutdown() override {
        zvConsoleWindow* record = g_record.load();
        if (!record) return;
        zvConsoleShowWindow(false);
        zvConsoleRemove(record);
        zvConsoleDelete(record);
    }
};

}  // namespace

// ---- colours and placement

wxColour zvConsoleLineColour(const std::wstring& line, const wxColour& previous) {
    const std::wstring head = line.substr(0, 3);
    if (head == L"NFY") return wxColour(0, 0, 0);
    if (head == L"ERR") return wxColour(255, 0, 0);
    if (head == L"DBG") return wxColour(0, 255, 0);
    if (head == L"WRN") return wxColour(0, 0, 255);
    return previous;
}

wxRect zvConsoleFitPlacement(const wxRect& placement, const std::vector<wxRect>& displays) {
    if (displays.empty()) return placement;
    for (const wxRect& d : displays)
        if (d.Intersects(placement)) return placement;
    auto distance = [&](const wxRect& d) {
        const long dx = std::max({0L, static_cast<long>(d.GetLeft()) - placement.GetRight(),
                                  static_cast<long>(placement.GetLeft()) - d.GetRight()});
        const long dy = std::max({0L, static_cast<long>(d.GetTop()) - placement.GetBottom(),
                                  static_cast<long>(placement.GetTop()) - d.GetBottom()});
        return dx * dx + dy * dy;
    };
    const wxRect* nearest = &displays.front();
    for (const wxRect& d : displays)
        if (distance(d) < distance(*nearest)) nearest = &d;
    wxRect r = placement;
    r.width = std::min(r.width, nearest->width);
    r.height = std::min(r.height, nearest->height);
    r.x = std::clamp(r.x, nearest->x, nearest->x + nearest->width - r.width);
    r.y = std::clamp(r.y, nearest->y, nearest->y + nearest->height - r.height);
    return r;
}

// ---- the window

zvConsoleFrame::zvConsoleFrame(zvConsoleWindow* record, const wxRect& placement)
    : wxFrame(nullptr, wxID_ANY, wxT("QUILL/Console"), placement.GetPosition(), placement.GetSize()),
      record_(record),
      timer_(this, ID_TIMER_CONSOLE),
      lastColour_(0, 0, 0) {
    plat::SetTopLevelWindowClass(this, "QUILLCONSOLECLASS");
    // The user's close request only hides the console.
    plat::InterceptCloseRequest(this, [this] { Hide(); });
    SetBackgroundColour(*wxWHITE);
    text_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, GetClientSize(),
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_DONTWRAP | wxBORDER_NONE);
    text_->SetBackgroundColour(*wxWHITE);

    Bind(wxEVT_MOVE, &zvConsoleFrame::Dispatch, this);
    Bind(wxEVT_SIZE, &zvConsoleFrame::Dispatch, this);
    Bind(wxEVT_CLOSE_WINDOW, &zvConsoleFrame::Dispatch, this);
    Bind(wxEVT_TIMER, &zvConsoleFrame::Dispatch, this, ID_TIMER_CONSOLE);

    // Following ends by the user's own moves only: the toolkit's animated scrolling passes
    // through positions short of the end that no user asked for.
    text_->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        if (e.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL && e.GetWheelRotation() > 0) LeaveEnd(record_);
        e.Skip();
    });
    text_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        const int k = e.GetKeyCode();
        if (k == WXK_UP || k == WXK_PAGEUP || k == WXK_HOME || k == WXK_NUMPAD_UP || k == WXK_NUMPAD_PAGEUP)
            LeaveEnd(record_);
        e.Skip();
    });
    scrollWatch_ = plat::WatchTextScrollbar(text_, [this](const plat::TextScroll& requested) {
        if (!record_) return;
        if (plat::IsAtEnd(requested)) {
            record_->follow = 1;
        } else {
            LeaveEnd(record_);
        }
    });
}

zvConsoleFrame::~zvConsoleFrame() {
    timer_.Stop();
    SavePlacement();
    plat::UnwatchTextScrollbar(text_, scrollWatch_);
    if (record_ && record_->window == this) record_->window = nullptr;
}

void zvConsoleFrame::MarkMoved(bool moved, bool sized) {
    moved_ = moved_ || moved;
    sized_ = sized_ || sized;
}

void zvConsoleFrame::SavePlacement() {
    // Only the normal placement is kept: a minimised or maximised window would come back so. The
    // state is looked at a tick after the move, when the window manager's word on it has come.
    if ((moved_ || sized_) && NormalState(this)) {
        if (moved_) {
            const wxPoint at = GetPosition();
            zvRegWriteInt(nullptr, kSection, L"ConsoleLeft", at.x);
            zvRegWriteInt(nullptr, kSection, L"ConsoleTop", at.y);
        }
        if (sized_) {
            const wxSize size = GetSize();
            zvRegWriteInt(nullptr, kSection, L"ConsoleWidth", size.x);
            zvRegWriteInt(nullptr, kSection, L"ConsoleHeight", size.y);
        }
    }
    moved_ = sized_ = false;
}

void zvConsoleFrame::Dispatch(wxEvent& event) {
    zvConsoleWndProc(this, event);
}

void zvConsoleFrame::OnScrolled() {
    if (!record_) return;
    plat::TextScroll s;
    if (!plat::GetTextScroll(text_, s)) return;
    record_->scroll = static_cast<int>(s.value);
    // Back at the end (by the user's scrolling or because the text fits): follow again.
    if (!record_->follow && plat::IsAtEnd(s) &&
        std::chrono::steady_clock::now() - g_lastUpIntent > kUpIntentHold)
        record_->follow = 1;
}

void zvConsoleFrame::ShowLines(int64_t first, int64_t next, int64_t addedFrom,
                               const std::vector<std::wstring>& added) {
    // Lines the kept list no longer holds leave the top.
    long removeChars = 0;
    std::size_t removeLines = 0;
    while (removeLines < lengths_.size() && firstShown_ + static_cast<int64_t>(removeLines) < first) {
        removeChars += lengths_[removeLines] + 1;  // the line and the line break after it
        ++removeLines;
    }
    if (removeLines == lengths_.size()) {
        if (!lengths_.empty()) text_->Clear();
        lengths_.clear();
        firstShown_ = addedFrom;
    } else if (removeLines > 0) {
        plat::RemoveTextStart(text_, removeChars);
        lengths_.erase(lengths_.begin(), lengths_.begin() + static_cast<std::ptrdiff_t>(removeLines));
        firstShown_ += static_cast<int64_t>(removeLines);
    }

    // Runs of one colour go in as one piece.
    wxString run;
    wxColour runColour = lastColour_;
    auto flush = [&] {
        if (run.empty()) return;
        plat::AppendColouredText(text_, run, runColour);
        run.clear();
    };
    for (const std::wstring& line : added) {
        const wxColour colour = zvConsoleLineColour(line, lastColour_);
        if (colour != runColour) {
            flush();
            runColour = colour;
        }
        const wxString shown = DisplayText(line);
        if (!lengths_.empty()) run += wxT('\n');
        run += shown;
        lengths_.push_back(static_cast<long>(shown.length()));
        lastColour_ = colour;
    }
    flush();
    next_ = next;
}

// ---- the record's operations

wxWindow* zvConsoleCreate(void*) {
    if (!wxTheApp) return nullptr;
    zvConsoleWindow* record = EnsureRecord();
    if (record->window) return record->window;

    int left = kDefaultLeft, top = kDefaultTop, width = kDefaultWidth, height = kDefaultHeight;
    zvRegReadInt(nullptr, kSection, L"ConsoleLeft", kDefaultLeft, left);
    zvRegReadInt(nullptr, kSection, L"ConsoleTop", kDefaultTop, top);
    zvRegReadInt(nullptr, kSection, L"ConsoleWidth", kDefaultWidth, width);
    zvRegReadInt(nullptr, kSection, L"ConsoleHeight", kDefaultHeight, height);
    if (width <= 0) width = kDefaultWidth;
    if (height <= 0) height = kDefaultHeight;
    std::vector<wxRect> displays;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) displays.push_back(wxDisplay(i).GetGeometry());
    const wxRect placement = zvConsoleFitPlacement(wxRect(left, top, width, height), displays);

    auto* frame = new zvConsoleFrame(record, placement);
    record->parent = nullptr;
    record->window = frame;
    record->lines = &zvConsoleV2::GetLines();
    frame->GetTimer().Start(zvConsoleTimerMs);
    // Without a free slot the window exists but is never brought up to date.
    for (zvConsoleWindow*& slot : zvConsoleTable) {
        if (!slot) {
            slot = record;
            break;
        }
    }
    return frame;
}

void zvConsoleShowWindow(bool show) {
    zvConsoleWindow* record = g_record.load();
    if (!record || !record->window) return;
    zvConsoleFrame* frame = record->window;
    if (!show) {
        frame->Hide();
        return;
    }
    if (frame->IsIconized()) frame->Iconize(false);
    if (frame->IsMaximized()) frame->Maximize(false);
    frame->Show(true);
    // Lines that came while it was hidden are shown at once.
    if (zvConsoleFromWindow(frame)) {
        record->dirty = 0;
        zvConsolePaint(record);
    }
}

void zvLogShowConsole(bool show, void* instance) {
    zvConsoleWindow* record = g_record.load();
    if ((!record || !record->window) && instance) zvConsoleCreate(instance);
    zvConsoleShowWindow(show);
}

void zvConsoleFitToParent(zvConsoleWindow* record) {
    if (!record || !record->window) return;
    if (record->parent) record->window->SetSize(record->parent->GetClientSize());
    zvConsolePaint(record);
    record->window->Refresh();
}

zvConsoleWindow* zvConsoleFromWindow(wxWindow* window) {
    if (!window) return nullptr;
    for (zvConsoleWindow* slot : zvConsoleTable)
        if (slot && slot->window == window) return slot;
    return nullptr;
}

int zvConsoleRemove(zvConsoleWindow* record) {
    for (int i = 0; i < zvConsoleTableSize; ++i) {
        if (record && zvConsoleTable[i] == record) {
            zvConsoleTable[i] = nullptr;
            return i;
        }
    }
    return zvConsoleTableSize;
}

void zvConsoleDelete(zvConsoleWindow* record) {
    if (!record) return;
    zvConsoleRemove(record);
    if (g_record.load() == record) {
        zvLogLockHold hold;
        g_record = nullptr;
    }
    if (zvConsoleFrame* frame = record->window) {
        record->window = nullptr;
        frame->DetachRecord();
        frame->GetTimer().Stop();
        frame->Destroy();
    }
    delete record;
}

void zvConsolePaint(zvConsoleWindow* record) {
    if (!record || !record->window || !record->lines) return;
    zvConsoleFrame* frame = record->window;
    std::vector<std::wstring> added;
    int64_t first = 0, count = 0, from = 0;
    {
        // Only the copy runs under the log lock; the control is changed after it is released.
        zvLogLockHold hold;
        zvLogLines& lines = *record->lines;
        first = lines.GetFirstIndex();
        count = lines.GetCount();
        from = std::max(frame->GetNextIndex(), first);
        added.reserve(static_cast<std::size_t>(count - from));
        for (int64_t i = from; i < count; ++i) added.push_back(*lines.GetAt(i));
    }
    if (added.empty() && first <= frame->GetFirstShown()) return;
    frame->ShowLines(first, count, from, added);
    if (record->follow) plat::ScrollTextToEnd(frame->GetText());
}

void zvConsoleWndProc(zvConsoleFrame* frame, wxEvent& event) {
    const wxEventType type = event.GetEventType();
    zvConsoleWindow* record = frame->GetRecord();
    if (type == wxEVT_MOVE) {
        if (frame->IsShown()) frame->MarkMoved(true, false);
        event.Skip();
    } else if (type == wxEVT_SIZE) {
        if (record && record->parent) {
            zvConsoleFitToParent(record);
        } else if (frame->IsShown()) {
            frame->MarkMoved(false, true);
        }
        event.Skip();  // the frame lays its text control out
    } else if (type == wxEVT_CLOSE_WINDOW) {
        // The user's close request never comes here: it hides the window (see the frame). A close
        // from the toolkit itself comes when the program ends with its main window: let it go.
        frame->Destroy();
    } else if (type == wxEVT_TIMER) {
        frame->SavePlacement();
        zvConsoleWindow* entered = zvConsoleFromWindow(frame);
        if (!entered) return;
        frame->OnScrolled();
        // A hidden window catches up when it is shown.
        if (!frame->IsShown()) return;
        if (entered->dirty.exchange(0)) {
            zvConsolePaint(entered);
        } else if (entered->follow && !plat::IsTextScrolledToEnd(frame->GetText())) {
            // The toolkit measures long texts bit by bit, and the end moves on meanwhile.
            plat::ScrollTextToEnd(frame->GetText());
        }
    } else {
        event.Skip();
    }
}

zvConsoleWindow* zvConsoleGetRecord() {
    return g_record.load();
}

void zvLogUseConsoleWindow() {
    zvLogSetOutputMaker(ZV_LOG_CONSOLE, [](void* instance) {
        if (!zvConsoleCreate(instance)) return;
        zvLogAddOutput(std::make_unique<ConsoleOutput>());
    });
}
