// The document's commands (subtitles, audio, picture, Setting) with the stand-in player: what
// each does to the player, the document and the registry, with and without a file playing, and
// how its menu item is enabled and checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KivoEngine.h"
#include "app/KivoMessages.h"
#include "app/MainFrmMenus.h"
#include "dochist_support.h"
#include "platform/text.h"

using apptest::DocHost;
using dochist::ItemState;
using dochist::Exec;
using dochist::SettingText;
using dochist::StateOf;

namespace {

constexpr ItemState kOff{false, false}, kOn{true, false}, kOnChecked{true, true};

std::wstring Open(DocHost& h, const std::string& name = "clip.mkv") {
    const std::wstring path = h.File(name);
    EXPECT_TRUE(h.doc->OnOpenDocumentW(path));
    EXPECT_NE(h.doc->GetEngine(), nullptr);
    return path;
}

TEST(DocCommands, EnableStateWithAndWithoutAFile) {
    struct Row {
        uint32_t id;
        bool withoutFile, withFile;
    } rows[] = {
        // Standard: only while a file plays.
        {32775, false, true}, {32835, false, true}, {32836, false, true}, {32847, false, true},
        {32848, false, true}, {33058, false, true}, {33059, false, true}, {33060, false, true},
        {33063, false, true}, {33065, false, true}, {32855, false, true}, {32856, false, true},
        {3296, false, true}, {33040, false, true}, {33049, false, true}, {32838, false, true},
        {32839, false, true}, {32840, false, true},
        // Always there.
        {32834, true, true}, {33057, true, true}, {32849, true, true}, {32850, true, true},
        {32863, true, true}, {32977, true, true}, {32982, true, true}, {32989, true, true},
        {32303, true, true}, {32992, true, true}, {32993, true, true}, {32819, true, true},
        {32820, true, true}, {32821, true, true}, {32825, true, true}, {32826, true, true},
        {32827, true, true}, {33047, true, true}, {32858, true, true}, {32870, true, true},
        {32871, true, true}, {32874, true, true}, {32937, true, true},
        // Never.
        {32832, false, false},
        // The section items need a start or an end besides a file.
        {33064, false, false}, {33066, false, false}, {33069, false, false}, {33070, false, false},
        // One past the device range is nobody's.
        {32938, false, false},
    };
    DocHost h;
    for (const Row& r : rows) EXPECT_EQ(StateOf(h, r.id).enabled, r.withoutFile) << r.id;
    Open(h);
    for (const Row& r : rows) EXPECT_EQ(StateOf(h, r.id).enabled, r.withFile) << r.id;
}

TEST(DocCommands, SubtitleSizeMarginAndPosition) {
    DocHost h({}, {{"SubtitleSize", "2"}});
    // Without a file the size is still the document's and the registry's.
    h.doc->OnSubtitleSizeDown();
    h.doc->OnSubtitleSizeDown();
    EXPECT_EQ(h.doc->m_nSubtitleSize, 1);
    EXPECT_EQ(SettingText(L"SubtitleSize", L"Control"), L"1");
    h.doc->OnSubtitleUpwards();  // no file: nothing, no line
    EXPECT_EQ(h.view->GetOsdLine(0), L"");

    Open(h);
    EXPECT_EQ(h.fake->setup.subtitle_font_size, 1);
    ASSERT_TRUE(Exec(h, 32835));
    EXPECT_EQ(h.doc->m_nSubtitleSize, 2);
    EXPECT_EQ(h.fake->subtitleSize, 2);
    EXPECT_EQ(SettingText(L"SubtitleSize", L"Control"), L"2");

    // At the bottom Upwards raises the text; the margin stops at 300.
    for (int i = 0; i < 31; ++i) ASSERT_TRUE(Exec(h, 32847));
    EXPECT_EQ(h.fake->marginV, 300);
    EXPECT_EQ(h.view->GetOsdLine(0), L"300");
    ASSERT_TRUE(Exec(h, 32848));
    EXPECT_EQ(h.fake->marginV, 290);
    // At the top Upwards moves towards the top edge; the margin stops at 0.
    ASSERT_TRUE(Exec(h, 3296));
    EXPECT_EQ(h.fake->valign, 4);
    EXPECT_EQ(h.doc->m_nSubtitleVPos, 4);
    EXPECT_EQ(SettingText(L"SubtitleVPos", L"Control"), L"4");
    ASSERT_TRUE(Exec(h, 32847));
    EXPECT_EQ(h.fake->marginV, 280);
    ASSERT_TRUE(Exec(h, 32848));
    EXPECT_EQ(h.fake->marginV, 290);
    ASSERT_TRUE(Exec(h, 33057));
    EXPECT_EQ(h.fake->marginV, 0);
    ASSERT_TRUE(Exec(h, 32847));
    EXPECT_EQ(h.fake->marginV, 0);
    EXPECT_EQ(h.view->GetOsdLine(0), L"0");

    EXPECT_EQ(StateOf(h, 3296), kOnChecked);
    EXPECT_EQ(StateOf(h, 33049), kOn);
    ASSERT_TRUE(Exec(h, 33040));
    EXPECT_EQ(h.fake->valign, 8);
    EXPECT_EQ(StateOf(h, 33040), kOnChecked);
    ASSERT_TRUE(Exec(h, 32840));
    EXPECT_EQ(h.fake->halign, 3);
    EXPECT_EQ(SettingText(L"SubtitleHPos", L"Control"), L"3");
    EXPECT_EQ(StateOf(h, 32840), kOnChecked);
    EXPECT_EQ(StateOf(h, 32839), kOn);

    // The next player takes the stored positions.
    h.doc->CloseFFPlay();
    EXPECT_EQ(StateOf(h, 32840), kOff);
    Open(h);
    EXPECT_EQ(h.fake->setup.subtitle_valign, 8);
    EXPECT_EQ(h.fake->setup.subtitle_halign, 3);
}

TEST(DocCommands, NewPlayerKeepsItsOwnCentreUntilAnAlignmentIsChosen) {
    DocHost h;  // SubtitleHPos 0: never chosen
    Open(h);
    EXPECT_EQ(h.fake->setup.subtitle_halign, 0);
    EXPECT_EQ(h.fake->halign, 2);
    EXPECT_EQ(StateOf(h, 32839), kOnChecked);
}

TEST(DocCommands, EmbeddedAndExternalSubtitleSwitches) {
    DocHost h;
    Open(h);
    h.fake->subtitleStream = true;
    EXPECT_EQ(StateOf(h, 32855), kOnChecked);
    ASSERT_TRUE(Exec(h, 32855));
    EXPECT_EQ(h.fake->subtitleDisable, 1);
    EXPECT_EQ(StateOf(h, 32855), kOn);
    ASSERT_TRUE(Exec(h, 32855));
    EXPECT_EQ(h.fake->subtitleDisable, 0);

    // Off -> on; on without a subtitle file stays on; on with one -> off.
    EXPECT_EQ(StateOf(h, 32856), kOn);
    ASSERT_TRUE(Exec(h, 32856));
    EXPECT_EQ(h.fake->externalSubtitle, 1);
    EXPECT_EQ(StateOf(h, 32856), kOn);
    ASSERT_TRUE(Exec(h, 32856));
    EXPECT_EQ(h.fake->externalSubtitle, 1);
    h.fake->subtitleFile = true;
    EXPECT_EQ(StateOf(h, 32856), kOnChecked);
    ASSERT_TRUE(Exec(h, 32856));
    EXPECT_EQ(h.fake->externalSubtitle, 0);
}

TEST(DocCommands, SubtitleOpenDialog) {
    DocHost h;
    std::vector<KivoFileDialogRequest> asked;
    std::optional<std::wstring> answer;
    std::function<void()> whileShown;
    KivoSetFileDialogSeam([&](const KivoFileDialogRequest& r, wxWindow*) {
        asked.push_back(r);
        if (whileShown) whileShown();
        return answer;
    });
    h.doc->OnSubtitleOpen();  // no file: no dialog
    EXPECT_TRUE(asked.empty());

    Open(h);
    const std::wstring srt = h.File("clip.srt");
    answer = srt;
    ASSERT_TRUE(Exec(h, 32775));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, L"Open");
    // Any case of the three extensions: ".ASS" and ".Srt" files are offered too.
    EXPECT_EQ(asked[0].wildcard,
              L"Subtitle File (*.ass;*.smi;*.srt)|*.[aA][sS][sS];*.[sS][mM][iI];*.[sS][rR][tT]|All Files (*.*)|*");
    EXPECT_EQ(h.fake->subtitles, (std::vector<std::wstring>{srt}));

