// The main frame's menu pieces: the kept menu and its start-up edits, the command route and the
// accelerators, the Menu button's popup, and the frame's own commands (video size, Keep Aspect,
// Audio > Device, Language, Play List, License).
#include "app/MainFrmMenus.h"

#include <SDL2/SDL.h>
#include <wx/menu.h>

#include <algorithm>

#include "app/KivoPlayList.h"
#include "app/KivoPlayerApp.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/KivoSettings.h"
#include "app/MainFrm.h"
#include "app/dialogs/KivoDialogs.h"
#include "app/panels/TitleDlg.h"
#include "foundation/gui/zvButton.h"
#include "foundation/zvLanguageManager.h"
#include "foundation/zvLog.h"
#include "platform/text.h"

namespace {

// Keeps one KivoMenu tree as the model and builds a toolkit menu from it whenever one is to be
// shown. An update pass through the command router comes first; its handlers set checks and also
// refill whole submenus. A chosen item goes back through CommandOfMenuId to the router, which
// finds the handler in the view's, document's, frame's or application's map. Submenus are
// addressed by position, so the start-up pruning has to run before the code that fills them.
constexpr uint32_t kMenuResource = 135;
constexpr uint32_t kFirstDeviceId = 32874;
// Two drivers times 32 devices, the largest number of items an earlier build can have left behind.
constexpr int kDeviceRemovals = 64;
constexpr int kDevicesPerDriver = 32;
// Indexed by track number. The ids are not consecutive, so they can't be computed from the first,
// and the table's length limits the menu to five tracks.
constexpr uint32_t kAudioTrackIds[] = {32858, 32867, 32868, 32869, 32870};

// The Menu button's menu: the update pass and the toolkit menu of "Main" at each click.
class KivoMainMenuSource : public zvMenuSource {
  public:
    explicit KivoMainMenuSource(CMainFrame* frame) : m_pFrame(frame) {}
    std::unique_ptr<wxMenu> CreatePopupMenu() override { return m_pFrame->BuildMainPopup(); }
    int CommandFromItem(int itemId) override { return static_cast<int>(m_pFrame->CommandOfMenuId(itemId)); }

  private:
    // Not owned. The frame holds this source in m_pMenuSource, so the pointer lasts as long as the
    // source does.
    CMainFrame* m_pFrame;
};

}  // namespace

wxSize KivoScaledViewSize(int videoWidth, int videoHeight, int k) {
    // Also keeps the division by videoWidth below from dividing by zero.
    if (videoWidth <= 0 || videoHeight <= 0) return wxSize(0, 0);
    float f = static_cast<float>(k);
    // The integer division drops the fraction, so the width can end below 500: for 640 x 360 and k
    // = 5, 320 is too narrow, 5000 / 640 gives 7, and the view becomes 448 x 252.
    if (static_cast<float>(videoWidth) * f / 10.0 < 500.0) f = static_cast<float>(5000 / videoWidth);
    return wxSize(static_cast<int>(static_cast<float>(videoWidth) * f / 10.0f),
                  static_cast<int>(static_cast<float>(videoHeight) * f / 10.0f));
}

wxSize KivoKeepAspectViewSize(int viewWidth, int viewHeight, int videoWidth, int videoHeight) {
    if (videoWidth <= 0 || videoHeight <= 0) return wxSize(viewWidth, viewHeight);
    // A 1920 x 1080 video in an 800 x 600 view gives 450, which fits, so the result is 800 x 450.
    // In an 800 x 400 view 450 is too tall, and the width becomes 400 * 1920 / 1080 = 711. Neither
    // branch makes the view larger than it was.
    const int nh = static_cast<int>(static_cast<int64_t>(viewWidth) * videoHeight / videoWidth);
    if (nh > viewHeight)
        return wxSize(static_cast<int>(static_cast<int64_t>(viewHeight) * videoWidth / videoHeight), viewHeight);
    return wxSize(viewWidth, nh);
}

const wchar_t* KivoAudioDriverLabel(int driver) {
    return driver ? L"PulseAudio" : L"ALSA";
}

