// The document's menu commands: subtitles, audio, picture, the Setting menu's save options and
// play-list add method, and play sections. Each changes the player when one exists, keeps the
// document's copy of the setting and writes its registry value where it has one.
#include <algorithm>
#include <bit>
#include <climits>

#include "app/KivoDocPrompts.h"
#include "app/KivoHistory.h"
#include "app/KivoHistoryMenus.h"
#include "app/KivoMessages.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/KivoSettings.h"
#include "app/MainFrm.h"
#include "app/MainFrmMenus.h"
#include "foundation/zvFont.h"
#include "foundation/zvLog.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

// Audio > Device: 32 items per driver block, driver 0 first. One id past the second block's last
// item would decode to a third driver.
constexpr uint32_t kFirstDeviceId = 32874;
// Two blocks of 32 ids follow each other from kFirstDeviceId, so the last one is 32874 + 2 * 32 -
// 1 = 32937.
constexpr uint32_t kLastDeviceId = 32937;
// Lives only in the running mask: ToggleChannelBits strips it before the value goes to the
// registry and the constructor sets it again after reading.
constexpr uint32_t kUserChannelMask = 0x80000000u;
// MoveSubtitleMargin clamps after each step, so a margin of 295 goes to 300 and not to 305.
constexpr int kMarginStep = 10, kMarginMax = 300;
constexpr int kZoomStep = 2;
// Must stay equal to the value OnSubtitleTop applies, because MoveSubtitleMargin compares the
// player's alignment with it to find the direction of a step.
constexpr int kTopAlign = 4;
// The registry reads the font texts into 64 characters; a longer one would read back as absent.
constexpr std::size_t kFontTextChars = 63;

constexpr unsigned kRememberPosition = 117, kForgetPosition = 118;
constexpr unsigned kSectionPrompt = 126;
constexpr unsigned kStartSet = 127, kStartRemoved = 128, kEndSet = 129, kEndRemoved = 130, kSectionOff = 131;
constexpr unsigned kCannotSave = 138;

// The channel bits of each Layout item, in FFmpeg's order.
constexpr uint32_t kFrontLeftRight = 0x3, kFrontCenter = 0x4, kSubwoofer = 0x8, kSideLeftRight = 0x600,
                   kBackLeftRight = 0x30, kBackCenter = 0x100;

}  // namespace