    answer.reset();  // Cancel
    ASSERT_TRUE(Exec(h, 32775));
    EXPECT_EQ(h.fake->subtitles.size(), 1u);

    // The file ends under the dialog and the next one opens: the choice was for the old file.
    answer = srt;
    whileShown = [&] { h.doc->OnOpenDocumentW(h.File("next.mkv")); };
    ASSERT_TRUE(Exec(h, 32775));
    EXPECT_EQ(h.fake->subtitles.size(), 1u);
    KivoSetFileDialogSeam(nullptr);
}

TEST(DocCommands, FontDialogStoresFaceFileAndSize) {
    DocHost h({{"SubtitleFont", "DejaVu Serif"}}, {{"SubtitleSize", "33"}});
    std::vector<KivoFontChoice> starts;
    KivoFontChoice answer{L"DejaVu Sans", 40};
    KivoSetFontPromptSeam([&](const KivoFontChoice& start) {
        starts.push_back(start);
        return std::optional<KivoFontChoice>(answer);
    });
    ASSERT_TRUE(Exec(h, 32834));  // without a file too
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].face, L"DejaVu Serif");
    EXPECT_EQ(starts[0].pixelHeight, 33);
    EXPECT_EQ(h.doc->m_strSubtitleFont, L"DejaVu Sans");
    // The file's name without its extension (the first installed family of that name).
    EXPECT_EQ(h.doc->m_strSubtitleFontFile.rfind(L"DejaVuSans", 0), 0u) << h.doc->m_strSubtitleFontFile;
    EXPECT_EQ(h.doc->m_strSubtitleFontFile.find(L'.'), std::wstring::npos);
    EXPECT_EQ(h.doc->m_nSubtitleSize, 40);
    EXPECT_EQ(SettingText(L"SubtitleFont"), L"DejaVu Sans");
    EXPECT_EQ(SettingText(L"SubtitleFontFile"), h.doc->m_strSubtitleFontFile);
    EXPECT_EQ(SettingText(L"SubtitleSize", L"Control"), L"40");

    Open(h);
    EXPECT_EQ(h.fake->setup.subtitle_font, h.doc->m_strSubtitleFontFile);
    // A face that is not installed (fontconfig would answer with another family): no font file.
    answer = {L"No Such Face Qzx", 0};
    ASSERT_TRUE(Exec(h, 32834));
    EXPECT_EQ(h.doc->m_strSubtitleFont, L"No Such Face Qzx");
    EXPECT_EQ(h.doc->m_strSubtitleFontFile, L"");
    EXPECT_EQ(h.doc->m_nSubtitleSize, 1);  // the size floor
    EXPECT_EQ(h.fake->fontCalls, 1);
    EXPECT_EQ(h.fake->subtitleFont, L"");
    EXPECT_EQ(h.fake->subtitleSize, 1);
    KivoSetFontPromptSeam(nullptr);

    // The toolkit dialog's point sizes and the stored pixel heights convert both ways.
    EXPECT_DOUBLE_EQ(KivoPixelsToPoints(30, 96), 22.5);
    EXPECT_EQ(KivoPointsToPixels(22.5, 96), 30);
    EXPECT_EQ(KivoPointsToPixels(KivoPixelsToPoints(41, 120), 120), 41);
    EXPECT_EQ(KivoPointsToPixels(0.1, 96), 1);
}

