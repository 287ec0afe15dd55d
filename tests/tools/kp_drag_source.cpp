// A drag source for tests of file drops (XDND): a small window that offers the files named on its
// command line as a file drag when the left button goes down on it.
//
//   kp_drag_source [--at X Y] FILE...
//
// Prints "ready X Y" (the screen point to press on) once the window is shown, and "done N" after
// each drag (N: the toolkit's drag result: 1 none, 2 copy, 3 move).
#include <wx/app.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/frame.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class SourceFrame : public wxFrame {
  public:
    SourceFrame(const wxArrayString& files, const wxPoint& at)
        : wxFrame(nullptr, wxID_ANY, wxT("kp_drag_source"), at, wxSize(160, 120), wxBORDER_NONE | wxSTAY_ON_TOP),
          files_(files) {
        SetBackgroundColour(*wxBLUE);
        Bind(wxEVT_LEFT_DOWN, &SourceFrame::OnDown, this);
        Bind(wxEVT_SHOW, &SourceFrame::OnShow, this);
    }

  private:
    void OnShow(wxShowEvent& e) {
        e.Skip();
        if (!e.IsShown() || announced_) return;
        announced_ = true;
        CallAfter([this] {
            const wxRect r = GetScreenRect();
            std::printf("ready %d %d\n", r.x + r.width / 2, r.y + r.height / 2);
            std::fflush(stdout);
        });
    }
    void OnDown(wxMouseEvent&) {
        wxFileDataObject data;
        for (const wxString& f : files_) data.AddFile(f);
        wxDropSource source(data, this);
        const wxDragResult result = source.DoDragDrop(wxDrag_CopyOnly);
        std::printf("done %d\n", static_cast<int>(result));
        std::fflush(stdout);
    }

    wxArrayString files_;
    bool announced_ = false;
};

class SourceApp : public wxApp {
  public:
    bool OnInit() override {
        wxArrayString files;
        wxPoint at(0, 0);
        for (int i = 1; i < argc; ++i) {
            const wxString arg = argv[i];
            if (arg == wxT("--at") && i + 2 < argc) {
                at = wxPoint(std::atoi(argv[i + 1].utf8_str()), std::atoi(argv[i + 2].utf8_str()));
                i += 2;
                continue;
            }
            files.Add(arg);
        }
        auto* frame = new SourceFrame(files, at);
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(SourceApp);