// Runs once, from the constructor. Most ids get a command handler and an update handler that sets
// the item's check or enabled state. The lambdas keep a raw pointer to the document, which works
// because the map is a member and goes away with it.
void CKivoPlayerDoc::RegisterCommands() {
    KivoCommandMap& m = m_commandMap;
    auto whilePlaying = [this](KivoCmdUI& ui) { OnUpdateWhilePlaying(ui); };
    // Turns a member function into the callable the map stores. The document is passed in because
    // this lambda captures only the map; the inner one copies both pointers, as it outlives this
    // call.
    auto command = [&m](uint32_t id, void (CKivoPlayerDoc::*handler)(), CKivoPlayerDoc* doc) {
        m.OnCommand(id, [doc, handler] { (doc->*handler)(); });
    };

    // Subtitles.
    command(32775, &CKivoPlayerDoc::OnSubtitleOpen, this);
    m.OnUpdate(32775, whilePlaying);
    command(32835, &CKivoPlayerDoc::OnSubtitleSizeUp, this);
    m.OnUpdate(32835, whilePlaying);
    command(32836, &CKivoPlayerDoc::OnSubtitleSizeDown, this);
    m.OnUpdate(32836, whilePlaying);
    command(32855, &CKivoPlayerDoc::OnShowEmbeddedSubtitle, this);
    m.OnUpdate(32855, [this](KivoCmdUI& ui) { OnUpdateShowEmbeddedSubtitle(ui); });
    command(32856, &CKivoPlayerDoc::OnShowExternalSubtitle, this);
    m.OnUpdate(32856, [this](KivoCmdUI& ui) { OnUpdateShowExternalSubtitle(ui); });
    command(32834, &CKivoPlayerDoc::OnSubtitleFont, this);
    command(3296, &CKivoPlayerDoc::OnSubtitleTop, this);
    command(33040, &CKivoPlayerDoc::OnSubtitleCenter, this);
    command(33049, &CKivoPlayerDoc::OnSubtitleBottom, this);
    // Each value here must be the one the command's handler passes to ApplyVPos. The update
    // handler compares it with the player's alignment, so a mismatch would leave the chosen item
    // unchecked.
    for (auto [id, value] : {std::pair{3296u, 4}, {33040u, 8}, {33049u, 0}})
        m.OnUpdate(id, [this, value = value](KivoCmdUI& ui) { OnUpdateSubtitleVPos(ui, value); });
    command(32838, &CKivoPlayerDoc::OnSubtitleAlignLeft, this);
    command(32839, &CKivoPlayerDoc::OnSubtitleAlignCenter, this);
    command(32840, &CKivoPlayerDoc::OnSubtitleAlignRight, this);
    // The same pairing for the horizontal alignment: 1, 2 and 3 are what the three align handlers
    // pass to ApplyHPos.
    for (auto [id, value] : {std::pair{32838u, 1}, {32839u, 2}, {32840u, 3}})
        m.OnUpdate(id, [this, value = value](KivoCmdUI& ui) { OnUpdateSubtitleHPos(ui, value); });
    command(32847, &CKivoPlayerDoc::OnSubtitleUpwards, this);
    m.OnUpdate(32847, whilePlaying);
    command(32848, &CKivoPlayerDoc::OnSubtitleDownwards, this);
    m.OnUpdate(32848, whilePlaying);
    command(33057, &CKivoPlayerDoc::OnSubtitlePositionDefault, this);
    m.OnEmpty(32849).OnEmpty(32850);
    m.OnEmpty(32832).OnUpdate(32832, [this](KivoCmdUI& ui) { OnUpdateFirstSubtitle(ui); });
    for (uint32_t id : {32863u, 32864u, 32865u, 32866u}) m.OnEmpty(id);

    // Audio.
    command(32858, &CKivoPlayerDoc::OnAudioStream1, this);
    command(32867, &CKivoPlayerDoc::OnAudioStream2, this);
    command(32868, &CKivoPlayerDoc::OnAudioStream3, this);
    command(32869, &CKivoPlayerDoc::OnAudioStream4, this);
    command(32870, &CKivoPlayerDoc::OnAudioStream5, this);
    // Counts the tracks from 0 in the order of the ids below: n++ runs once as each lambda is
    // made, so 32858 gets track 0 and 32870 gets track 4. Reordering the ids would move the checks
    // to the wrong items.
    int n = 0;
    for (uint32_t id : {32858u, 32867u, 32868u, 32869u, 32870u})
        m.OnUpdate(id, [this, track = n++](KivoCmdUI& ui) { OnUpdateAudioStream(ui, track); });
    command(32871, &CKivoPlayerDoc::OnAudioSelectInTurn, this);
    // One handler serves all 64 device items; it receives the id and works out the driver and the
    // item from it.
    m.OnCommandRange(kFirstDeviceId, kLastDeviceId, [this](uint32_t id) { OnAudioDevice(id); });
    m.OnUpdateRange(kFirstDeviceId, kLastDeviceId, [this](KivoCmdUI& ui) { OnUpdateAudioDevice(ui); });
    command(33041, &CKivoPlayerDoc::OnLayoutFrontLeftRight, this);
    command(33042, &CKivoPlayerDoc::OnLayoutFrontCenter, this);
    command(33043, &CKivoPlayerDoc::OnLayoutSubwoofer, this);
    command(33044, &CKivoPlayerDoc::OnLayoutSideLeftRight, this);
    command(33045, &CKivoPlayerDoc::OnLayoutBackLeftRight, this);
    command(33046, &CKivoPlayerDoc::OnLayoutBackCenter, this);
    for (auto [id, bits] : {std::pair{33041u, kFrontLeftRight}, {33042u, kFrontCenter}, {33043u, kSubwoofer},
                            {33044u, kSideLeftRight}, {33045u, kBackLeftRight}, {33046u, kBackCenter}})
        m.OnUpdate(id, [this, bits = bits](KivoCmdUI& ui) { OnUpdateLayout(ui, bits); });
    command(33047, &CKivoPlayerDoc::OnAudioNormalize, this);
    m.OnUpdate(33047, [this](KivoCmdUI& ui) { OnUpdateAudioNormalize(ui); });

    // Picture.
    command(32977, &CKivoPlayerDoc::OnRatioOriginal, this);
    command(32978, &CKivoPlayerDoc::OnRatio4x3, this);
    command(32979, &CKivoPlayerDoc::OnRatio16x9, this);
    command(32980, &CKivoPlayerDoc::OnRatio16x10, this);
    command(32981, &CKivoPlayerDoc::OnRatio185x1, this);
    command(32982, &CKivoPlayerDoc::OnRatio235x1, this);
    // The numbers must be the same literals the OnRatio handlers use, since OnUpdateRatio compares
    // the floats for exact equality.
    struct Ratio {
        uint32_t id;
        float width, height;
    };
    for (const Ratio& r : {Ratio{32977, 0, 0}, Ratio{32978, 4, 3}, Ratio{32979, 16, 9}, Ratio{32980, 16, 10},
                           Ratio{32981, 1.85f, 1}, Ratio{32982, 2.35f, 1}})
        m.OnUpdate(r.id, [this, r](KivoCmdUI& ui) { OnUpdateRatio(ui, r.width, r.height); });
    command(32989, &CKivoPlayerDoc::OnRotationOriginal, this);
    command(32990, &CKivoPlayerDoc::OnRotationCw90, this);
    command(32991, &CKivoPlayerDoc::OnRotation180, this);
    command(32303, &CKivoPlayerDoc::OnRotationCcw90, this);
    // The counter-clockwise quarter turn is held as 270 degrees clockwise, the value
    // OnRotationCcw90 sets.
    for (auto [id, degrees] : {std::pair{32989u, 0}, {32990u, 90}, {32991u, 180}, {32303u, 270}})
        m.OnUpdate(id, [this, degrees = degrees](KivoCmdUI& ui) { OnUpdateRotation(ui, degrees); });
    command(32992, &CKivoPlayerDoc::OnFlipVertical, this);
    m.OnUpdate(32992, [this](KivoCmdUI& ui) { OnUpdateFlipVertical(ui); });
    command(32993, &CKivoPlayerDoc::OnFlipHorizontal, this);
    m.OnUpdate(32993, [this](KivoCmdUI& ui) { OnUpdateFlipHorizontal(ui); });
    command(33058, &CKivoPlayerDoc::OnZoomIn, this);
    m.OnUpdate(33058, whilePlaying);
    command(33059, &CKivoPlayerDoc::OnZoomOut, this);
    m.OnUpdate(33059, whilePlaying);
    command(33060, &CKivoPlayerDoc::OnZoomReset, this);
    m.OnUpdate(33060, whilePlaying);

    // Setting.
    command(32819, &CKivoPlayerDoc::OnSaveLastFolder, this);
    m.OnUpdate(32819, [this](KivoCmdUI& ui) { OnUpdateSaveLastFolder(ui); });
    command(32820, &CKivoPlayerDoc::OnSaveLastFile, this);
    m.OnUpdate(32820, [this](KivoCmdUI& ui) { OnUpdateSaveLastFile(ui); });
    command(32821, &CKivoPlayerDoc::OnSavePlayPosition, this);
    m.OnUpdate(32821, [this](KivoCmdUI& ui) { OnUpdateSavePlayPosition(ui); });
    command(32827, &CKivoPlayerDoc::OnAddOnlyOpenFile, this);
    command(32826, &CKivoPlayerDoc::OnAddAllFilesInFolder, this);
    command(32825, &CKivoPlayerDoc::OnAddSimilarNameFiles, this);
    // The methods are 0 for the opened file alone, 1 for its whole folder and 2 for files with
    // similar names; UpdatePlayList lowers 2 to 1 for audio files.
    for (auto [id, method] : {std::pair{32827u, 0}, {32826u, 1}, {32825u, 2}})
        m.OnUpdate(id, [this, method = method](KivoCmdUI& ui) { OnUpdateListAddMethod(ui, method); });

    // Play sections.
    command(33063, &CKivoPlayerDoc::OnSectionSetStart, this);
    m.OnUpdate(33063, whilePlaying);
    command(33064, &CKivoPlayerDoc::OnSectionRemoveStart, this);
    m.OnUpdate(33064, [this](KivoCmdUI& ui) { OnUpdateSectionRemoveStart(ui); });
    command(33065, &CKivoPlayerDoc::OnSectionSetEnd, this);
    m.OnUpdate(33065, whilePlaying);
    command(33066, &CKivoPlayerDoc::OnSectionRemoveEnd, this);
    m.OnUpdate(33066, [this](KivoCmdUI& ui) { OnUpdateSectionRemoveEnd(ui); });
    command(33070, &CKivoPlayerDoc::OnSectionDisable, this);
    // Disabling and saving a section share one update handler, as both need a player and at least
    // one bound.
    m.OnUpdate(33070, [this](KivoCmdUI& ui) { OnUpdateSectionSave(ui); });
    command(33069, &CKivoPlayerDoc::OnSectionSave, this);
    m.OnUpdate(33069, [this](KivoCmdUI& ui) { OnUpdateSectionSave(ui); });

    // The menus made from the database.
    m.OnUpdate(57601, [this](KivoCmdUI& ui) { OnUpdateFileOpen(ui); });
    m.OnCommandRange(kHistoryPlayFirst, kHistoryPlayLast, [this](uint32_t id) { OnOpenHistoryItem(id); });
    m.OnCommandRange(kHistoryDeleteFirst, kHistoryDeleteLast, [this](uint32_t id) { OnDeleteHistoryItem(id); });
    m.OnCommandRange(kSectionPlayFirst, kSectionPlayLast, [this](uint32_t id) { OnPlaySectionItem(id); });
    m.OnCommandRange(kSectionDeleteFirst, kSectionDeleteLast, [this](uint32_t id) { OnDeleteSectionItem(id); });
}

