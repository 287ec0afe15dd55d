// The program itself, started as a user starts it: a private home, the test's X server, sound
// written to a file. Its window, picture, sound, log, database and registry are read from outside.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/KivoHistory.h"
#include "app/KivoStartup.h"
#include "common/child_process.h"
#include "common/test_support.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "app_support.h"

// Xlib last: its macros clash with the test framework.
#include "common/x11_probe.h"
#include "history_query.h"

namespace {

namespace fs = std::filesystem;

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    return kptest::PollUntil(condition, timeoutMs);
}

std::string ProgramPath() {
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "KivoPlayer").string();
}

// Media made once per build with the ffmpeg tool: a still picture (colour bars) with a tone.
std::string Media(const std::string& name, const std::string& args) {
    static const std::string dir = [] {
        fs::path d = fs::temp_directory_path() / ("kp-app-fixtures-" + std::to_string(::getuid()));
        fs::create_directories(d);
        return d.string();
    }();
    const std::string path = dir + "/" + name;
    if (fs::exists(path)) return path;
    const std::string tmp = dir + "/tmp-" + std::to_string(::getpid()) + "-" + name;
    const std::string cmd = "ffmpeg -nostdin -v error -y " + args + " '" + tmp + "'";
    if (std::system(cmd.c_str()) != 0) return "";
    fs::rename(tmp, path);
    return path;
}
std::string Bars(int seconds) {
    return Media(
        "kbars" + std::to_string(seconds) + ".mp4",
        "-f lavfi -i smptebars=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t " +
            std::to_string(seconds) +
            " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -movflags +faststart -shortest");
}

