// The log is set up once per process, so every scenario that initialises it runs in a child
// process of its own (common/child_checks.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/child_checks.h"
#include "common/kept_log_lines.h"
#include "common/test_support.h"
#include "foundation/zvLog.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

// Drives the process-wide log through its public calls and compares what comes out in two places:
// the file, read back by ReadLog and matched line by line with HasTimePrefix, and the lines kept
// in memory. Kept lines are also handed to registered outputs, which two small output classes here
// record or forward. The setup takes effect once per process, so a scenario registers output
// makers before zvLogInit and logs nothing earlier, except where an early or racing first call is
// the point. The last two tests use the line list and the cutting function directly, without
// starting the log.
class LogChild : public kptest::ChildTest {};

// The log file as bytes and as lines (without their CR LF).
struct LogFile {
    // Raw content including the byte order mark, for checks that compare exact bytes.
    std::string bytes;
    // Stays empty when the file is missing or does not begin with the mark, so a line count of 0
    // can also mean a wrong start of file.
    std::vector<std::wstring> lines;
    bool exists = false;
    // True when the file begins with FF FE and no further U+FEFF follows in the decoded text.
    bool bomOnce = false;
    bool crlfOnly = false;  // every LF is preceded by CR and the text ends with CR LF
};

// Stops early for a missing file, and for one that is shorter than two bytes or lacks the FF FE
// mark. In the second case exists and bytes are filled but both format flags stay false, so a
// caller that checks bomOnce also catches a file in another encoding.
LogFile ReadLog(const std::string& path) {
    LogFile f;
    f.exists = std::filesystem::exists(path);
    if (!f.exists) return f;
    f.bytes = kptest::ReadFileBytes(path);
    if (f.bytes.size() < 2 || f.bytes.compare(0, 2, "\xFF\xFE") != 0) return f;
    const std::wstring text = plat::Utf16LEToWide(std::string_view(f.bytes).substr(2));
    // The leading mark was removed before decoding, so any U+FEFF found here is a second one, as
    // would appear if each opening of the file wrote its own.
    f.bomOnce = text.find(L'\xFEFF') == std::wstring::npos;
    // Only the end of the text is tested here; the loop below can take the flag back for a single
    // bad line end, but never sets it. An empty text gives false.
    f.crlfOnly = text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find(L'\n', start);
        // Text after the last LF is an unfinished line. It is not added to lines, so a
        // half-written line shows up as a missing one.
        if (lf == std::wstring::npos) {
            f.crlfOnly = false;
            break;
        }
        if (lf == start || text[lf - 1] != L'\r') f.crlfOnly = false;
        f.lines.push_back(text.substr(start, lf - start - 1));
        start = lf + 1;
    }
    return f;
}

// "hh:mm:ss:mmm-" followed by the rest.
bool HasTimePrefix(const std::wstring& line, const std::wstring& rest) {
    // The prefix is exactly 13 characters, for example "09:05:07:042-", so the total length and
    // the text from position 13 are compared first. This makes the match exact: extra characters
    // at the end of the line fail.
    if (line.size() != 13 + rest.size() || line.compare(13, std::wstring::npos, rest) != 0) return false;
    int h = -1, m = -1, s = -1, ms = -1, used = 0;
    const std::wstring head = line.substr(0, 13);
    // The widths in the format are only maximums, so "9:5:7:42-" would also give four numbers. %n
    // is not counted in the result and stores how far the scan came; it must be 13, and it stays 0
    // if the closing dash is missing.
    if (std::swscanf(head.c_str(), L"%2d:%2d:%2d:%3d-%n", &h, &m, &s, &ms, &used) != 4 || used != 13)
        return false;
    // The digit tests on positions 0, 3, 6 and 9 are needed because %d also accepts a leading
    // blank or sign: " 9" or "+9" would otherwise pass as a two-character hour.
    return h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000 &&
           std::iswdigit(head[0]) && std::iswdigit(head[3]) && std::iswdigit(head[6]) &&
           std::iswdigit(head[9]);
}

// Only its address is used; the value is never read.
int gInstance = 0;  // stands for the module instance handle

// ---- flag word

struct FlagCase {
    int flags;
    bool file;        // the file gets lines
    bool kept;        // lines are kept for the console / LAN channel
    int debugCopies;  // how often one debug line reaches each output
};