// Tests for the player object, not for an open file. PlayMovie makes that object and CloseFFPlay
// destroys it, also after a failed open, so the items go grey again then.
void CKivoPlayerDoc::OnUpdateWhilePlaying(KivoCmdUI& ui) {
    ui.Enable(m_pEngine != nullptr);
}

// ---- subtitles ----

void CKivoPlayerDoc::OnSubtitleOpen() {
    // Kept only to recognise the player after the dialog. It may be freed by then, so the check
    // below compares it with the current player before calling anything through it.
    IKivoEngine* engine = m_pEngine.get();
    if (!engine) return;
    // The pointer alone would not tell two players apart, because a new one can be allocated at
    // the address of the freed one; the generation is compared too.
    const uint32_t generation = engine->GetGeneration();
    const std::optional<std::wstring> path = KivoPromptSubtitleFile(m_pFrame);
    // The file plays on under the dialog: a subtitle chosen for it goes to no file opened since.
    if (!path || m_pEngine.get() != engine || engine->GetGeneration() != generation) return;
    engine->LoadSubtitleFile(*path);
}

namespace {
// Sets the size in three places: the document's field, which PlayMovie hands to the next player,
// the registry for the next start, and the current player if there is one.
void ApplySubtitleSize(CKivoPlayerDoc& doc, int size) {
    doc.m_nSubtitleSize = size;
    KivoWrite(kpset::SubtitleSize, size);
    if (IKivoEngine* engine = doc.GetEngine()) engine->SetSubtitleSize(size);
}
}  // namespace

void CKivoPlayerDoc::OnSubtitleSizeUp() {
    // At INT_MAX the addition would overflow a signed int, which is undefined, so the command does
    // nothing there.
    if (m_nSubtitleSize < INT_MAX) ApplySubtitleSize(*this, m_nSubtitleSize + 1);
}

void CKivoPlayerDoc::OnSubtitleSizeDown() {
    // The size stops at 1: from 1 the result is max(0, 1) = 1, and the same value is applied
    // again.
    ApplySubtitleSize(*this, std::max(m_nSubtitleSize - 1, 1));
}

void CKivoPlayerDoc::OnShowEmbeddedSubtitle() {
    // Inverts the state the player reports. It is kept neither in the document nor in the
    // registry, so this choice belongs to the current player.
    if (m_pEngine) m_pEngine->EnableEmbeddedSubtitle(m_pEngine->IsEmbeddedSubtitleShown() ? 0 : 1);
}

void CKivoPlayerDoc::OnUpdateShowEmbeddedSubtitle(KivoCmdUI& ui) {
    ui.SetCheck(m_pEngine && m_pEngine->IsEmbeddedSubtitleShown() ? 1 : 0);
    ui.Enable(m_pEngine != nullptr);
}