// The first picture of a file as 320 x 240 RGB.
std::vector<uint8_t> ReferenceFrame(const std::string& path) {
    const std::string out = path + ".rgb";
    if (!fs::exists(out)) {
        // Tests run side by side: each makes its own copy and renames it into place.
        const std::string tmp = out + ".tmp-" + std::to_string(::getpid());
        const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + path +
                                "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + tmp + "'";
        if (std::system(cmd.c_str()) != 0) return {};
        fs::rename(tmp, out);
    }
    const std::string bytes = kptest::ReadFileBytes(out);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A private home with the settings the test wants; the program's registry file is written
// before it starts.
struct Profile {
    kptest::TempDir dir;
    std::string documents = dir.path() + "/Documents";
    std::string tmp = dir.path() + "/tmp";
    std::string audio = dir.path() + "/audio.raw";

    explicit Profile(const std::string& extraSettings = "") {
        fs::create_directories(tmp);
        dir.Write(".config/KivoPlayer/registry.reg",
                  "Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Setting]\r\n"
                  "\"LogMode\"=\"8\"\r\n\"WinPosX\"=\"0\"\r\n\"WinPosY\"=\"0\"\r\n"
                  "\"WinWidth\"=\"640\"\r\n\"WinHeight\"=\"480\"\r\n" +
                      extraSettings);
    }
    std::vector<std::string> Environment() const {
        return {"HOME=" + dir.path(),
                "XDG_CONFIG_HOME=" + dir.path() + "/.config",
                "XDG_DOCUMENTS_DIR=" + documents,
                "TMPDIR=" + tmp,
                "SDL_AUDIODRIVER=disk",
                "SDL_DISKAUDIOFILE=" + audio};
    }
    std::string Log() const {
        const std::wstring path = KivoDailyLogPath(plat::FromFsPath(documents), std::time(nullptr));
        const std::string bytes = kptest::ReadFileBytes(plat::ToFsPath(path));
        return plat::WideToUtf8(plat::Utf16LEToWide(bytes));
    }
    std::string Registry() const {
        return kptest::ReadFileBytes(dir.path() + "/.config/KivoPlayer/registry.reg");
    }
};

class Player {
  public:
    Player(const Profile& profile, const std::vector<std::string>& args) {
        std::vector<std::string> argv{ProgramPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = kptest::SpawnWithEnvironment(argv, profile.Environment());
    }
    ~Player() {
        if (Running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        return true;
    }
    // Waits for the end of the process; its exit code, or -1 when it did not end in time.
    int WaitExit(int timeoutMs) {
        WaitUntil([&] { return !Running(); }, timeoutMs);
        if (!exited_) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    Window FindWindow(int timeoutMs) {
        kptest::PollUntil([&] { return (window_ = x11_.FindWindowOf(pid_)) != 0; }, timeoutMs, 10);
        return window_;
    }
    std::vector<uint8_t> Capture(int x, int y, int width, int height) {
        return x11_.Capture(window_, x, y, width, height);
    }
    void Close() { x11_.SendClose(window_); }
    void Kill() {
        if (!Running()) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        exited_ = true;
    }
    void Resize(int width, int height) { x11_.Resize(window_, width, height); }
    void Move(int x, int y) { x11_.Move(window_, x, y); }
    bool HasDisplay() const { return x11_.ok(); }

  private:
    kptest::X11Probe x11_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    Window window_ = 0;
};

// The view's area of a main window: inside the border, below the title bar, above the panel.
struct ViewArea {
    int x, y, w, h;
};
ViewArea View(int frameWidth = 640, int frameHeight = 480) {
    const int title = apptest::TemplatePixelSize(338).y, panel = apptest::TemplatePixelSize(310).y;
    return {6, 8 + title, frameWidth - 12, frameHeight - 14 - title - panel};
}

// Share of 8 x 6 cells of the picture whose mean colour matches the reference within a tolerance.
double PictureMatch(const std::vector<uint8_t>& view, const std::vector<uint8_t>& reference,
                    int viewW = View().w, int viewH = View().h) {
    // The picture keeps its 4:3 aspect, centred in the view.
    int height = viewH;
    int width = static_cast<int>(height * 4.0f / 3.0f + 0.5f) & ~1;
    if (width > viewW) {
        width = viewW;
        height = static_cast<int>(width * 3.0f / 4.0f + 0.5f) & ~1;
    }
    const int left = (viewW - width) / 2, top = (viewH - height) / 2;
    auto mean = [](const std::vector<uint8_t>& img, int stride, double x0, double y0, double x1, double y1,
                   int c) {
        double sum = 0;
        int n = 0;
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x, ++n)
                sum += img[(y * stride + x) * 3 + c];
        return n ? sum / n : 0;
    };
    int matched = 0, cells = 0;
    for (int cy = 0; cy < 6; ++cy)
        for (int cx = 0; cx < 8; ++cx, ++cells) {
            // The middle half of each cell, away from the bar edges.
            const double fx0 = (cx + 0.25) / 8, fx1 = (cx + 0.75) / 8, fy0 = (cy + 0.25) / 6,
                         fy1 = (cy + 0.75) / 6;
            bool ok = true;
            for (int c = 0; c < 3; ++c) {
                const double r = mean(reference, 320, fx0 * 320, fy0 * 240, fx1 * 320, fy1 * 240, c);
                const double v = mean(view, viewW, left + fx0 * width, top + fy0 * height, left + fx1 * width,
                                      top + fy1 * height, c);
                ok = ok && std::abs(r - v) < 40;
            }
            matched += ok;
        }
    return static_cast<double>(matched) / cells;
}

int CyanPixels(const std::vector<uint8_t>& rgb, int width, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &rgb[(y * width + x) * 3];
            n += p[0] < 90 && p[1] > 160 && p[2] > 160;
        }
    return n;
}

bool NotSilent(const std::string& path) {
    const std::string bytes = kptest::ReadFileBytes(path);
    if (bytes.size() < 20000) return false;
    std::size_t loud = 0;
    for (unsigned char b : bytes) loud += b != 0;
    return loud > bytes.size() / 4;
}

// Mean magnitude of the 16-bit samples of the loudest second of a sound file (48 kHz stereo).
double LoudestSecond(const std::string& path) {
    const std::string bytes = kptest::ReadFileBytes(path);
    const std::size_t samples = bytes.size() / 2, second = 48000 * 2;
    double best = 0;
    for (std::size_t start = 0; start + second <= samples; start += second / 4) {
        double sum = 0;
        for (std::size_t i = start; i < start + second; ++i) {
            const int16_t v = static_cast<int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
            sum += std::abs(static_cast<double>(v));
        }
        best = std::max(best, sum / second);
    }
    return best;
}

// The best match of the view with the reference picture within 15 s (it ends at 0.9).
double BestPictureMatch(Player& player, const std::vector<uint8_t>& reference) {
    double best = 0;
    WaitUntil(
        [&] {
            best = std::max(best, PictureMatch(player.Capture(View().x, View().y, View().w, View().h), reference));
            return best > 0.9;
        },
        15000);
    return best;
}

class AppRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
        if (!kptest::HaveProgram("ffmpeg")) GTEST_SKIP() << "needs the ffmpeg tool";
    }
};