void KivoBuildDeviceMenu(KivoMenu* device, int count, const std::function<const char*(int)>& name,
                         std::wstring (&texts)[2][32]) {
    if (!device) return;
    // The items behind a removed one move up, so position 0 is the next to go each time. The count
    // is fixed and doesn't depend on how many items there are.
    for (int i = 0; i < kDeviceRemovals; ++i) device->RemoveMenu(0);
    for (auto& block : texts)
        for (auto& text : block) text.clear();
    // The upper bound protects the 32 slots per driver in texts. A negative count, which SDL
    // returns when it can't list the devices, adds nothing.
    const int n = std::min(count, kDevicesPerDriver);
    for (int d = 0; d < 2; ++d) {
        for (int j = 0; j < n; ++j) {
            const char* deviceName = name ? name(j) : nullptr;
            if (!deviceName) continue;  // the list changed after it was counted
            // The slot follows the device index even when earlier devices were skipped, so an id
            // leads straight to its text: 32909 is 32874 + 32 + 3, which is texts[1][3].
            std::wstring& text = texts[d][j];
            text = std::wstring(KivoAudioDriverLabel(d)) + L" : " + plat::Utf8ToWide(deviceName);
            const uint32_t id = kFirstDeviceId + static_cast<uint32_t>(kDevicesPerDriver * d + j);
            device->AppendMenu(id, KivoMenuLabel(text));
            zvLogDebug(L"%d - %s", static_cast<int>(id), text.c_str());
        }
    }
}

// Positions refer to the freshly loaded menu, so this must run once per load; a second run would
// take out entries that are meant to stay.
void KivoPruneMainMenu(KivoMenu* root, bool dome) {
    if (KivoMenu* open = KivoMenuAt(root, {0, 1})) {
        // The higher position goes first; removing 5 first would move the other entry down to 5.
        open->RemoveMenu(6);
        open->RemoveMenu(5);
    }
    zvLogDebug(L"CMainFrame::OnCreate - Update Audio Stream Menu");
    // Removing position 2 five times takes out the entries that were at 2 to 6 and keeps the first
    // two. The loops below work the same way from their own positions.
    if (KivoMenu* select = KivoMenuAt(root, {0, 6, 0}))
        for (int i = 0; i < 5; ++i) select->RemoveMenu(2);
    zvLogDebug(L"CMainFrame::OnCreate - Update Dome Menu");
    if (!dome) {
        if (KivoMenu* video = KivoMenuAt(root, {0, 5}))
            for (int i = 0; i < 2; ++i) video->RemoveMenu(5);
    }
    zvLogDebug(L"CMainFrame::OnCreate - Update Subtitle Menu Start");
    if (KivoMenu* select = KivoMenuAt(root, {0, 7, 1}))
        for (int i = 0; i < 6; ++i) select->RemoveMenu(4);
}

// ---- the frame's menu pieces ----

void CMainFrame::OnCreateMenus() {
    // The menu is kept by the frame, never shown as a bar; the Menu button pops it up.
    m_pMenu = KivoMenu::Load(kMenuResource);
    m_accelerators = KivoAcceleratorMatcher::Load(kMenuResource);
    m_bMenuBarShown = false;

    // View and document are looked up at each command, because either may be absent at that
    // moment. The frame's and application's maps are members of the frame, so their addresses can
    // be handed over directly.
    m_commandRouter.SetRoute(KivoRoute::View, [this]() -> KivoCommandMap* {
        return m_pView ? &m_pView->GetCommandMap() : nullptr;
    });
    m_commandRouter.SetRoute(KivoRoute::Document, [this]() -> KivoCommandMap* {
        return m_pDoc ? &m_pDoc->GetCommandMap() : nullptr;
    });
    m_commandRouter.SetRoute(KivoRoute::Frame, &m_commandMap);
    m_commandRouter.SetRoute(KivoRoute::App, &m_appCommandMap);
    // Pending calls of a destroyed frame are dropped with it.
    m_commandRouter.SetPoster([this](std::function<void()> task) { CallAfter(std::move(task)); });
    RegisterFrameCommands();
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);

    const CKivoPlayerApp* app = KivoApp();
    // Has to precede UpdateAudioSelectMenu: both remove five entries from position 2, and pruning
    // afterwards would take the new track items away again.
    KivoPruneMainMenu(m_pMenu.get(), app && app->m_bDome);
    IKivoEngine* engine = m_pDoc ? m_pDoc->GetEngine() : nullptr;
    if (m_pView && m_pDoc && engine) {
        zvLogDebug(L"CMainFrame::OnCreate - Update Subtitle Menu");
        UpdateAudioSelectMenu(engine);
    }
    zvLogDebug(L"CMainFrame::OnCreate - Update Menu");
    BuildBookmarkMenu();
    BuildSectionMenu();
}