void CKivoPlayerDoc::OnShowExternalSubtitle() {
    if (!m_pEngine) return;
    if (!m_pEngine->GetExternalSubtitle()) {
        m_pEngine->EnableExternalSubtitle(1);
    } else if (m_pEngine->HasExternalSubtitle()) {
        m_pEngine->EnableExternalSubtitle(0);
    }
}

void CKivoPlayerDoc::OnUpdateShowExternalSubtitle(KivoCmdUI& ui) {
    ui.SetCheck(m_pEngine && m_pEngine->HasExternalSubtitle() ? 1 : 0);
    ui.Enable(m_pEngine != nullptr);
}

void CKivoPlayerDoc::OnSubtitleFont() {
    // The dialog starts from the current face and size. It returns nothing when cancelled, and
    // then all settings stay as they are.
    const std::optional<KivoFontChoice> choice = KivoPromptFont(m_pFrame, {m_strSubtitleFont, m_nSubtitleSize});
    if (!choice) return;
    std::wstring displayName, fontFile;
    zvFindFontFile(choice->face, displayName, fontFile);
    // Only the last extension is cut: "name.ttf" becomes "name" and "a.b.ttf" becomes "a.b". A
    // name without a dot is kept whole.
    const std::size_t dot = fontFile.rfind(L'.');
    if (dot != std::wstring::npos) fontFile.resize(dot);
    // The clipped texts are used for this run as well, so the document holds the same names the
    // registry will return at the next start.
    m_strSubtitleFont = choice->face.substr(0, kFontTextChars);
    m_strSubtitleFontFile = fontFile.substr(0, kFontTextChars);
    m_nSubtitleSize = choice->pixelHeight;
    KivoWrite(kpset::SubtitleFont, m_strSubtitleFont);
    KivoWrite(kpset::SubtitleFontFile, m_strSubtitleFontFile);
    // Kept with the face: the next start uses the size that goes with it.
    KivoWrite(kpset::SubtitleSize, m_nSubtitleSize);
    // The player is given the font's file name, not the face; PlayMovie passes the same field when
    // it sets up a new player.
    if (m_pEngine) m_pEngine->SetSubtitleFont(m_strSubtitleFontFile, m_nSubtitleSize);
}

namespace {
// Works without a player too: the value is stored and PlayMovie gives it to the next one. The menu
// check, however, reads the alignment back from the player.
void ApplyVPos(CKivoPlayerDoc& doc, int value) {
    doc.m_nSubtitleVPos = value;
    KivoWrite(kpset::SubtitleVPos, value);
    if (IKivoEngine* engine = doc.GetEngine()) engine->SetSubtitleVAlign(value);
}
void ApplyHPos(CKivoPlayerDoc& doc, int value) {
    doc.m_nSubtitleHPos = value;
    KivoWrite(kpset::SubtitleHPos, value);
    if (IKivoEngine* engine = doc.GetEngine()) engine->SetSubtitleHAlign(value);
}
}  // namespace

void CKivoPlayerDoc::OnSubtitleTop() {
    ApplyVPos(*this, 4);
}
void CKivoPlayerDoc::OnSubtitleCenter() {
    ApplyVPos(*this, 8);
}
void CKivoPlayerDoc::OnSubtitleBottom() {
    ApplyVPos(*this, 0);
}

void CKivoPlayerDoc::OnUpdateSubtitleVPos(KivoCmdUI& ui, int value) {
    // Without a player the item is both disabled and unchecked, even though the document still
    // holds a stored alignment.
    ui.Enable(m_pEngine != nullptr);
    ui.SetCheck(m_pEngine && m_pEngine->GetSubtitleVAlign() == value ? 1 : 0);
}

void CKivoPlayerDoc::OnSubtitleAlignLeft() {
    ApplyHPos(*this, 1);
}
void CKivoPlayerDoc::OnSubtitleAlignCenter() {
    ApplyHPos(*this, 2);
}
void CKivoPlayerDoc::OnSubtitleAlignRight() {
    ApplyHPos(*this, 3);
}

void CKivoPlayerDoc::OnUpdateSubtitleHPos(KivoCmdUI& ui, int value) {
    ui.Enable(m_pEngine != nullptr);
    ui.SetCheck(m_pEngine && m_pEngine->GetSubtitleHAlign() == value ? 1 : 0);
}

namespace {
// Upwards moves subtitles at the top towards the top edge and the others up from the bottom.
void MoveSubtitleMargin(CKivoPlayerDoc& doc, bool upwards) {
    IKivoEngine* engine = doc.GetEngine();
    if (!engine) return;
    // The centre alignment, 8, counts as not top and so moves like subtitles at the bottom.
    const bool top = engine->GetSubtitleVAlign() == kTopAlign;
    // The margin shrinks when the text moves towards its own edge: up for top subtitles, down for
    // the others. From a margin of 20, one step upwards gives 10 at the top and 30 at the bottom.
    const int step = upwards == top ? -kMarginStep : kMarginStep;
    // A step that would pass a limit stops on it, so 5 - 10 gives 0. The text shown on screen is
    // this limited value.
    const int margin = std::clamp(engine->GetSubtitleMarginV() + step, 0, kMarginMax);
    engine->SetSubtitleMarginV(margin);
    doc.ShowOsdText(plat::Format(L"%d", margin));
}
}  // namespace

void CKivoPlayerDoc::OnSubtitleUpwards() {
    MoveSubtitleMargin(*this, true);
}

void CKivoPlayerDoc::OnSubtitleDownwards() {
    MoveSubtitleMargin(*this, false);
}

void CKivoPlayerDoc::OnSubtitlePositionDefault() {
    if (m_pEngine) m_pEngine->SetSubtitleMarginV(0);
}