TEST_F(AppRun, PlaysWithPictureAndSoundAndShutsDownInOrder) {
    Profile profile("\"SavePlayPosition\"=\"1\"\r\n");
    // Logs of 7 and 14 days ago: the first goes, the second stays.
    const std::wstring docs = plat::FromFsPath(profile.documents);
    const std::time_t now = std::time(nullptr);
    for (int days : {7, 14}) {
        const std::wstring old = KivoDailyLogPath(docs, now - days * 86400);
        profile.dir.Write(plat::ToFsPath(old.substr(profile.dir.wpath().size() + 1)), "old");
    }
    const std::string clip = Bars(20);
    ASSERT_FALSE(clip.empty());
    const std::vector<uint8_t> reference = ReferenceFrame(clip);
    ASSERT_EQ(reference.size(), 320u * 240u * 3u);

    Player player(profile, {clip});
    ASSERT_TRUE(player.HasDisplay());
    ASSERT_NE(player.FindWindow(10000), 0u);
    EXPECT_GT(BestPictureMatch(player, reference), 0.9);
    // The window is moved from outside; its new place is what the registry keeps.
    player.Move(40, 30);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string r = profile.Registry();
            return r.find("\"WinPosX\"=\"40\"") != std::string::npos &&
                   r.find("\"WinPosY\"=\"30\"") != std::string::npos;
        },
        5000));
    // Two position saves of the 2-second status timer.
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_TRUE(player.Running());
    player.Close();
    EXPECT_EQ(player.WaitExit(10000), 0);

    EXPECT_TRUE(NotSilent(profile.audio));
    const std::string log = profile.Log();
    EXPECT_NE(log.find("KivoPlayer Log was started " + std::string(48, '-')), std::string::npos);
    EXPECT_NE(log.find("CKivoPlayerDoc::OnCloseDocument"), std::string::npos);
    EXPECT_FALSE(fs::exists(plat::ToFsPath(KivoDailyLogPath(docs, now - 7 * 86400))));
    EXPECT_TRUE(fs::exists(plat::ToFsPath(KivoDailyLogPath(docs, now - 14 * 86400))));
    // No temporary file is left; the sound library's own runtime folder is not one of ours.
    for (const auto& entry : fs::directory_iterator(profile.tmp))
        if (entry.path().filename().string().rfind("pulse-", 0) != 0)
            ADD_FAILURE() << "left behind: " << entry.path();

    const std::string registry = profile.Registry();
    for (const char* value : {"\"AudioDriver\"=\"PulseAudio\"", "\"WinWidth\"=\"640\"",
                              "\"WinHeight\"=\"480\"", "\"WinPosX\"=\"40\"", "\"WinPosY\"=\"30\""})
        EXPECT_NE(registry.find(value), std::string::npos) << value;

    int firstPosition = -1;
    {
        CKivoHistoryStore store;
        ASSERT_TRUE(store.Open(plat::FromFsPath(profile.documents + "/KivoPlayer/KivoPlayer.dat")));
        firstPosition = store.GetLastPlayPosition(plat::Utf8ToWide(fs::path(clip).filename().string()));
        // The close saves where the file was left: about the picture's wait and 4.5 s of playing.
        EXPECT_GE(firstPosition, 4);
        EXPECT_LE(firstPosition, 15);
    }

    // The next start resumes there: its first save lies beyond the first run's position.
    Player again(profile, {clip});
    ASSERT_NE(again.FindWindow(10000), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    again.Close();
    EXPECT_EQ(again.WaitExit(10000), 0);
    CKivoHistoryStore store;
    ASSERT_TRUE(store.Open(plat::FromFsPath(profile.documents + "/KivoPlayer/KivoPlayer.dat")));
    EXPECT_GT(store.GetLastPlayPosition(plat::Utf8ToWide(fs::path(clip).filename().string())), firstPosition);
}