// Covers the bits alone and combined: 1 doubles debug lines but no other level, 2 or 4 keeps lines
// in memory, 8 writes the file. With 9, for example, the file gets five lines: the debug line
// twice, then one each for error, warning and notify. With 1 the doubling has no visible effect,
// as neither place receives lines.
TEST_F(LogChild, FlagWordChoosesTheOutputs) {
    const FlagCase cases[] = {
        {0, false, false, 1}, {1, false, false, 2}, {2, false, true, 1}, {4, false, true, 1},
        {8, true, false, 1},  {9, true, false, 2},  {12, true, true, 1}, {15, true, true, 2},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.flags);
        IN_CHILD([&] {
            kptest::TempDir dir;
            const std::string path = dir.path() + "/flags.log";
            zvLogInit(c.flags, plat::Utf8ToWide(path).c_str(), &gInstance);
            CHILD_CHECK_EQ(zvConsoleV2::GetFlags(), c.flags);
            zvLogDebug(L"CKivoPlayerDoc::PlayMovie - Start Timer");
            zvLogError(L"code %d", 5);
            zvLogWarning(L"w");
            zvLogNotify(L"n");

            // One list serves both places, because the kept lines and the file must hold the same
            // level lines in the same order; the file merely adds its time and flag prefix.
            std::vector<std::wstring> expect;
            for (int i = 0; i < c.debugCopies; ++i)
                expect.push_back(L"DBG: CKivoPlayerDoc::PlayMovie - Start Timer");
            expect.push_back(L"ERR: code 5");
            expect.push_back(L"WRN: w");
            expect.push_back(L"NFY: n");

            CHILD_CHECK(kptest::KeptLogLines() == (c.kept ? expect : std::vector<std::wstring>{}));
            const LogFile f = ReadLog(path);
            // Without bit 8 the file must not even be created, although a valid path was passed.
            CHILD_CHECK_EQ(f.exists, c.file);
            if (c.file) {
                CHILD_CHECK(f.bomOnce);
                CHILD_CHECK(f.crlfOnly);
                CHILD_CHECK_EQ(f.lines.size(), expect.size());
                // Bounded by both sizes, so that differing counts cannot lead to an index past the
                // end of either list.
                for (std::size_t i = 0; i < expect.size() && i < f.lines.size(); ++i) {
                    // After the time the file line carries the flag word in decimal, so with flags
                    // 12 an error reads "hh:mm:ss:mmm-12 - ERR: code 5".
                    CHILD_CHECK(HasTimePrefix(f.lines[i], std::to_wstring(c.flags) + L" - " + expect[i]));
                }
            }
        });
    }
}

// ---- the file

TEST_F(LogChild, FileBytesAreUtf16WithOneMarkAndCrLf) {
    IN_CHILD([] {
        kptest::TempDir dir;
        // A relative name is placed in the current directory.
        CHILD_CHECK_EQ(::chdir(dir.path().c_str()), 0);
        zvLogInit(8, L"KivoPlayer-2024-03-05.log", nullptr);
        const std::string path = dir.path() + "/KivoPlayer-2024-03-05.log";
        CHILD_CHECK(zvConsoleV2::GetFilePath() == plat::Utf8ToWide(path));
        // Opening at start-up makes the file, empty, and the first line brings the mark.
        CHILD_CHECK(std::filesystem::exists(path) && std::filesystem::file_size(path) == 0);

        zvLogDebug(L"CKivoPlayerDoc::PlayMovie - Start Timer");
        zvLogDebug(L"name %s", L"K\u00f6ln \U0001F600");
        // An empty message still makes a line with its level tag, since the text is no longer
        // empty once "DBG: " is in front.
        zvLogDebug(L"");
        // Gets the time prefix but neither the flag word nor a level tag, as the fourth check
        // below shows.
        zvLogWriteFileOnly(L"plain");

        const LogFile f = ReadLog(path);
        CHILD_CHECK(f.bomOnce);
        CHILD_CHECK(f.crlfOnly);
        CHILD_CHECK_EQ(f.lines.size(), 4u);
        if (f.lines.size() == 4) {
            CHILD_CHECK(HasTimePrefix(f.lines[0], L"8 - DBG: CKivoPlayerDoc::PlayMovie - Start Timer"));
            CHILD_CHECK(HasTimePrefix(f.lines[1], L"8 - DBG: name K\u00f6ln \U0001F600"));
            CHILD_CHECK(HasTimePrefix(f.lines[2], L"8 - DBG: "));
            CHILD_CHECK(HasTimePrefix(f.lines[3], L"plain"));
        }
        // The non-BMP character is a surrogate pair in the file.
        CHILD_CHECK(f.bytes.find(std::string("\x3D\xD8\x00\xDE", 4)) != std::string::npos);
        // The first line's bytes: mark, then "hh" as UTF-16LE.
        CHILD_CHECK(f.bytes.size() > 6 && f.bytes[3] == '\0' && f.bytes[5] == '\0');
    });
}