TEST(DocCommands, AudioStreams) {
    DocHost h;
    h.fake->audioTracks = {L"eng", L"deu"};
    h.doc->OnAudioStream2();  // no file
    h.doc->OnAudioSelectInTurn();
    EXPECT_EQ(h.fake->reopens, 0);

    Open(h);
    ASSERT_TRUE(Exec(h, 32870));  // "Fifth Audio" with two tracks: the second
    EXPECT_EQ(h.fake->audioTrack, 1);
    EXPECT_EQ(h.fake->reopens, 1);
    EXPECT_EQ(StateOf(h, 32867), kOnChecked);
    EXPECT_EQ(StateOf(h, 32858), kOn);
    ASSERT_TRUE(Exec(h, 32871));  // Select In Turn wraps
    EXPECT_EQ(h.fake->audioTrack, 0);
    ASSERT_TRUE(Exec(h, 32871));
    EXPECT_EQ(h.fake->audioTrack, 1);
    ASSERT_TRUE(Exec(h, 32858));
    EXPECT_EQ(h.fake->audioTrack, 0);

    // A file without audio: nothing is selected, nothing reopened.
    h.fake->audioTracks.clear();
    Open(h, "silent.mkv");
    const int reopens = h.fake->reopens;
    ASSERT_TRUE(Exec(h, 32867));
    ASSERT_TRUE(Exec(h, 32871));
    EXPECT_EQ(h.fake->reopens, reopens);
}