// A name that is not UTF-8 (Latin-1, from an old archive) given on the command line plays and is
// recorded by its bytes.
TEST_F(AppRun, PlaysAFileWhoseNameIsNotUtf8) {
    Profile profile("\"SaveLastFile\"=\"1\"\r\n");
    const std::string clip = Bars(8);
    const std::vector<uint8_t> reference = ReferenceFrame(clip);
    ASSERT_EQ(reference.size(), 320u * 240u * 3u);
    const std::string named = profile.dir.path() + "/caf\xE9.mp4";
    fs::copy_file(clip, named);
    Player player(profile, {named});
    ASSERT_NE(player.FindWindow(10000), 0u);
    EXPECT_GT(BestPictureMatch(player, reference), 0.9);
    player.Close();
    EXPECT_EQ(player.WaitExit(10000), 0);
    EXPECT_EQ(profile.Log().find("Cannot play"), std::string::npos);
    CKivoHistoryStore store;
    ASSERT_TRUE(store.Open(plat::FromFsPath(profile.documents + "/KivoPlayer/KivoPlayer.dat")));
    EXPECT_EQ(apptest::QueryInt(store, L"select count(*) from playHistory where filename = ?;",
                                {plat::FromFsPath("caf\xE9.mp4")}),
              1);
    EXPECT_NE(profile.Registry().find(plat::WideToUtf8(plat::FromFsPath(named))), std::string::npos);
}

// A stored Normalize takes effect for the file played: the same tone comes out louder.
TEST_F(AppRun, StoredNormalizeReachesTheSound) {
    const std::string clip = Bars(8);
    ASSERT_FALSE(clip.empty());
    const std::string control = "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Control]\r\n";
    Profile plain(control + "\"Normalize\"=\"0\"\r\n");
    Profile normalized(control + "\"Normalize\"=\"1\"\r\n");
    Player a(plain, {clip});
    Player b(normalized, {clip});
    ASSERT_NE(a.FindWindow(10000), 0u);
    ASSERT_NE(b.FindWindow(10000), 0u);
    // The normaliser looks ahead about three seconds before its gain is in force.
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    a.Close();
    b.Close();
    EXPECT_EQ(a.WaitExit(10000), 0);
    EXPECT_EQ(b.WaitExit(10000), 0);
    const double quiet = LoudestSecond(plain.audio), loud = LoudestSecond(normalized.audio);
    EXPECT_GT(quiet, 100);
    EXPECT_GT(loud, quiet * 1.5) << quiet << " " << loud;
}

// The remembered position survives a run that is killed, or closed, before the first timer save.
TEST_F(AppRun, QuickCloseOrKillKeepsTheRememberedPosition) {
    Profile profile("\"SavePlayPosition\"=\"1\"\r\n");
    const std::string clip = Bars(8);
    ASSERT_FALSE(clip.empty());
    const std::wstring db = plat::FromFsPath(profile.documents + "/KivoPlayer/KivoPlayer.dat");
    fs::create_directories(profile.documents + "/KivoPlayer");
    const std::wstring name = plat::FromFsPath(fs::path(clip).filename().string());
    {
        CKivoHistoryStore store;
        ASSERT_TRUE(store.Open(db));
        store.SavePlayPosition(store.AddPlayHistory(plat::FromFsPath(clip), 8000000), 5, false);
        store.Close();
    }
    {
        Player player(profile, {clip});
        ASSERT_NE(player.FindWindow(10000), 0u);
        EXPECT_TRUE(WaitUntil([&] { return profile.Log().find("PlayMovie - Finish") != std::string::npos; }, 10000));
        player.Kill();
    }
    {
        CKivoHistoryStore store;
        ASSERT_TRUE(store.Open(db));
        EXPECT_EQ(store.GetLastPlayPosition(name), 5);
    }
    Player player(profile, {clip});
    ASSERT_NE(player.FindWindow(10000), 0u);
    EXPECT_TRUE(WaitUntil([&] { return profile.Log().find("PlayMovie - Finish") != std::string::npos; }, 10000));
    player.Close();
    EXPECT_EQ(player.WaitExit(10000), 0);
    CKivoHistoryStore store;
    ASSERT_TRUE(store.Open(db));
    EXPECT_GE(store.GetLastPlayPosition(name), 5);
}