// The old content is 12 bytes, the mark plus five UTF-16 units, and must still stand unchanged at
// the front. The new line then becomes the second line, and bomOnce confirms that appending
// brought no mark into the middle.
TEST_F(LogChild, ExistingFileIsAppendedWithoutSecondMark) {
    IN_CHILD([] {
        kptest::TempDir dir;
        const std::string old = std::string("\xFF\xFE", 2) + plat::WideToUtf16LE(L"old\r\n");
        const std::string path = dir.Write("day.log", old);
        zvLogInit(8, plat::Utf8ToWide(path).c_str(), nullptr);
        zvLogError(L"new");
        const LogFile f = ReadLog(path);
        CHILD_CHECK(f.bomOnce);
        CHILD_CHECK_EQ(f.lines.size(), 2u);
        CHILD_CHECK(f.bytes.compare(0, old.size(), old) == 0);
        if (f.lines.size() == 2) CHILD_CHECK(HasTimePrefix(f.lines[1], L"8 - ERR: new"));
    });
}

TEST_F(LogChild, UnopenableFileLeavesFileOutputOff) {
    IN_CHILD([] {
        kptest::TempDir dir;
        const std::string path = dir.path() + "/missing-folder/x.log";
        zvLogInit(8, plat::Utf8ToWide(path).c_str(), nullptr);
        CHILD_CHECK(zvConsoleV2::GetFilePath().empty());
        // Makes the path usable after the failed opening. The file must still not appear, which
        // shows that the log does not try again on later lines.
        std::filesystem::create_directory(dir.path() + "/missing-folder");
        zvLogDebug(L"lost");  // the output stays off even though the folder exists now
        CHILD_CHECK(!std::filesystem::exists(path));

        // A path beyond the length limit is refused likewise.
    });
    IN_CHILD([] {
        kptest::TempDir dir;
        // The file name alone has ZV_LOG_PATH_MAX characters, so folder and slash push the whole
        // path over the limit whatever the constant's value is.
        const std::wstring path = plat::Utf8ToWide(dir.path()) + L"/" + std::wstring(ZV_LOG_PATH_MAX, L'a');
        zvLogInit(8, path.c_str(), nullptr);
        CHILD_CHECK(zvConsoleV2::GetFilePath().empty());
    });
}

// Differs from a file that could not be opened at the start: here the opening succeeded, so output
// stays on and the next line creates the file again. The first line is lost with the removed file,
// and the new file needs its own mark because it starts from nothing.
TEST_F(LogChild, FileRemovedWhileRunningIsMadeAgainWithMark) {
    IN_CHILD([] {
        kptest::TempDir dir;
        const std::string path = dir.path() + "/r.log";
        zvLogInit(8, plat::Utf8ToWide(path).c_str(), nullptr);
        zvLogDebug(L"one");
        std::filesystem::remove(path);
        zvLogDebug(L"two");
        const LogFile f = ReadLog(path);
        CHILD_CHECK(f.bomOnce);
        CHILD_CHECK_EQ(f.lines.size(), 1u);
        if (!f.lines.empty()) CHILD_CHECK(HasTimePrefix(f.lines[0], L"8 - DBG: two"));
    });
}

// ---- init once