TEST(DocCommands, ChannelLayoutAndNormalize) {
    DocHost h;  // ChannelLayout 3 by default, bit 31 set by the document
    ASSERT_EQ(KivoGetChannelLayoutMask(), 0x80000003u);
    EXPECT_EQ(StateOf(h, 33041), kOnChecked);
    ASSERT_TRUE(Exec(h, 33041));
    EXPECT_EQ(KivoGetChannelLayoutMask(), 0x80000000u);
    EXPECT_EQ(SettingText(L"ChannelLayout", L"Control"), L"0");
    EXPECT_EQ(StateOf(h, 33041), kOn);
    ASSERT_TRUE(Exec(h, 33041));
    EXPECT_EQ(KivoGetChannelLayoutMask(), 0x80000003u);
    EXPECT_EQ(SettingText(L"ChannelLayout", L"Control"), L"3");
    // A bit outside the stored mask is added with the user's mark.
    KivoSetChannelLayoutMask(3);
    ASSERT_TRUE(Exec(h, 33044));
    EXPECT_EQ(KivoGetChannelLayoutMask(), 0x80000603u);
    EXPECT_EQ(SettingText(L"ChannelLayout", L"Control"), L"1539");

    Open(h);
    ASSERT_TRUE(Exec(h, 33044));
    EXPECT_EQ(h.fake->filterRebuilds, 1);

    // Enabling by the device's channels: d = channels in the mask - the device's.
    struct Row {
        uint32_t mask;
        int channels;
        bool frontLR, center, side;
    } rows[] = {
        {0x3, 0, true, true, true},      // unknown device: all stay enabled
        {0x3, 2, true, false, false},    // d = 0
        {0x7, 2, true, true, false},     // d = 1: centre left as it is (enabled)
        {0x3F, 2, false, true, true},    // d = 4
        {0x0, 2, true, false, false},    // d = -2 (mask 0 is valid)
    };
    for (const Row& r : rows) {
        KivoSetChannelLayoutMask(r.mask | 0x80000000u);
        h.frame->SetDeviceChannels(r.channels);
        EXPECT_EQ(StateOf(h, 33041).enabled, r.frontLR) << r.mask << "/" << r.channels;
        EXPECT_EQ(StateOf(h, 33042).enabled, r.center) << r.mask << "/" << r.channels;
        EXPECT_EQ(StateOf(h, 33046).enabled, r.center) << r.mask << "/" << r.channels;
        EXPECT_EQ(StateOf(h, 33044).enabled, r.side) << r.mask << "/" << r.channels;
        EXPECT_EQ(StateOf(h, 33045).enabled, r.side) << r.mask << "/" << r.channels;
    }

    ASSERT_TRUE(Exec(h, 33047));
    EXPECT_EQ(KivoGetAudioNormalize(), 1);
    EXPECT_EQ(SettingText(L"Normalize", L"Control"), L"1");
    EXPECT_EQ(StateOf(h, 33047), kOnChecked);
    EXPECT_EQ(h.fake->filterRebuilds, 2);
    ASSERT_TRUE(Exec(h, 33047));
    EXPECT_EQ(KivoGetAudioNormalize(), 0);
    EXPECT_EQ(SettingText(L"Normalize", L"Control"), L"0");
}