// Converted subtitles live in the program's own temporary folder: a run removes what it made, and
// the next start removes what a crashed run left, never files of other programs.
TEST_F(AppRun, TemporaryFilesOfACrashedRunAreRemoved) {
    Profile profile;
    const std::string user = profile.tmp + "/KivoPlayer-" + std::to_string(::getuid());
    profile.dir.Write("tmp/KivoPlayer-" + std::to_string(::getuid()) + "/run-crashed/lock", "");
    profile.dir.Write("tmp/KivoPlayer-" + std::to_string(::getuid()) + "/run-crashed/SRTleft.srt", "1\n");
    profile.dir.Write("tmp/SRTforeign.srt", "another program's");
    const std::string clip = profile.dir.path() + "/clip.mp4";
    fs::copy_file(Bars(8), clip);
    profile.dir.Write("clip.smi",
                      "<SAMI><BODY><SYNC Start=0><P Class=KRCC>Hello<SYNC Start=7000><P Class=KRCC>&nbsp;"
                      "</BODY></SAMI>");
    Player player(profile, {clip});
    ASSERT_NE(player.FindWindow(10000), 0u);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(user + "/run-crashed"); }, 10000));
    // The sidecar was converted into this run's own folder.
    bool converted = false;
    WaitUntil(
        [&] {
            // The program makes and removes files meanwhile: a walk that meets one going is retried.
            std::error_code ec;
            for (fs::recursive_directory_iterator it(user, ec), end; !ec && it != end; it.increment(ec))
                converted = converted || it->path().filename().string().rfind("SRT", 0) == 0;
            return converted;
        },
        10000);
    EXPECT_TRUE(converted);
    player.Close();
    EXPECT_EQ(player.WaitExit(10000), 0);
    EXPECT_TRUE(fs::exists(profile.tmp + "/SRTforeign.srt"));
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(user)) left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(AppRun, PictureFollowsTheWindowSize) {
    Profile profile;
    // Long enough to outlast a slow start on a loaded machine and the resize after it.
    const std::string clip = Bars(20);
    const std::vector<uint8_t> reference = ReferenceFrame(clip);
    ASSERT_EQ(reference.size(), 320u * 240u * 3u);
    Player player(profile, {clip});
    ASSERT_NE(player.FindWindow(10000), 0u);
    ASSERT_TRUE(WaitUntil(
        [&] { return PictureMatch(player.Capture(View().x, View().y, View().w, View().h), reference) > 0.9; }, 15000));
    player.Resize(900, 560);
    const int w = View(900, 560).w, hgt = View(900, 560).h;
    double best = 0;
    WaitUntil(
        [&] {
            best = std::max(best, PictureMatch(player.Capture(View().x, View().y, w, hgt), reference, w, hgt));
            return best > 0.9;
        },
        15000);
    EXPECT_GT(best, 0.9);
    player.Close();
    EXPECT_EQ(player.WaitExit(10000), 0);
    const std::string registry = profile.Registry();
    EXPECT_NE(registry.find("\"WinWidth\"=\"900\""), std::string::npos);
    EXPECT_NE(registry.find("\"WinHeight\"=\"560\""), std::string::npos);
}