void CKivoPlayerDoc::OnUpdateFirstSubtitle(KivoCmdUI& ui) {
    // The id has only an empty command entry, so its item is kept disabled whether or not a file
    // plays.
    ui.Enable(false);
}

// ---- audio ----

void CKivoPlayerDoc::SelectAudioStream(int n) {
    // A file without audio has no track to select.
    const int count = m_pEngine ? m_pEngine->GetAudioTrackCount() : 0;
    // This also covers the case without a player, whose count is set to 0 above, so the next line
    // can use m_pEngine without its own check.
    if (count <= 0) return;
    // A track number past the last one selects the last: in a file with two tracks, the fifth item
    // (n = 4) selects track 1.
    m_pEngine->SelectAudioTrack(std::min(n, count - 1));
}

void CKivoPlayerDoc::OnAudioStream1() {
    SelectAudioStream(0);
}
void CKivoPlayerDoc::OnAudioStream2() {
    SelectAudioStream(1);
}
void CKivoPlayerDoc::OnAudioStream3() {
    SelectAudioStream(2);
}
void CKivoPlayerDoc::OnAudioStream4() {
    SelectAudioStream(3);
}
void CKivoPlayerDoc::OnAudioStream5() {
    SelectAudioStream(4);
}

void CKivoPlayerDoc::OnUpdateAudioStream(KivoCmdUI& ui, int n) {
    ui.SetCheck(m_pEngine && m_pEngine->GetAudioTrack() == n ? 1 : 0);
}

void CKivoPlayerDoc::OnAudioSelectInTurn() {
    const int count = m_pEngine ? m_pEngine->GetAudioTrackCount() : 0;
    if (count <= 0) return;
    // Wraps round after the last track: with three tracks the order is 0, 1, 2 and 0 again. A
    // current track of -1 leads to track 0.
    int next = m_pEngine->GetAudioTrack() + 1;
    if (next >= count) next = 0;
    // The upper bound already holds after the wrap; the clamp adds the lower one, in case the
    // player reports a track below -1.
    m_pEngine->SelectAudioTrack(std::clamp(next, 0, count - 1));
}

namespace {
// The device name of an item's text "<driver label> : <name>"; empty when the text is not one.
std::wstring DeviceNameOfItem(const std::wstring& text, int driver) {
    // The comparison needs the driver's own label at the start, so a text of the other driver
    // gives an empty name. A text shorter than the prefix simply differs, since compare limits the
    // length itself. A text that is only the prefix also gives an empty name.
    const std::wstring prefix = std::wstring(KivoAudioDriverLabel(driver)) + L" : ";
    if (text.compare(0, prefix.size(), prefix) != 0) return {};
    return text.substr(prefix.size());
}
}  // namespace

void CKivoPlayerDoc::OnAudioDevice(uint32_t id) {
    // The frame holds both the menu texts and the chosen device, so nothing can be selected
    // without it.
    if (id < kFirstDeviceId || id > kLastDeviceId || !m_pFrame) return;
    const int k = static_cast<int>(id - kFirstDeviceId);
    // The upper part of the offset is the driver and the low five bits the item. For id 32910 the
    // offset is 36, which gives driver 1 and item 4.
    const int driver = k >> 5;
    // The device the item was made for, even when devices came or went since the menu was built.
    const std::wstring name = DeviceNameOfItem(m_pFrame->GetDeviceMenuText(driver, k & 31), driver);
    // An empty slot, or a text that does not fit the driver, must leave the current device alone,
    // so this comes before the first change.
    if (name.empty()) return;
    m_pFrame->SetAudioDriver(driver);
    m_pFrame->SetAudioDeviceName(name);
    KivoWrite(kpset::AudioDevice, name);
    // Driver 0 is stored as ALSA and driver 1 as PulseAudio; the registry gets these constants and
    // not the menu's driver number.
    KivoWrite(kpset::AudioDriver, driver ? kpset::kAudioDriverPulseAudio : kpset::kAudioDriverAlsa);
    // 32873 is one less than the first device id, so the log counts the items from 1.
    zvLogDebug(L"Select: %d - %s", static_cast<int>(id) - 32873, name);
    const int channels = KivoGetAudioDeviceChannels(plat::WideToUtf8(name));
    // OnUpdateLayout reads this count to decide which channel items are available for the device.
    m_pFrame->SetDeviceChannels(channels);
    KivoSetDefaultChannelLayout(channels);
    // Without a player the choice still takes effect, because PlayMovie reads the driver and the
    // device name from the frame for the next file.
    if (m_pEngine) {
        // The engine keeps 131 bytes of a name; the setting keeps it whole.
        m_pEngine->SetAudioOutput(driver, KivoEngineDeviceName(name));
        m_pEngine->RequestAudioFilterRebuild();
    }
}

bool CKivoPlayerDoc::IsAudioDeviceSelected(uint32_t id) {
    if (id < kFirstDeviceId || id > kLastDeviceId || !m_pFrame) return false;
    const int k = static_cast<int>(id - kFirstDeviceId);
    const std::wstring& item = m_pFrame->GetDeviceMenuText(k >> 5, k & 31);
    // Builds the text in the same form as the menu items and compares it whole, so a device of the
    // same name under the other driver is not taken as selected. Any driver value other than 0
    // gets the label of driver 1.
    const std::wstring current = plat::Format(L"%s : %s", KivoAudioDriverLabel(m_pFrame->GetAudioDriver() ? 1 : 0),
                                              m_pFrame->GetAudioDeviceName());
    zvLogDebug(L"Device: %s", current);
    return !item.empty() && item == current;
}