// The source is made once and kept by the frame, because the title bar is given a bare pointer to
// it.
void CMainFrame::OnCreateMenuButton() {
    if (!m_pMenuSource) m_pMenuSource = std::make_unique<KivoMainMenuSource>(this);
    if (CTitleDlg* title = GetTitleBar()) title->SetMenuButtonMenu(m_pMenuSource.get());
}

void CMainFrame::RegisterFrameCommands() {
    // Not every update handler just sets a state. Those of 32871, 32994 and 32822 rebuild
    // submenus, so their work is done during the update pass, before the toolkit menu is built.
    m_commandMap.OnCommand(32997, [this] { OnVideoSize05(); })
        .OnCommand(32999, [this] { OnVideoSize10(); })
        .OnCommand(33001, [this] { OnVideoSize15(); })
        .OnCommand(33003, [this] { OnVideoSize20(); })
        .OnUpdate(32997, [this](KivoCmdUI& ui) { OnUpdateVideoSize(ui); })
        .OnUpdate(32999, [this](KivoCmdUI& ui) { OnUpdateVideoSize(ui); })
        .OnUpdate(33001, [this](KivoCmdUI& ui) { OnUpdateVideoSize(ui); })
        .OnUpdate(33003, [this](KivoCmdUI& ui) { OnUpdateVideoSize(ui); })
        .OnCommand(33005, [this] { OnKeepAspect(); })
        .OnUpdate(33005, [this](KivoCmdUI& ui) { OnUpdateKeepAspect(ui); })
        .OnUpdate(32871, [this](KivoCmdUI& ui) { OnUpdateAudioSelectInTurn(ui); })
        .OnUpdate(32994, [this](KivoCmdUI& ui) { OnUpdateLanguage(ui); })
        .OnCommandRange(kLanguageCommandFirst, kLanguageCommandFirst + kLanguageCommandCount - 1,
                        [this](uint32_t id) { OnLanguage(id); })
        .OnCommand(32822, [this] { OnPlayList(); })
        .OnUpdate(32822, [this](KivoCmdUI& ui) { OnUpdatePlayList(ui); })
        .OnCommand(32995, [this] { OnHelpLicense(); })
        .OnEmpty(33076);
    RegisterBookmarkCommands();
    // These go into a separate map that the router reaches through its App route.
    m_appCommandMap.OnCommand(57601, [] { KivoOnFileOpen(); })
        .OnCommand(57664, [this] { KivoShowAboutDialog(this); })
        .OnCommand(57665, [this] { Close(); })
        .OnCommand(33006, [] {
            if (CKivoPlayerApp* app = KivoApp()) app->OnHelpSoftwareUpdate();
        })
        .OnUpdate(33006, [](KivoCmdUI& ui) {
            if (CKivoPlayerApp* app = KivoApp())
                app->OnUpdateHelpSoftwareUpdate(ui);
            else
                ui.Enable(false);
        });
}

void CMainFrame::OnCharHook(wxKeyEvent& event) {
    // Skip passes an unmatched key on to the window that has the focus; without it, typing in a
    // control would stop working.
    if (!TranslateAccelerator(KivoKeyFromEvent(event))) event.Skip();
}

bool CMainFrame::TranslateAccelerator(const KivoKeyRecord& key) {
    const uint16_t command = m_accelerators.Match(key);
    if (command == 0) return false;
    // A matched key is used up even when its command is disabled, as the table does.
    m_commandRouter.Execute(command);
    return true;
}

std::unique_ptr<wxMenu> CMainFrame::BuildMainPopup() {
    std::shared_ptr<KivoMenu> main = m_pMenu ? m_pMenu->GetSubMenuShared(0) : nullptr;
    // The caller gets an empty menu, not null, when the resource has no first popup.
    if (!main) return std::make_unique<wxMenu>();
    // The toolkit menu is a snapshot of the model, so changes made by the update handlers must be
    // in place before Build.
    m_commandRouter.UpdatePopup(main);
    return m_toolkitMenu.Build(*main);
}

void CMainFrame::HideMenuBar() {
    m_bMenuBarShown = false;
    if (wxMenuBar* bar = GetMenuBar()) {
        // Detaching the bar gives its ownership back to the caller, which is why it is deleted
        // here.
        SetMenuBar(nullptr);
        delete bar;
    }
}