TEST(DocCommands, AudioDeviceChoice) {
    DocHost h;
    CMainFrame* f = h.frame;
    // 32 devices, the last with a name longer than the engine keeps (2-byte characters).
    std::vector<std::string> names;
    for (int i = 0; i < 31; ++i) names.push_back("Dev" + std::to_string(i));
    std::string longName;
    for (int i = 0; i < 100; ++i) longName += "\xC3\xA9";  // U+00E9
    names.push_back(longName);
    int count = 32;
    f->SetAudioDeviceSource([&] { return count; },
                            [&](int j) { return j < count ? names[static_cast<std::size_t>(j)].c_str() : nullptr; });
    KivoCmdUI rebuild(32871);
    f->OnUpdateAudioSelectInTurn(rebuild);
    Open(h);

    struct Row {
        uint32_t id;
        int driver;
        std::string device;
        const wchar_t* setting;
    } rows[] = {
        {32874, 0, "Dev0", L"ALSA"},
        {32905, 0, longName, L"ALSA"},
        {32906, 1, "Dev0", L"PulseAudio"},
        {32937, 1, longName, L"PulseAudio"},
    };
    for (const Row& r : rows) {
        const int outputs = h.fake->audioOutputs, rebuilds = h.fake->filterRebuilds;
        ASSERT_TRUE(Exec(h, r.id)) << r.id;
        EXPECT_EQ(f->GetAudioDriver(), r.driver) << r.id;
        EXPECT_EQ(f->GetAudioDeviceName(), plat::Utf8ToWide(r.device)) << r.id;
        EXPECT_EQ(SettingText(L"AudioDevice"), plat::Utf8ToWide(r.device)) << r.id;  // whole
        EXPECT_EQ(SettingText(L"AudioDriver"), r.setting) << r.id;
        EXPECT_EQ(h.fake->audioDriver, r.driver) << r.id;
        // The engine keeps 131 bytes: the name is cut before the character that does not fit.
        EXPECT_EQ(h.fake->audioDevice, r.device.substr(0, r.device.size() > 131 ? 130 : r.device.size())) << r.id;
        EXPECT_EQ(h.fake->audioOutputs, outputs + 1) << r.id;
        EXPECT_EQ(h.fake->filterRebuilds, rebuilds + 1) << r.id;
        // The device's channels are asked for (no such SDL device here: 2).
        EXPECT_EQ(f->GetDeviceChannels(), 2) << r.id;
        EXPECT_EQ(StateOf(h, r.id), kOnChecked) << r.id;
        EXPECT_EQ(StateOf(h, r.driver ? r.id - 32 : r.id + 32), kOn) << r.id;  // the other driver's
    }
    // One past the last item decodes to no driver: nobody handles it.
    const int outputs = h.fake->audioOutputs;
    EXPECT_FALSE(Exec(h, 32938));
    h.doc->OnAudioDevice(32938);
    EXPECT_EQ(h.fake->audioOutputs, outputs);

    // A device unplugged after the menu was built: each item still selects its own device.
    names.erase(names.begin());
    count = 31;
    ASSERT_TRUE(Exec(h, 32875));
    EXPECT_EQ(f->GetAudioDeviceName(), L"Dev1");
    // An item that was never made selects nothing.
    count = 1;
    f->OnUpdateAudioSelectInTurn(rebuild);
    ASSERT_TRUE(Exec(h, 32876));
    EXPECT_EQ(f->GetAudioDeviceName(), L"Dev1");
}