void CKivoPlayerDoc::OnUpdateAudioDevice(KivoCmdUI& ui) {
    const uint32_t id = ui.GetId();
    zvLogDebug(L"Update-> %d", static_cast<int>(id) - 32873);
    const bool selected = IsAudioDeviceSelected(id);
    // Has no range check of its own: RegisterCommands binds this handler only to the device ids.
    // For a smaller id the unsigned subtraction would wrap round.
    const int k = static_cast<int>(id - kFirstDeviceId);
    const std::wstring item = m_pFrame ? m_pFrame->GetDeviceMenuText(k >> 5, k & 31) : std::wstring();
    if (selected) {
        zvLogDebug(L"Check-> %s", item);
    } else {
        zvLogDebug(L"-------- UnCheck-> %s", item);
    }
    ui.SetCheck(selected ? 1 : 0);
}

void CKivoPlayerDoc::ToggleChannelBits(uint32_t bits) {
    uint32_t mask = KivoGetChannelLayoutMask();
    // One set bit is enough to count as on, so a pair of which only one channel is set is cleared
    // as a whole.
    if (mask & bits) {
        mask &= ~bits;
    } else {
        // Turning a channel on also marks the mask as the user's. From 0x80000003, adding the
        // front centre (0x4) gives 0x80000007, and 7 is stored; toggling it again stores 3.
        mask |= bits | kUserChannelMask;
    }
    // Comes before the rebuild request, since the audio filter reads this process-wide mask when
    // it is built.
    KivoSetChannelLayoutMask(mask);
    KivoWrite(kpset::ChannelLayout, static_cast<int>(mask & ~kUserChannelMask));
    if (m_pEngine) m_pEngine->RequestAudioFilterRebuild();
}

void CKivoPlayerDoc::OnLayoutFrontLeftRight() {
    ToggleChannelBits(kFrontLeftRight);
}
void CKivoPlayerDoc::OnLayoutFrontCenter() {
    ToggleChannelBits(kFrontCenter);
}
void CKivoPlayerDoc::OnLayoutSubwoofer() {
    ToggleChannelBits(kSubwoofer);
}
void CKivoPlayerDoc::OnLayoutSideLeftRight() {
    ToggleChannelBits(kSideLeftRight);
}
void CKivoPlayerDoc::OnLayoutBackLeftRight() {
    ToggleChannelBits(kBackLeftRight);
}
void CKivoPlayerDoc::OnLayoutBackCenter() {
    ToggleChannelBits(kBackCenter);
}

void CKivoPlayerDoc::OnUpdateLayout(KivoCmdUI& ui, uint32_t bits) {
    const uint32_t mask = KivoGetChannelLayoutMask();
    ui.SetCheck(mask & bits ? 1 : 0);
    const int channels = m_pFrame ? m_pFrame->GetDeviceChannels() : 0;
    // While the device's channels are unknown every item stays as it is (enabled).
    if (channels <= 0) return;
    // The number of chosen channels less the device's; bit 31 is removed first because it would
    // count as a channel. With 0x3F chosen on a two-channel device this is 6 - 2 = 4, with 0x3 it
    // is 0.
    const int d = std::popcount(mask & ~kUserChannelMask) - channels;
    // The front pair is only ever disabled here, from a difference of 2 upwards; below that its
    // state is left as it was.
    if (bits == kFrontLeftRight) {
        if (d >= 2) ui.Enable(false);
    } else if (bits == kFrontCenter || bits == kSubwoofer || bits == kBackCenter) {
        // The single channels are disabled at 0 or less and enabled from 2. At exactly 1, such as
        // 0x7 on a two-channel device, neither line applies and the state stays.
        if (d <= 0) ui.Enable(false);
        if (d >= 2) ui.Enable(true);
    } else {
        // The side and back pairs are set either way: enabled from a difference of 2, otherwise
        // disabled.
        ui.Enable(d >= 2);
    }
}

void CKivoPlayerDoc::OnAudioNormalize() {
    const int on = KivoGetAudioNormalize() ? 0 : 1;
    // Set before the rebuild is requested, so that the new filter reads the new value. The setting
    // is process-wide and has no copy in the document.
    KivoSetAudioNormalize(on);
    if (m_pEngine) m_pEngine->RequestAudioFilterRebuild();
    KivoWrite(kpset::Normalize, on);
}

void CKivoPlayerDoc::OnUpdateAudioNormalize(KivoCmdUI& ui) {
    ui.SetCheck(KivoGetAudioNormalize() ? 1 : 0);
}

// ---- picture ----

void CKivoPlayerDoc::SetAspectRatio(float width, float height) {
    // Kept for this run only: PlayMovie passes both numbers to each new player, but they are not
    // written to the registry. 0 and 0 stand for the original ratio.
    m_fAspectWidth = width;
    m_fAspectHeight = height;
    if (m_pEngine) m_pEngine->SetAspectOverride(width, height);
}

void CKivoPlayerDoc::OnRatioOriginal() {
    SetAspectRatio(0, 0);
}
void CKivoPlayerDoc::OnRatio4x3() {
    SetAspectRatio(4, 3);
}
void CKivoPlayerDoc::OnRatio16x9() {
    SetAspectRatio(16, 9);
}
void CKivoPlayerDoc::OnRatio16x10() {
    SetAspectRatio(16, 10);
}
void CKivoPlayerDoc::OnRatio185x1() {
    SetAspectRatio(1.85f, 1);
}
void CKivoPlayerDoc::OnRatio235x1() {
    SetAspectRatio(2.35f, 1);
}

void CKivoPlayerDoc::OnUpdateRatio(KivoCmdUI& ui, float width, float height) {
    // Exact float comparison works here because both sides come from the same literals, 1.85f and
    // 2.35f included.
    ui.SetCheck(m_fAspectWidth == width && m_fAspectHeight == height ? 1 : 0);
}

void CKivoPlayerDoc::SetRotation(int degrees) {
    m_nRotation = degrees;
    if (m_pEngine) m_pEngine->SetRotation(degrees);
}