TEST_F(LogChild, FirstLevelCallTurnsLoggingOffForTheRun) {
    // A level call made before zvLogInit performs the setup itself with flag word 0. That uses up
    // the one setup, so the later zvLogInit with 12 changes nothing, and both tagged and direct
    // lines go nowhere.
    IN_CHILD([] {
        kptest::TempDir dir;
        const std::string path = dir.path() + "/late.log";
        zvLogDebug(L"too early");
        CHILD_CHECK(zvConsoleV2::IsInitialized());
        CHILD_CHECK_EQ(zvConsoleV2::GetFlags(), 0);
        zvLogInit(12, plat::Utf8ToWide(path).c_str(), &gInstance);
        zvLogDebug(L"after");
        zvLogWrite(L"direct");
        CHILD_CHECK_EQ(zvConsoleV2::GetFlags(), 0);
        CHILD_CHECK(!std::filesystem::exists(path));
        CHILD_CHECK(kptest::KeptLogLines().empty());
    });
}

// The second call asks for bit 4, so an empty kept list shows that its flags were neither taken
// over nor merged with the first ones.
TEST_F(LogChild, SecondInitDoesNothing) {
    IN_CHILD([] {
        kptest::TempDir dir;
        const std::string a = dir.path() + "/a.log";
        const std::string b = dir.path() + "/b.log";
        zvLogInit(8, plat::Utf8ToWide(a).c_str(), nullptr);
        zvLogInit(4, plat::Utf8ToWide(b).c_str(), &gInstance);
        zvLogDebug(L"x");
        CHILD_CHECK_EQ(zvConsoleV2::GetFlags(), 8);
        CHILD_CHECK_EQ(ReadLog(a).lines.size(), 1u);
        CHILD_CHECK(!std::filesystem::exists(b));
        CHILD_CHECK(kptest::KeptLogLines().empty());
    });
}

// Threads 1, 3 and 5 call zvLogInit first while 0, 2 and 4 log first, so either kind may win the
// setup. The flag word must then be entirely one result, 12 or 0, and never a mixture.
TEST_F(LogChild, RacingFirstCallsInitialiseOnce) {
    IN_CHILD([] {
        kptest::TempDir dir;
        const std::string path = dir.path() + "/race.log";
        const std::wstring wpath = plat::Utf8ToWide(path);
        // Holds the threads back until all of them are created, so that their first calls really
        // compete instead of running one after another.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                if (t % 2) {
                    zvLogInit(12, wpath.c_str(), &gInstance);
                } else {
                    zvLogDebug(L"racer %d", t);
                }
                zvLogDebug(L"after %d", t);
            });
        }
        go = true;
        for (auto& th : threads) th.join();
        const int flags = zvConsoleV2::GetFlags();
        CHILD_CHECK(flags == 0 || flags == 12);
        // Whoever won, the file and the kept lines agree with the flag word.
        const std::size_t kept = kptest::KeptLogLines().size();
        if (flags == 12) {
            CHILD_CHECK_EQ(ReadLog(path).lines.size(), kept);
            // Each thread logs its "after" line once its first call has returned, by which time
            // the setup is done, so six lines are certain. The three "racer" lines bring the
            // number up to at most nine.
            CHILD_CHECK(kept >= 6u);
        } else {
            CHILD_CHECK_EQ(kept, 0u);
        }
    });
}

// ---- cut-offs and literal arguments

TEST_F(LogChild, LongLinesAreCut) {
    // The limit is 2,047 UTF-16 units for the line with its tag. The third message has 6 units in
    // "DBG: z", which leaves 2,041; that holds 1,020 pairs, and the odd unit stays unused, giving
    // 2,046. In the file "12 - " takes 5 more, leaving 2,036 units, which is exactly 1,018 pairs.
    // The 13 characters of the time are not counted.
    IN_CHILD([] {
        kptest::TempDir dir;
        const std::string path = dir.path() + "/cut.log";
        zvLogInit(12, plat::Utf8ToWide(path).c_str(), &gInstance);
        zvLogDebug(L"%s", std::wstring(2042, L'x'));  // fits exactly: 5 + 2042
        zvLogDebug(L"%s", std::wstring(3000, L'y'));
        // Characters outside the BMP count two units; a pair is never split.
        zvLogDebug(L"%s", L"z" + std::wstring(1500, L'\U0001F600'));

        const std::vector<std::wstring> kept = kptest::KeptLogLines();
        CHILD_CHECK_EQ(kept.size(), 3u);
        if (kept.size() == 3) {
            CHILD_CHECK(kept[0] == L"DBG: " + std::wstring(2042, L'x'));
            CHILD_CHECK(kept[1] == L"DBG: " + std::wstring(2042, L'y'));
            CHILD_CHECK(kept[2] == L"DBG: z" + std::wstring(1020, L'\U0001F600'));
            CHILD_CHECK_EQ(plat::Utf16Length(kept[2]), 2046u);
        }
        const LogFile f = ReadLog(path);
        CHILD_CHECK_EQ(f.lines.size(), 3u);
        if (f.lines.size() == 3) {
            // The file line "12 - " + the level line is cut to 2,047 again.
            CHILD_CHECK(HasTimePrefix(f.lines[0], L"12 - DBG: " + std::wstring(2037, L'x')));
            CHILD_CHECK(HasTimePrefix(f.lines[1], L"12 - DBG: " + std::wstring(2037, L'y')));
            CHILD_CHECK(HasTimePrefix(f.lines[2], L"12 - DBG: z" + std::wstring(1018, L'\U0001F600')));
        }
    });
}