TEST(DocCommands, PictureRatioRotationFlipAndZoom) {
    DocHost h;
    // Without a file the ratio is the document's and its check mark follows it.
    EXPECT_EQ(StateOf(h, 32977), kOnChecked);
    ASSERT_TRUE(Exec(h, 32979));
    EXPECT_EQ(h.doc->m_fAspectWidth, 16.0f);
    EXPECT_EQ(h.doc->m_fAspectHeight, 9.0f);
    EXPECT_EQ(StateOf(h, 32979), kOnChecked);
    EXPECT_EQ(StateOf(h, 32977), kOn);
    ASSERT_TRUE(Exec(h, 32990));
    EXPECT_EQ(h.doc->m_nRotation, 90);
    EXPECT_EQ(StateOf(h, 32990), kOnChecked);
    ASSERT_TRUE(Exec(h, 32992));  // no file: no flip
    EXPECT_EQ(StateOf(h, 32992), kOn);

    // Every new player takes the ratio; the rotation stays the player's (a new one starts at 0).
    Open(h);
    EXPECT_EQ(h.fake->setup.aspect_width, 16.0f);
    EXPECT_EQ(h.fake->setup.aspect_height, 9.0f);
    EXPECT_EQ(h.fake->rotation, 0);
    EXPECT_EQ(StateOf(h, 32989), kOnChecked);
    ASSERT_TRUE(Exec(h, 32981));
    EXPECT_FLOAT_EQ(h.fake->aspectWidth, 1.85f);
    EXPECT_EQ(h.fake->aspectHeight, 1.0f);
    EXPECT_EQ(StateOf(h, 32981), kOnChecked);
    ASSERT_TRUE(Exec(h, 32977));
    EXPECT_EQ(h.fake->aspectWidth, 0.0f);

    ASSERT_TRUE(Exec(h, 32303));
    EXPECT_EQ(h.fake->rotation, 270);
    EXPECT_EQ(h.doc->m_nRotation, 270);
    EXPECT_EQ(StateOf(h, 32303), kOnChecked);
    ASSERT_TRUE(Exec(h, 32991));
    EXPECT_EQ(h.fake->rotation, 180);

    ASSERT_TRUE(Exec(h, 32992));
    ASSERT_TRUE(Exec(h, 32993));
    ASSERT_TRUE(Exec(h, 32993));
    EXPECT_EQ(h.fake->vflip, 1);
    EXPECT_EQ(h.fake->hflip, 0);
    EXPECT_EQ(StateOf(h, 32992), kOnChecked);
    EXPECT_EQ(StateOf(h, 32993), kOn);

    ASSERT_TRUE(Exec(h, 33058));
    ASSERT_TRUE(Exec(h, 33058));
    EXPECT_EQ(h.fake->zoom, 104);
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(Exec(h, 33059));  // no lower limit
    EXPECT_EQ(h.fake->zoom, -16);
    ASSERT_TRUE(Exec(h, 33060));
    EXPECT_EQ(h.fake->zoom, 100);
}

