/*
 * Brings up wxWidgets before the tests run and builds a player document around an engine that
 * records its calls. DocHost writes the registry file into its home folder, opens the history
 * store, creates the document and then hands it the store and the engine factory; its destructor
 * closes the engine before it takes down the frame, the manager and the store. Pump makes a fixed
 * number of passes over the waiting messages, while PumpFor runs against the clock and serves an
 * active event loop too.
 */
#include "app_support.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <wx/frame.h>

#include "foundation/zvRegistry.h"
#include "platform/gui/resource_dialog.h"
#include "platform/appmsg.h"
#include "platform/paths.h"
#include "res/kp_resources.h"

namespace apptest {

namespace {

class ToolkitEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Static because wxWidgets keeps using the argument array after SetUp has returned.
        static int argc = 1;
        static char name[] = "test_app";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        kpres::InstallOwnResources();
        zvRegSetCompanyName(L"Vantrel");
        zvRegSetAppName(L"KivoPlayer");
        plat::SetAppMsgUiThread();
    }
    void TearDown() override { wxEntryCleanup(); }
};

// Registered while statics are initialised, so it is in place before the tests start. GoogleTest
// owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

void WriteSettings(const kptest::TempHome& home, Values setting, Values control) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    text += "[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Setting]\r\n";
    for (const auto& [name, value] : setting) text += std::string("\"") + name + "\"=\"" + value + "\"\r\n";
    text += "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Control]\r\n";
    for (const auto& [name, value] : control) text += std::string("\"") + name + "\"=\"" + value + "\"\r\n";
    home.dir().Write(".config/KivoPlayer/registry.reg", text);
}

void Pump() {
    // A handler may post another message, which a later pass delivers; a chain longer than five
    // passes stays queued.
    for (int i = 0; i < 5; ++i) {
        plat::DispatchAppMessages();
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
    }
}

void PumpFor(int ms, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            // Dispatch would block on an empty queue, hence the Pending test. The active loop is
            // fetched anew because a handler may have ended it.
            while (wxEventLoopBase::GetActive() && wxEventLoopBase::GetActive()->Pending())
                wxEventLoopBase::GetActive()->Dispatch();
        }
        if (done && done()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

namespace {

// The template's control rectangles and then its own, in pixels of its font on this display.
std::vector<wxRect> TemplatePixels(uint32_t id) {
    std::vector<wxRect> rects;
    const auto t = plat::LoadDialog(id);
    if (!t) return rects;
    auto* probe = new wxFrame(nullptr, wxID_ANY, wxEmptyString);
    const wxFont font = plat::gui::DialogFont(*t);
    const plat::gui::DialogBaseUnits units = plat::gui::GetDialogBaseUnits(probe, font);
    probe->Destroy();
    for (const plat::DialogControl& c : t->controls)
        rects.push_back(plat::gui::DialogRectToPixels(c.x, c.y, c.cx, c.cy, units));
    // The dialog's own rectangle must stay last: TemplatePixelSize reads the last entry and
    // TemplateControlRects removes it.
    rects.push_back(plat::gui::DialogRectToPixels(0, 0, t->cx, t->cy, units));
    return rects;
}

}  // namespace

wxSize TemplatePixelSize(uint32_t id) {
    const std::vector<wxRect> rects = TemplatePixels(id);
    return rects.empty() ? wxSize() : rects.back().GetSize();
}

std::vector<wxRect> TemplateControlRects(uint32_t id) {
    std::vector<wxRect> rects = TemplatePixels(id);
    if (!rects.empty()) rects.pop_back();
    return rects;
}

DocHost::DocHost(Values setting, Values control) {
    WriteSettings(home, setting, control);
    EXPECT_TRUE(store.Open(home.dir().wpath() + L"/history.dat"));
    manager = std::make_unique<CKivoDocManager>();
    doc = manager->CreateMainDocument();
    if (!doc) {
        ADD_FAILURE() << "no document";
        return;
    }
    view = doc->GetKivoView();
    frame = view ? view->GetMainFrame() : nullptr;
    doc->SetHistoryStore(&store);
    // The factory holds its own share of the state, so the counts carry on from one engine to the
    // next.
    auto state = fake;
    doc->SetEngineFactory([state] { return std::unique_ptr<IKivoEngine>(new FakeEngine(state)); });
}

DocHost::~DocHost() {
    // Closing can leave messages for the view or frame, so they are delivered while both still
    // exist.
    if (doc) doc->CloseFFPlay();
    Pump();
    delete frame;  // takes the view's window with it
    manager.reset();
    store.Close();
}

std::wstring DocHost::File(const std::string& name, const std::string& bytes) {
    return plat::FromFsPath(home.dir().Write("media/" + name, bytes));
}

}  // namespace apptest