TEST_F(AppRun, EndOfFileClosesThePlayerAndTheProgramGoesOn) {
    Profile profile;
    Player player(profile, {Bars(2)});
    ASSERT_NE(player.FindWindow(10000), 0u);
    EXPECT_TRUE(WaitUntil(
        [&] { return profile.Log().find("CKivoPlayerDoc::DeleteFFMpeg") != std::string::npos; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(player.Running());
    player.Close();
    EXPECT_EQ(player.WaitExit(10000), 0);
    CKivoHistoryStore store;
    ASSERT_TRUE(store.Open(plat::FromFsPath(profile.documents + "/KivoPlayer/KivoPlayer.dat")));
    EXPECT_EQ(
        apptest::QueryInt(store, L"select count(*) from playHistory where filename = ?;", {L"kbars2.mp4"}),
        1);
}

TEST_F(AppRun, FilesThatCannotBePlayedShowTheFailureLine) {
    const std::string good = Bars(2);
    const std::string dir = fs::path(good).parent_path().string();
    const std::string notMedia = dir + "/notmedia.mp4";
    const std::string tmp = dir + "/tmp-" + std::to_string(::getpid());
    if (!fs::exists(notMedia)) {
        std::ofstream(tmp) << "this is plain text, not a media file\n";
        fs::rename(tmp, notMedia);
    }
    const std::string cut = dir + "/headercut.mp4";
    if (!fs::exists(cut)) {
        fs::copy_file(good, tmp, fs::copy_options::overwrite_existing);
        fs::resize_file(tmp, 600);
        fs::rename(tmp, cut);
    }
    for (const std::string& path : {dir + "/missing.mp4", notMedia, cut}) {
        Profile profile;
        Player player(profile, {path});
        ASSERT_NE(player.FindWindow(10000), 0u) << path;
        int cyan = 0;
        // The line lives 3 seconds: look often, at its corner only.
        kptest::PollUntil(
            [&] {
                cyan = CyanPixels(player.Capture(View().x, View().y, 300, 40), 300, 0, 0, 300, 40);
                return cyan > 20;
            },
            3000, 10);
        EXPECT_GT(cyan, 20) << path;
        EXPECT_TRUE(player.Running()) << path;
        EXPECT_NE(profile.Log().find("Cannot play"), std::string::npos) << path;
        // FFmpeg's reason comes with it.
        if (path == notMedia) {
            EXPECT_NE(profile.Log().find("): Invalid data found when processing input"), std::string::npos)
                << profile.Log();
        }
        player.Close();
        EXPECT_EQ(player.WaitExit(10000), 0) << path;
    }
}

TEST_F(AppRun, TwoInstancesKeepTheirSettingsAndHistory) {
    Profile profile("\"SaveLastFile\"=\"1\"\r\n");
    const std::string first = Bars(8);
    const std::string second =
        Media("second.mp4",
              "-f lavfi -i smptebars=size=320x240:rate=25 -f lavfi -i sine -t 8 -c:v libx264 "
              "-preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
    Player a(profile, {first});
    ASSERT_NE(a.FindWindow(10000), 0u);
    Player b(profile, {second});
    ASSERT_NE(b.FindWindow(10000), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(a.Running());
    EXPECT_TRUE(b.Running());
    a.Close();
    b.Close();
    EXPECT_EQ(a.WaitExit(10000), 0);
    EXPECT_EQ(b.WaitExit(10000), 0);
    CKivoHistoryStore store;
    ASSERT_TRUE(store.Open(plat::FromFsPath(profile.documents + "/KivoPlayer/KivoPlayer.dat")));
    EXPECT_EQ(apptest::QueryInt(store, L"select count(*) from playHistory;"), 2);
    const std::string registry = profile.Registry();
    EXPECT_NE(registry.find("\"SaveLastFile\"=\"1\""), std::string::npos);
    EXPECT_NE(registry.find("\"LastFile\""), std::string::npos);
    EXPECT_NE(registry.find("\"AudioDriver\""), std::string::npos);
}

}  // namespace