// Text that comes in through an argument must not be read as a format again: the %s, %d and %n in
// the path have no arguments of their own. zvLogWrite takes its text as it is and adds no tag,
// whereas the level calls do format, so "100%%" becomes "100%".
TEST_F(LogChild, FormatTextsInArgumentsStayLiteral) {
    IN_CHILD([] {
        kptest::TempDir dir;
        const std::string path = dir.path() + "/lit.log";
        zvLogInit(12, plat::Utf8ToWide(path).c_str(), &gInstance);
        zvLogDebug(L"CKivoPlayerDoc::OnOpenDocument - %s", L"/m/a%sb%d%n.mkv");
        // 1 << 40 needs more than 32 bits, so a value cut to int would show at once. The narrow
        // string checks that %s also takes UTF-8 and converts it.
        zvLogError(L"size %I64d of %s", static_cast<int64_t>(1) << 40, std::string("utf8 \xC3\xA9"));
        zvLogWrite(L"raw %s %d");
        zvLogDebug(L"100%% done");
        const std::vector<std::wstring> expect = {L"DBG: CKivoPlayerDoc::OnOpenDocument - /m/a%sb%d%n.mkv",
                                                  L"ERR: size 1099511627776 of utf8 \u00e9", L"raw %s %d",
                                                  L"DBG: 100% done"};
        CHILD_CHECK(kptest::KeptLogLines() == expect);
        const LogFile f = ReadLog(path);
        CHILD_CHECK_EQ(f.lines.size(), expect.size());
        for (std::size_t i = 0; i < f.lines.size() && i < expect.size(); ++i) {
            CHILD_CHECK(HasTimePrefix(f.lines[i], L"12 - " + expect[i]));
        }
    });
}

// ---- threads

TEST_F(LogChild, ThreadsGiveIntactLines) {
    // Each thread fills its lines with 40 copies of its own letter, so two lines mixed together
    // show as a foreign letter or a wrong length. Eight threads with 150 lines each must give
    // 1,200 lines.
    IN_CHILD([] {
        kptest::TempDir dir;
        const std::string path = dir.path() + "/threads.log";
        zvLogInit(12, plat::Utf8ToWide(path).c_str(), &gInstance);
        constexpr int N = 8, M = 150;
        std::vector<std::thread> threads;
        for (int t = 0; t < N; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < M; ++i)
                    zvLogDebug(L"thread %d line %d %s", t, i, std::wstring(40, L'a' + t));
            });
        }
        for (auto& th : threads) th.join();

        std::set<std::pair<int, int>> seen;
        const LogFile f = ReadLog(path);
        CHILD_CHECK(f.bomOnce);
        CHILD_CHECK(f.crlfOnly);
        CHILD_CHECK_EQ(f.lines.size(), static_cast<std::size_t>(N * M));
        bool intact = true;
        for (const std::wstring& line : f.lines) {
            int t = -1, i = -1;
            // The tail is the blank and the 40 letters, 41 characters. The test for shorter lines
            // keeps the unsigned subtraction from wrapping round.
            const std::size_t tail = line.size() >= 41 ? line.size() - 41 : 0;
            // The order of these conditions matters: the length is checked before the scan starts
            // at position 13, and t is checked before it picks the expected letter. The line is
            // then rebuilt from the two numbers and compared, because the scan alone would accept
            // other text after them.
            if (line.size() < 13 + 41 ||
                std::swscanf(line.c_str() + 13, L"12 - DBG: thread %d line %d", &t, &i) != 2 || t < 0 ||
                t >= N ||
                !HasTimePrefix(line.substr(0, tail), plat::Format(L"12 - DBG: thread %d line %d", t, i)) ||
                line.substr(tail) != L" " + std::wstring(40, L'a' + t)) {
                intact = false;
                continue;
            }
            seen.insert({t, i});
        }
        CHILD_CHECK(intact);
        // A set drops duplicates, so 1,200 different pairs in 1,200 lines mean that no line was
        // lost and none was written twice.
        CHILD_CHECK_EQ(seen.size(), static_cast<std::size_t>(N * M));
        CHILD_CHECK_EQ(kptest::KeptLogLines().size(), static_cast<std::size_t>(N * M));
    });
}