void CMainFrame::ShowMenuBar() {
    if (m_bMenuBarShown) return;
    std::shared_ptr<KivoMenu> main = m_pMenu ? m_pMenu->GetSubMenuShared(0) : nullptr;
    if (!main) return;
    m_commandRouter.UpdatePopup(main);
    auto* bar = new wxMenuBar;
    // The menu bar takes ownership of the appended menu, hence the release.
    bar->Append(m_toolkitMenu.Build(*main).release(), m_pMenu->GetMenuString(0));
    SetMenuBar(bar);
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        if (const uint32_t command = CommandOfMenuId(event.GetId())) m_commandRouter.Execute(command);
    });
    m_bMenuBarShown = true;
}

// ---- video size and Keep Aspect ----

void CMainFrame::ScaleToVideoSize(int k) {
    if (m_pView && m_pView->m_nFullScreen) return;
    IKivoEngine* engine = m_pDoc ? m_pDoc->GetEngine() : nullptr;
    if (!engine) return;
    const int w = engine->GetVideoWidth(), h = engine->GetVideoHeight();
    if (w == 0 || h == 0) return;
    wxWindow* view = m_pView ? m_pView->GetViewWindow() : nullptr;
    // What the frame needs around the view. A frame of 820 x 700 with a view of 800 x 600 has 20 x
    // 100 extra, so a view of 1280 x 720 needs a frame of 1300 x 820.
    const wxSize extra = GetSize() - (view ? view->GetSize() : wxSize(0, 0));
    const wxSize size = KivoScaledViewSize(w, h, k);
    SetSize(size.x + extra.x, size.y + extra.y);
}

void CMainFrame::OnVideoSize05() {
    ScaleToVideoSize(5);
}
void CMainFrame::OnVideoSize10() {
    ScaleToVideoSize(10);
}
void CMainFrame::OnVideoSize15() {
    ScaleToVideoSize(15);
}
void CMainFrame::OnVideoSize20() {
    ScaleToVideoSize(20);
}

void CMainFrame::OnUpdateVideoSize(KivoCmdUI& ui) {
    // The same full-screen condition under which ScaleToVideoSize does nothing.
    ui.Enable(!(m_pView && m_pView->m_nFullScreen));
}

void CMainFrame::OnKeepAspect() {
    // The flag is switched before the calls below, since KeepAspectResizeWindow returns at once
    // when it is off. Turning it off therefore leaves the present size alone.
    m_nAspectResizing = !m_nAspectResizing;
    KivoWrite(kpset::AspectResizing, m_nAspectResizing);
    UpdateSizeHints();
    KeepAspectResizeWindow();
}

void CMainFrame::OnUpdateKeepAspect(KivoCmdUI& ui) {
    ui.SetCheck(m_nAspectResizing ? 1 : 0);
}

void CMainFrame::KeepAspectResizeWindow() {
    if (!m_nAspectResizing) return;
    zvLogDebug(L"CMainFrame::KeepAspectResizeWindow");
    if (!m_pView) {
        zvLogDebug(L"CMainFrame::KeepAspectResizeWindow - NULL value of view");
        return;
    }
    zvLogDebug(L"CMainFrame::KeepAspectResizeWindow - Found View");
    if (m_pView->m_nFullScreen) return;
    zvLogDebug(L"CMainFrame::KeepAspectResizeWindow - start");
    wxWindow* viewWindow = m_pView->GetViewWindow();
    const wxSize view = viewWindow ? viewWindow->GetSize() : wxSize(0, 0);
    const wxSize extra = GetSize() - view;
    zvLogDebug(m_pDoc ? L"CMainFrame::KeepAspectResizeWindow - Found Doc"
                      : L"CMainFrame::KeepAspectResizeWindow - Can't Found Doc");
    IKivoEngine* engine = m_pDoc ? m_pDoc->GetEngine() : nullptr;
    if (engine && engine->GetVideoWidth() != 0 && engine->GetVideoHeight() != 0) {
        // The view is fitted inside its present size, and rounding may cost one more pixel on a
        // repeat: 711 x 400 becomes 711 x 399 for a 1920 x 1080 video and then stays.
        const wxSize size = KivoKeepAspectViewSize(view.x, view.y, engine->GetVideoWidth(), engine->GetVideoHeight());
        SetSize(size.x + extra.x, size.y + extra.y);
    }
    zvLogDebug(L"CMainFrame::KeepAspectResizeWindow - end");
}