TEST(DocCommands, SettingToggles) {
    DocHost h({{"LastFile", "/old/file.mkv"}});
    // Save Last Folder: on records the open file's folder, off stores the root, at every open too.
    const std::wstring clip = Open(h);
    const std::wstring folder = clip.substr(0, clip.rfind(L'/'));
    EXPECT_EQ(SettingText(L"LastFolder"), L"/");
    EXPECT_EQ(SettingText(L"LastFile"), L"<absent>");  // the open removed it: the setting is off
    EXPECT_EQ(StateOf(h, 32819), kOn);
    ASSERT_TRUE(Exec(h, 32819));
    EXPECT_EQ(SettingText(L"SaveLastFolder"), L"1");
    EXPECT_EQ(SettingText(L"LastFolder"), folder);
    EXPECT_EQ(h.doc->m_strLastFolder, folder);
    EXPECT_EQ(StateOf(h, 32819), kOnChecked);
    ASSERT_TRUE(Exec(h, 32819));
    EXPECT_EQ(SettingText(L"SaveLastFolder"), L"0");
    EXPECT_EQ(SettingText(L"LastFolder"), L"/");
    EXPECT_EQ(h.doc->m_strLastFolder, folder);  // this run's dialog still starts there

    ASSERT_TRUE(Exec(h, 32820));
    EXPECT_EQ(SettingText(L"SaveLastFile"), L"1");
    EXPECT_EQ(SettingText(L"LastFile"), clip);
    EXPECT_EQ(StateOf(h, 32820), kOnChecked);
    ASSERT_TRUE(Exec(h, 32820));
    EXPECT_EQ(SettingText(L"LastFile"), L"<absent>");

    // Play Position: off removes the PlayPosition key with everything below it.
    zvRegWriteString(L"KivoPlayer", L"PlayPosition\\clip", L"pos", L"12");
    ASSERT_EQ(zvRegKeyExists(L"KivoPlayer", L"PlayPosition"), 1);
    ASSERT_TRUE(Exec(h, 32821));
    EXPECT_EQ(SettingText(L"SavePlayPosition"), L"1");
    EXPECT_EQ(h.view->GetOsdLine(0),
              L"Remeber play position (If play time reaches to almost end, it will not be saved.)");
    EXPECT_EQ(zvRegKeyExists(L"KivoPlayer", L"PlayPosition"), 1);
    EXPECT_EQ(StateOf(h, 32821), kOnChecked);
    ASSERT_TRUE(Exec(h, 32821));
    EXPECT_EQ(SettingText(L"SavePlayPosition"), L"0");
    EXPECT_EQ(h.view->GetOsdLine(0), L"Not remember play position");
    EXPECT_TRUE(h.view->IsTimerRunning(ID_TIMER_OSD_CLEAR));
    EXPECT_EQ(zvRegKeyExists(L"KivoPlayer", L"PlayPosition"), 0);

    for (auto [id, method] : {std::pair{32825u, 2}, {32826u, 1}, {32827u, 0}}) {
        ASSERT_TRUE(Exec(h, id));
        EXPECT_EQ(h.doc->m_nListAddMethod, method);
        EXPECT_EQ(SettingText(L"ListAddMethod"), std::to_wstring(method));
        EXPECT_EQ(StateOf(h, id), kOnChecked);
    }
    EXPECT_EQ(StateOf(h, 32825), kOn);
}

TEST(DocCommands, OnScreenTextHelpers) {
    DocHost h;
    h.doc->ShowOsdText(L"margin 10");
    EXPECT_EQ(h.view->GetOsdLine(0), L"margin 10");
    h.doc->ShowOsdString(131);
    EXPECT_EQ(h.view->GetOsdLine(0), L"The repeat of play section was disabled.");
    EXPECT_TRUE(h.view->IsTimerRunning(ID_TIMER_OSD_CLEAR));
}

}  // namespace