void CKivoPlayerDoc::OnRotationOriginal() {
    SetRotation(0);
}
void CKivoPlayerDoc::OnRotationCw90() {
    SetRotation(90);
}
void CKivoPlayerDoc::OnRotation180() {
    SetRotation(180);
}
void CKivoPlayerDoc::OnRotationCcw90() {
    SetRotation(270);
}

void CKivoPlayerDoc::OnUpdateRotation(KivoCmdUI& ui, int degrees) {
    // The player's own rotation decides while there is one; the document's value is used only
    // without a player.
    const int rotation = m_pEngine ? m_pEngine->GetRotation() : m_nRotation;
    ui.SetCheck(rotation == degrees ? 1 : 0);
}

void CKivoPlayerDoc::OnFlipVertical() {
    // Flips are read from and written to the player alone, so without one the command does nothing
    // and the item shows no check.
    if (m_pEngine) m_pEngine->SetVFlip(m_pEngine->GetVFlip() ? 0 : 1);
}

void CKivoPlayerDoc::OnFlipHorizontal() {
    if (m_pEngine) m_pEngine->SetHFlip(m_pEngine->GetHFlip() ? 0 : 1);
}

void CKivoPlayerDoc::OnUpdateFlipVertical(KivoCmdUI& ui) {
    ui.SetCheck(m_pEngine && m_pEngine->GetVFlip() ? 1 : 0);
}

void CKivoPlayerDoc::OnUpdateFlipHorizontal(KivoCmdUI& ui) {
    ui.SetCheck(m_pEngine && m_pEngine->GetHFlip() ? 1 : 0);
}

void CKivoPlayerDoc::OnZoomIn() {
    // Passes on the plain sum, 100 to 102 for example; no limit is applied here or in OnZoomOut.
    if (m_pEngine) m_pEngine->SetZoom(m_pEngine->GetZoom() + kZoomStep);
}

void CKivoPlayerDoc::OnZoomOut() {
    if (m_pEngine) m_pEngine->SetZoom(m_pEngine->GetZoom() - kZoomStep);
}

void CKivoPlayerDoc::OnZoomReset() {
    if (m_pEngine) m_pEngine->SetZoom(100);
}

// ---- Setting ----

void CKivoPlayerDoc::OnSaveLastFolder() {
    // The flag has to change before SaveLastFolder runs, because that method reads it: when on, it
    // stores the folder of the current path, when off, it overwrites the stored one with a fixed
    // value.
    m_bSaveLastFolder = !m_bSaveLastFolder;
    KivoWrite(kpset::SaveLastFolder, m_bSaveLastFolder);
    SaveLastFolder();
}

void CKivoPlayerDoc::OnUpdateSaveLastFolder(KivoCmdUI& ui) {
    ui.SetCheck(m_bSaveLastFolder ? 1 : 0);
}

void CKivoPlayerDoc::OnSaveLastFile() {
    // As with the folder, the flag changes first: SaveLastFile then either stores the current path
    // or deletes the registry value.
    m_bSaveLastFile = !m_bSaveLastFile;
    KivoWrite(kpset::SaveLastFile, m_bSaveLastFile);
    SaveLastFile();
}

void CKivoPlayerDoc::OnUpdateSaveLastFile(KivoCmdUI& ui) {
    ui.SetCheck(m_bSaveLastFile ? 1 : 0);
}

void CKivoPlayerDoc::OnSavePlayPosition() {
    m_bSavePlayPosition = !m_bSavePlayPosition;
    KivoWrite(kpset::SavePlayPosition, m_bSavePlayPosition);
    // Switching off also deletes the registry subtree of positions. While the option is off,
    // SavePlayPosition returns at once and PlayMovie does not look up an earlier position.
    if (!m_bSavePlayPosition) {
        zvRegDeleteSubtree(kpset::kAppName, kpset::kKeyPlayPosition, nullptr);
        ShowOsdString(kForgetPosition);
    } else {
        ShowOsdString(kRememberPosition);
    }
}

void CKivoPlayerDoc::OnUpdateSavePlayPosition(KivoCmdUI& ui) {
    ui.SetCheck(m_bSavePlayPosition ? 1 : 0);
}

namespace {
// Only stores the choice. The current play list stays as it is; UpdatePlayList uses the method
// when the next file is opened.
void ApplyListAddMethod(CKivoPlayerDoc& doc, int method) {
    doc.m_nListAddMethod = method;
    KivoWrite(kpset::ListAddMethod, method);
}
}  // namespace

void CKivoPlayerDoc::OnAddOnlyOpenFile() {
    ApplyListAddMethod(*this, 0);
}
void CKivoPlayerDoc::OnAddAllFilesInFolder() {
    ApplyListAddMethod(*this, 1);
}
void CKivoPlayerDoc::OnAddSimilarNameFiles() {
    ApplyListAddMethod(*this, 2);
}

void CKivoPlayerDoc::OnUpdateListAddMethod(KivoCmdUI& ui, int method) {
    ui.SetCheck(m_nListAddMethod == method ? 1 : 0);
}

// ---- play sections ----

void CKivoPlayerDoc::OnSectionSetStart() {
    if (!m_pEngine) return;
    // With a start alone nothing loops yet: CheckSectionEnd returns while the end is -1, so repeat
    // matters once an end is set.
    m_bSectionRepeat = 1;
    m_nSectionStart = m_pEngine->GetPosition();
    // A start at or after the end would loop on itself: the end goes.
    if (m_nSectionEnd >= 0 && m_nSectionStart >= m_nSectionEnd) m_nSectionEnd = -1;
    ShowOsdString(kStartSet);
}