// Named after the test process, so that it can remove what its child left behind.
std::string ExitLogPath(pid_t testProcess) {
    return plat::WideToUtf8(plat::TempFolder()) + "/kp-exit-" + std::to_string(testProcess) + ".log";
}

TEST_F(LogChild, ThreadsMayLogWhileTheProcessExits) {
    // Static destruction runs while the threads still log: the lock and the kept lines must
    // outlive it (the sanitizer builds report a use after destruction).
    EXPECT_EXIT(
        {
            const std::string path = ExitLogPath(::getppid());
            zvLogInit(12, plat::Utf8ToWide(path).c_str(), &gInstance);
            std::atomic<int> started{0};
            for (int t = 0; t < 4; ++t) {
                // Detached, so that nothing waits for these endless loops and they are still
                // logging when std::exit runs. The reference to started stays valid because
                // std::exit does not unwind the stack frame that holds it.
                std::thread([&started, t] {
                    started.fetch_add(1);
                    for (;;) zvLogDebug(L"busy %d", t);
                }).detach();
            }
            while (started.load() < 4) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The child built the name from getppid(), which is the id this process gets from getpid(), so
    // both reach the same file.
    std::remove(ExitLogPath(::getpid()).c_str());
}

// ---- kept lines, outputs and the send cursor

class RecordingOutput : public zvLogOutput {
  public:
    // The vector is borrowed, not owned, and must outlive the output, which is handed over to the
    // log as a unique_ptr.
    explicit RecordingOutput(std::vector<int64_t>* seen, bool logs) : seen_(seen), logs_(logs) {}
    void OnLogLine(zvLogLines& lines, int64_t index) override {
        seen_->push_back(index);
        // Peek is used because it leaves the current index alone, while GetAt would move it.
        CHILD_CHECK(lines.Peek(index) != nullptr);
        // An output that logs itself must not be re-entered.
        if (logs_) zvLogDebug(L"from output");
    }
    // Line indexes start at 0, so -100 cannot be mistaken for one and marks where in the sequence
    // the shutdown came.
    void OnLogShutdown() override { seen_->push_back(-100); }

  private:
    std::vector<int64_t>* seen_;
    bool logs_;
};

// Sends every line after its own cursor, as the LAN channel does.
class SenderOutput : public zvLogOutput {
  public:
    explicit SenderOutput(std::vector<std::wstring>* sent) : sent_(sent) {}
    // Ignores the index it is given and catches up from its own cursor, so lines added without a
    // notification are sent too. With the cursor at -1 it starts at index 0; if older lines have
    // been dropped meanwhile, it starts at the first one still held, so Peek does not return null.
    void OnLogLine(zvLogLines& lines, int64_t) override {
        for (int64_t i = std::max(lines.GetSendCursor() + 1, lines.GetFirstIndex()); i < lines.GetCount();
             ++i) {
            sent_->push_back(*lines.Peek(i));
            lines.SetSendCursor(i);
        }
    }

  private:
    std::vector<std::wstring>* sent_;
};

TEST_F(LogChild, OutputsReceiveKeptLinesAndTheSenderMissesNone) {
    IN_CHILD([] {
        // Static because the maker lambdas capture nothing and can reach only such variables; this
        // also keeps the vectors alive as long as the outputs that point to them.
        static std::vector<int64_t> consoleSeen;
        static std::vector<std::wstring> sent;
        static int consoleMade = 0, lanFlagsAtStart = -1;
        static void* consoleInstance = nullptr;
        // Must be registered before zvLogInit, which runs the makers itself: the checks right
        // after it already expect the console maker to have been called once.
        zvLogSetOutputMaker(ZV_LOG_CONSOLE, [](void* instance) {
            ++consoleMade;
            consoleInstance = instance;
            zvLogAddOutput(std::make_unique<RecordingOutput>(&consoleSeen, true));
        });
        zvLogSetOutputMaker(ZV_LOG_LAN, [](void*) {
            lanFlagsAtStart = zvConsoleV2::GetFlags();
            zvLogAddOutput(std::make_unique<SenderOutput>(&sent));
        });
        // 6 combines bits 2 and 4, so both makers run. No path is needed, as bit 8 is not set.
        zvLogInit(6, nullptr, &gInstance);
        CHILD_CHECK_EQ(consoleMade, 1);
        CHILD_CHECK(consoleInstance == &gInstance);
        CHILD_CHECK_EQ(lanFlagsAtStart, 6);  // the flag word is stored before the LAN channel starts

        zvLogDebug(L"a");
        {
            // Painting the console reads every line by index and moves the current index.
            zvLock& lock = zvConsoleV2::GetLock();
            // GetLines gives a reference to the shared list, so the lock is held for the whole
            // time the list is in use, not just while fetching it.
            lock.Lock(ZV_INFINITE);
            zvLogLines& lines = zvConsoleV2::GetLines();
            for (int64_t i = 0; i < lines.GetCount(); ++i) lines.GetAt(i);
            CHILD_CHECK_EQ(lines.GetCurrentIndex(), lines.GetCount() - 1);
            lock.Unlock();
        }
        // This line gets index 2 and the recording output then adds its own at index 3. The sender
        // has to run after that within the same delivery, otherwise index 3 would still be unsent
        // when sent is compared below.
        zvLogDebug(L"b");
        const std::vector<std::wstring> kept = kptest::KeptLogLines();
        // Each level line is followed by the output's own line, kept but not handed on again.
        const std::vector<std::wstring> expect = {L"DBG: a", L"DBG: from output", L"DBG: b",
                                                  L"DBG: from output"};
        CHILD_CHECK(kept == expect);
        CHILD_CHECK((consoleSeen == std::vector<int64_t>{0, 2}));
        // The console's painting did not move the sender: it sent every line, the outputs' own too.
        CHILD_CHECK(sent == expect);

        // Tells the outputs once and detaches them, but does not end the keeping of lines: the
        // next one raises the kept count to 5 while the sender stays at 4.
        zvLogShutdown();
        CHILD_CHECK((consoleSeen == std::vector<int64_t>{0, 2, -100}));
        zvLogDebug(L"c");  // still kept, no output left
        CHILD_CHECK_EQ(kptest::KeptLogLines().size(), 5u);
        CHILD_CHECK_EQ(sent.size(), 4u);
    });
}

// Bit 4 has two effects that are separate: it keeps lines and it starts the console. A null
// instance prevents only the second.
TEST_F(LogChild, ConsoleNeedsAnInstanceHandle) {
    IN_CHILD([] {
        static int made = 0;
        zvLogSetOutputMaker(ZV_LOG_CONSOLE, [](void*) { ++made; });
        zvLogInit(4, nullptr, nullptr);
        zvLogDebug(L"kept anyway");
        CHILD_CHECK_EQ(made, 0);
        CHILD_CHECK_EQ(kptest::KeptLogLines().size(), 1u);
    });
}

// Five lines more than the limit push out indexes 0 to 4. GetCount is therefore the index the next
// line will get, not the number of lines held; that number is GetCount minus GetFirstIndex.
TEST_F(LogChild, KeptLinesAreCappedAndAddLineTrims) {
    IN_CHILD([] {
        zvLogInit(4, nullptr, &gInstance);
        for (std::size_t i = 0; i < ZV_LOG_KEPT_MAX + 5; ++i) zvLogDebug(L"n %d", static_cast<int>(i));
        zvLock& lock = zvConsoleV2::GetLock();
        lock.Lock(ZV_INFINITE);
        zvLogLines& lines = zvConsoleV2::GetLines();
        CHILD_CHECK_EQ(lines.GetFirstIndex(), 5);
        CHILD_CHECK_EQ(lines.GetCount(), static_cast<int64_t>(ZV_LOG_KEPT_MAX + 5));
        CHILD_CHECK(lines.GetAt(4) == nullptr);
        CHILD_CHECK(lines.GetAt(5) && *lines.GetAt(5) == L"DBG: n 5");
        lock.Unlock();

        // Only the text before the first line break is kept, so "line2" disappears.
        std::wstring a = L"line1\nline2 \t\r\n";
        zvLogAddLine(a);
        std::wstring b = L" \r\n\t";
        zvLogAddLine(b);  // empty after trimming: not kept
        std::wstring c = L"tail  ";
        zvLogAddLine(c);
        zvLogAppendRaw(L"");
        const std::vector<std::wstring> kept = kptest::KeptLogLines();
        // "line1" and "tail" standing next to each other proves that neither the blank text nor
        // the empty raw line left an entry between them.
        CHILD_CHECK(kept.size() >= 2 && kept[kept.size() - 2] == L"line1" && kept.back() == L"tail");
        CHILD_CHECK_EQ(kept.size(), ZV_LOG_KEPT_MAX);
    });
}

// ---- the line list itself (no process-wide state)

TEST(LogLines, IndexesSurviveDroppingAndCursorsAreIndependent) {
    // Holds three lines. Of the six texts the empty one is skipped without using an index, so a to
    // e get 0 to 4 and only c, d and e remain, at 2 to 4.
    zvLogLines lines(3);
    EXPECT_EQ(lines.GetCurrentIndex(), -1);
    EXPECT_EQ(lines.GetSendCursor(), -1);
    EXPECT_EQ(lines.GetAt(0), nullptr);
    for (const wchar_t* s : {L"a", L"", L"b", L"c", L"d", L"e"}) lines.AppendRaw(s);
    EXPECT_EQ(lines.GetCount(), 5);  // the empty line is not kept
    EXPECT_EQ(lines.GetFirstIndex(), 2);
    EXPECT_EQ(lines.GetAt(1), nullptr);
    EXPECT_EQ(lines.GetCurrentIndex(), -1);  // a miss moves nothing
    ASSERT_NE(lines.GetAt(2), nullptr);
    EXPECT_EQ(*lines.GetAt(2), L"c");
    EXPECT_EQ(*lines.GetAt(4), L"e");
    EXPECT_EQ(lines.GetCurrentIndex(), 4);
    EXPECT_EQ(lines.GetAt(5), nullptr);
    // The two positions must not influence each other: setting this one leaves the current index
    // at 4, and so does the Peek that follows.
    lines.SetSendCursor(2);
    EXPECT_EQ(*lines.Peek(3), L"d");
    EXPECT_EQ(lines.GetCurrentIndex(), 4);
    EXPECT_EQ(lines.GetSendCursor(), 2);

    // Drops the lines but not the numbering, so old indexes give null instead of pointing to newer
    // lines, and the next line gets index 5.
    lines.Free();
    EXPECT_EQ(lines.GetCount(), 5);  // indexes keep counting
    EXPECT_EQ(lines.Peek(4), nullptr);
    lines.AppendRaw(L"f");
    EXPECT_EQ(*lines.Peek(5), L"f");

    // Unlike Free, this also starts the numbering again at 0 and puts both positions back to -1.
    lines.Reset();
    EXPECT_EQ(lines.GetCount(), 0);
    EXPECT_EQ(lines.GetCurrentIndex(), -1);
    EXPECT_EQ(lines.GetSendCursor(), -1);
}

// "ab" plus the emoji is 4 UTF-16 units. With a limit of 3 only half of the pair would fit, so the
// whole character goes and 2 units remain; with 4 the text stays as it is.
TEST(LogLines, CutNeverSplitsACharacter) {
    struct Case {
        std::wstring text;
        std::size_t max;
        std::wstring expect;
    };
    const Case cases[] = {
        {L"abc", 3, L"abc"},
        {L"abcd", 3, L"abc"},
        {L"ab\U0001F600", 3, L"ab"},
        {L"ab\U0001F600", 4, L"ab\U0001F600"},
        {L"", 0, L""},
    };
    for (const Case& c : cases) {
        // The function shortens its argument in place, so it works on a copy of the constant case.
        std::wstring t = c.text;
        zvLogCutToUnits(t, c.max);
        EXPECT_EQ(t, c.expect);
    }
}

}  // namespace