// ---- audio menus ----

void CMainFrame::SetAudioDeviceSource(std::function<int()> count, std::function<const char*(int)> name) {
    m_deviceCount = std::move(count);
    m_deviceName = std::move(name);
}

const std::wstring& CMainFrame::GetDeviceMenuText(int driver, int index) const {
    // Static, so the reference returned for an index out of range stays valid after the call.
    static const std::wstring kNone;
    if (driver < 0 || driver > 1 || index < 0 || index >= kDevicesPerDriver) return kNone;
    return m_szDeviceMenuText[driver][index];
}

void CMainFrame::OnUpdateAudioSelectInTurn(KivoCmdUI&) {
    zvLogDebug(L"CMainFrame::OnCreate - Update Audio Device Menu");
    int count = 0;
    std::function<const char*(int)> name = m_deviceName;
    // A source set through SetAudioDeviceSource comes before SDL. SDL is asked just when its audio
    // part is running; with neither, the count stays 0 and the menu is emptied.
    if (m_deviceCount) {
        count = m_deviceCount();
    } else if (SDL_WasInit(SDL_INIT_AUDIO)) {
        // Zero asks for playback devices, not recording ones, and the name lookup must use the
        // same value.
        count = SDL_GetNumAudioDevices(0);
        name = [](int j) { return SDL_GetAudioDeviceName(j, 0); };
    }
    KivoBuildDeviceMenu(KivoMenuAt(m_pMenu.get(), {0, 6, 1}), count, name, m_szDeviceMenuText);
}

void CMainFrame::UpdateAudioSelectMenu(IKivoEngine* engine) {
    zvLogDebug(L"CMainFrame::UpdateAudioSelectMenu");
    if (!engine) return;
    KivoMenu* select = KivoMenuAt(m_pMenu.get(), {0, 6, 0});
    if (!select) {
        zvLogDebug(L"CMainFrame::UpdateAudioSelectMenu - Fail");
        return;
    }
    // The first two entries are fixed; everything this method adds starts at position 2 and
    // numbers at most five, so this clears an earlier call's tracks.
    for (int i = 0; i < 5; ++i) select->RemoveMenu(2);
    const std::vector<std::wstring> names = engine->GetAudioTrackNames();
    for (std::size_t i = 0; i < names.size() && i < std::size(kAudioTrackIds); ++i)
        select->AppendMenu(kAudioTrackIds[i], KivoMenuLabel(names[i]));
    zvLogDebug(L"CMainFrame::UpdateAudioSelectMenu - Success");
}

// ---- language, play list, licence ----

zvLanguageManager* CMainFrame::LanguageManager() const {
    // A manager set on the frame takes precedence over the application's.
    if (m_pLanguageManager) return m_pLanguageManager;
    CKivoPlayerApp* app = KivoApp();
    return app ? &app->GetLanguageManager() : nullptr;
}

void CMainFrame::OnUpdateLanguage(KivoCmdUI& ui) {
    // Setting's own entry is reported under this id too: only the item becomes the popup.
    if (ui.GetSubMenu() || !ui.GetMenu()) return;
    zvLanguageManager* manager = LanguageManager();
    if (!manager) return;
    auto popup = std::make_shared<KivoMenu>();
    for (const zvLanguageManager::MenuEntry& e : manager->GetLanguageMenuEntries())
        popup->AppendMenu(e.id, KivoMenuLabel(e.text), e.checked ? plat::kMenuChecked : 0);
    ui.GetMenu()->ReplaceWithPopup(ui.GetIndex(), popup);
}

void CMainFrame::OnLanguage(unsigned id) {
    if (zvLanguageManager* manager = LanguageManager()) manager->OnLanguageCommand(id, false);
}

void CMainFrame::OnPlayList() {
    TogglePlayList();
}

void CMainFrame::OnUpdatePlayList(KivoCmdUI& ui) {
    // Nothing until the play-list window exists (it is made a second after the frame).
    IKivoPlayList* list = GetPlayList();
    if (!list) return;
    ui.SetCheck(list->IsPlayListShown() ? 1 : 0);
    // A second place besides Add Bookmark's update where these lists are refreshed, reached once
    // the play-list window exists.
    BuildBookmarkMenu();
    BuildSectionMenu();
}

void CMainFrame::OnHelpLicense() {
    KivoShowLicenseDialog(this);
}