void CKivoPlayerDoc::OnSectionRemoveStart() {
    m_nSectionStart = -1;
    // Repeat goes only with the last bound. If an end remains, the section still runs, now from 0,
    // because a start of -1 is raised to 0 at the seek.
    if (m_nSectionEnd < 0) m_bSectionRepeat = 0;
    ShowOsdString(kStartRemoved);
}

void CKivoPlayerDoc::OnSectionSetEnd() {
    if (!m_pEngine) return;
    m_nSectionEnd = m_pEngine->GetPosition();
    // An end at or before the start would loop on itself: the start goes, the range begins at 0.
    if (m_nSectionStart >= 0 && m_nSectionEnd <= m_nSectionStart) m_nSectionStart = -1;
    // Jumps back so that the section plays from its start at once. The position is still at the
    // new end until the seek is done, which is why CheckSectionEnd waits for pending seeks.
    m_pEngine->SeekTo(std::max<int64_t>(m_nSectionStart, 0));
    ShowOsdString(kEndSet);
}

void CKivoPlayerDoc::OnSectionRemoveEnd() {
    m_nSectionEnd = -1;
    // Mirrors OnSectionRemoveStart: repeat is cleared once neither bound is left, while a
    // remaining start waits for a new end.
    if (m_nSectionStart < 0) m_bSectionRepeat = 0;
    ShowOsdString(kEndRemoved);
}

void CKivoPlayerDoc::OnSectionDisable() {
    // Does not seek: the file plays on from where it is, and with no end set CheckSectionEnd no
    // longer acts.
    m_nSectionStart = -1;
    m_nSectionEnd = -1;
    m_bSectionRepeat = 0;
    ShowOsdString(kSectionOff);
}

void CKivoPlayerDoc::OnSectionSave() {
    if (!m_pEngine) return;
    // All of it is taken before the name is asked: the file plays on under the dialog, and may end.
    const std::wstring path = m_strMediaPath;
    // A missing bound becomes the file's own: 0 for the start, the duration for the end. A section
    // with only a start at 30 s in a 90 s file is stored as 30000000 to 90000000.
    const int64_t start = m_nSectionStart >= 0 ? m_nSectionStart : 0;
    const int64_t end = m_nSectionEnd >= 0 ? m_nSectionEnd : m_pEngine->GetDuration();
    // Also catches a file whose duration is reported as 0 when no end is set, since any start is
    // then at or after the end.
    if (start >= end) {
        zvLogError(L"CKivoPlayerDoc::OnSectionSave - the section %I64d~%I64d of (%s) is empty: not saved", start, end,
                   path);
        return;
    }
    std::wstring folder, fileName;
    CKivoHistoryStore::SplitPath(path, folder, fileName);
    // The bounds are in microseconds and are shown as whole seconds: 65.4 s and 130 s give "name -
    // (65~130)". This is only the suggestion in the prompt; the stored bounds keep their full
    // precision.
    const std::wstring proposed = plat::Format(L"%s - (%d~%d)", fileName, static_cast<int>(m_nSectionStart / 1000000),
                                               static_cast<int>(m_nSectionEnd / 1000000));
    const std::optional<std::wstring> name = KivoPromptText(m_pFrame, KivoLoadString(kSectionPrompt), proposed);
    if (!name) return;
    // A missing history store is treated like a failed insert, so the user sees the message in
    // both cases. The values go in as name, file name, folder, start and end, the order the
    // statement has to expect.
    if (!m_pHistory || !m_pHistory->ExecuteChange(kphist::kInsertSection, {*name, fileName, folder, start, end})) {
        zvLogError(L"CKivoPlayerDoc::OnSectionSave - the section %I64d~%I64d of (%s) was not stored", start, end, path);
        ShowOsdString(kCannotSave);
    }
}

void CKivoPlayerDoc::OnUpdateSectionRemoveStart(KivoCmdUI& ui) {
    ui.Enable(m_pEngine && m_nSectionStart >= 0);
}

void CKivoPlayerDoc::OnUpdateSectionRemoveEnd(KivoCmdUI& ui) {
    ui.Enable(m_pEngine && m_nSectionEnd >= 0);
}

void CKivoPlayerDoc::OnUpdateSectionSave(KivoCmdUI& ui) {
    // One bound is enough, because OnSectionSave fills in the other one.
    ui.Enable(m_pEngine && (m_nSectionStart >= 0 || m_nSectionEnd >= 0));
}

void CKivoPlayerDoc::CheckSectionEnd() {
    IKivoEngine* engine = m_pEngine.get();
    // A pending seek still reports the old position: it must not end the section.
    if (!engine || m_nSectionEnd < 0 || engine->IsSeekPending()) return;
    // The position is sampled, so it may already be a little past the end; testing for equality
    // could miss the end altogether.
    if (engine->GetPosition() < m_nSectionEnd) return;
    if (m_bSectionRepeat) {
        engine->SeekTo(std::max<int64_t>(m_nSectionStart, 0));
        return;
    }
    // Cleared before the message is posted: the position stays past the end until the message is
    // handled, and the next timer call would otherwise post it again.
    m_nSectionStart = -1;
    m_nSectionEnd = -1;
    m_bSectionRepeat = 0;
    // Ends the file as its natural end does; the message names this open, so a late one is ignored.
    if (m_pView) m_pView->PostMessage(ZVFFMPEG_END_OF_VIDEO, 0, static_cast<intptr_t>(engine->GetGeneration()));
}

void CKivoPlayerDoc::ShowOsdText(const std::wstring& text) {
    if (m_pView) m_pView->SetOsdLine(0, text.c_str());
}

void CKivoPlayerDoc::ShowOsdString(unsigned stringId) {
    if (m_pView) m_pView->ShowOsdMessage(stringId);
}
