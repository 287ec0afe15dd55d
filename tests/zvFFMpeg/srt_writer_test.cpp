/*
 * Exercises the SRT writer at three levels: time formatting, exact file bytes and failure
 * handling, and a full trip from SMI text to a file that libavformat reads back. Tracks are either
 * built by hand with Track or parsed from SAMI text with Loaded, then handed to the write
 * functions. DemuxSrt closes the loop, so the last conversion is judged by an independent parser
 * as well as by our own byte strings. Files live in a temporary folder per test, except the one
 * WriteTempSrt places in the program's temp folder.
 */
#include "zvFFMpeg/zvSmiSubtitleCache.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <filesystem>

#include "common/test_support.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

// Negative times clamp to zero and hours may outgrow two digits. INT32_MAX is the upper edge:
// 2147483647 ms is 596 h, 31 min, 23 s and 647 ms.
TEST(SrtWriter, TimeTable) {
    struct Case {
        int32_t ms;
        const wchar_t* text;
    } cases[] = {
        {0, L"00:00:00,000"},          {3723004, L"01:02:03,004"}, {-5, L"00:00:00,000"},
        {360000000, L"100:00:00,000"}, {59999, L"00:00:59,999"},   {INT32_MIN, L"00:00:00,000"},
        {INT32_MAX, L"596:31:23,647"},
    };
    for (const auto& c : cases) EXPECT_EQ(zvFormatSrtTime(c.ms), c.text) << c.ms;
}

zvSmiTrack Track(std::vector<zvSmiCue> cues) {
    zvSmiTrack t;
    t.className = L"KRCC";
    t.cues = std::move(cues);
    return t;
}

// Blank cues, including one holding just an ideographic space, take no number, so the fourth cue
// is written as 2. Outer spaces are trimmed, while the line feed inside a cue stays a bare \n
// among the \r\n line ends.
TEST(SrtWriter, ExactBytesSkippingBlankCues) {
    kptest::TempDir dir;
    const std::string path = dir.Write("out.srt", "an older and much longer file that must go away");
    const zvSmiTrack track = Track({{1000, 2500, L"  first\nsecond  "},
                                    {2500, 3000, L" \u3000 "},
                                    {3000, 4000, L""},
                                    {3723004, 3725000, L"\uAC00\u00E9"}});
    ASSERT_TRUE(zvWriteSrtFile(track, plat::Utf8ToWide(path)));
    EXPECT_EQ(kptest::ReadFileBytes(path),
              "\xEF\xBB\xBF"
              "1\r\n00:00:01,000 --> 00:00:02,500\r\nfirst\nsecond\r\n\r\n"
              "2\r\n01:02:03,004 --> 01:02:05,000\r\n\xEA\xB0\x80\xC3\xA9\r\n\r\n");

    // A track with nothing to show is still a success, and it leaves the three-byte mark alone.
    // This also proves that the previous, longer content was truncated.
    ASSERT_TRUE(zvWriteSrtFile(Track({{0, 1, L"\t"}}), plat::Utf8ToWide(path)));
    EXPECT_EQ(kptest::ReadFileBytes(path), "\xEF\xBB\xBF");
}

// The link must be refused without following it, which is why the target's content is checked as
// well as the return value.
TEST(SrtWriter, RefusesLinksAndRemovesFailedFiles) {
    kptest::TempDir dir;
    const std::string target = dir.Write("target.txt", "keep");
    const std::string link = dir.path() + "/link.srt";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(zvWriteUtf8BomFile(plat::Utf8ToWide(link), L"x"));
    EXPECT_EQ(kptest::ReadFileBytes(target), "keep");
    EXPECT_FALSE(zvWriteUtf8BomFile(dir.wpath() + L"/no/such/folder/x.srt", L"x"));
    // Devices and FIFOs are refused, and never removed.
    EXPECT_FALSE(zvWriteUtf8BomFile(L"/dev/null", L"x"));
    EXPECT_TRUE(std::filesystem::exists("/dev/null"));
    // Nothing reads from this FIFO, so an ordinary blocking open for writing would hang the test
    // here instead of failing.
    const std::string fifo = dir.path() + "/fifo.srt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(zvWriteUtf8BomFile(plat::Utf8ToWide(fifo), L"x"));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(SrtWriter, AWriteThatFailsOnAnExistingFileRemovesItAndSaysSo) {
    kptest::TempDir dir;
    const std::string path = dir.Write("out.srt", "an older conversion");
    zvSmiTrack track;
    track.cues.push_back({0, 1000, std::wstring(20000, L'x')});
    // The file may grow to 3 bytes in this process for a moment: the mark fits, the text does not.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit returns an error that the writer can handle.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Just the soft limit is lowered; the hard one keeps its value, so an unprivileged process can
    // raise the limit again afterwards.
    small.rlim_cur = 3;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for the whole process and
    // would also hit a report that the test framework writes to a file.
    const bool written = zvWriteSrtFile(track, plat::Utf8ToWide(path));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Without the limit the same write succeeds.
    EXPECT_TRUE(zvWriteSrtFile(track, plat::Utf8ToWide(path)));
    // Mark 3, "1\r\n" 3, the timing line with its line end 12 + 5 + 12 + 2 = 31, the text 20000,
    // and the closing two line ends 4.
    EXPECT_EQ(std::filesystem::file_size(path), 3u + 3u + 31u + 20000u + 4u);
}

zvSmiSubtitleCache Loaded(const std::wstring& doc) {
    zvSmiSubtitleCache cache;
    cache.LoadText(doc);
    return cache;
}

// The lookup falls back in steps: the asked class, then the class that came first in the document,
// then the first key in order, and null when there are no tracks.
TEST(SrtWriter, FindTrackOrder) {
    struct Case {
        const wchar_t* what;
        std::wstring doc;
        std::wstring ask;
        std::wstring chosen;
    } cases[] = {
        {L"asked class", L"<SYNC Start=1><P Class=ENCC>e<P Class=KRCC>k", L"KRCC", L"KRCC"},
        {L"asked in lower case", L"<SYNC Start=1><P Class=ENCC>e<P Class=krcc>k", L"krcc", L"KRCC"},
        {L"first class of the document", L"<SYNC Start=1><P Class=JPCC>j<SYNC Start=2><P Class=ENCC>e",
         L"KRCC", L"JPCC"},
        {L"empty name", L"<SYNC Start=1><P Class=JPCC>j<SYNC Start=2><P Class=ENCC>e", L"", L"JPCC"},
    };
    for (const auto& c : cases) {
        const zvSmiSubtitleCache cache = Loaded(c.doc);
        const zvSmiTrack* t = cache.FindTrack(c.ask);
        ASSERT_NE(t, nullptr) << plat::WideToUtf8(c.what);
        EXPECT_EQ(t->className, c.chosen) << plat::WideToUtf8(c.what);
    }
    zvSmiSubtitleCache cache = Loaded(L"<SYNC Start=1><P Class=JPCC>j<SYNC Start=2><P Class=ENCC>e");
    EXPECT_EQ(cache.GetFirstClassName(), L"ENCC");  // the first key in ordinal order
    // With the remembered document-first class gone, the lookup can no longer answer JPCC and
    // drops to the ordinal order, where ENCC comes first.
    cache.firstClassName.clear();
    EXPECT_EQ(cache.FindTrack(L"KRCC")->className, L"ENCC");
    cache.Clear();
    EXPECT_EQ(cache.FindTrack(L"KRCC"), nullptr);
    EXPECT_EQ(cache.GetFirstClassName(), L"");
    // A failed write must leave the caller's output string alone, so it starts with a value that
    // the call could not produce.
    std::wstring chosen = L"unchanged";
    EXPECT_FALSE(cache.WriteSrt(L"KRCC", L"/nonexistent/x.srt", &chosen));
    EXPECT_EQ(chosen, L"unchanged");
}

// Reads an SRT file through libavformat's demuxer: (start ms, end ms, text) per event.
struct Event {
    int64_t start, end;
    std::string text;
    bool operator==(const Event&) const = default;
};

// Yields an empty list if the file does not open or does not hold exactly one stream, so a
// caller's comparison fails rather than crashes. On a failed open libavformat frees the context
// itself, hence the early return without a close.
std::vector<Event> DemuxSrt(const std::string& path) {
    std::vector<Event> events;
    AVFormatContext* fmt = nullptr;
    const AVInputFormat* srt = av_find_input_format("srt");
    if (avformat_open_input(&fmt, path.c_str(), srt, nullptr) < 0) return events;
    if (avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->nb_streams == 1) {
        const AVRational tb = fmt->streams[0]->time_base;
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(fmt, pkt) >= 0) {
            // Packet times come in the stream's own time base and are converted to milliseconds
            // before they are compared.
            const int64_t s = av_rescale_q(pkt->pts, tb, AVRational{1, 1000});
            const int64_t d = av_rescale_q(pkt->duration, tb, AVRational{1, 1000});
            events.push_back({s, s + d, std::string(reinterpret_cast<char*>(pkt->data), pkt->size)});
            // Each packet read holds a reference to its data; it must be dropped before the next
            // read, after the text has been copied.
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&fmt);
    return events;
}

TEST(SrtWriter, SmiFileConvertsAndReadsBackThroughLibavformat) {
    kptest::TempDir dir;
    const std::string smi =
        dir.Write("movie.smi",
                  "\xEF\xBB\xBF<SAMI><BODY>\r\n"
                  "<SYNC Start=1000><P Class=KRCC>Hello<br>World\r\n"
                  "<SYNC Start=3500><P Class=KRCC>&nbsp;\r\n"
                  "<SYNC Start=4000><P Class=ENCC>english<P Class=KRCC>caf\xC3\xA9 &amp; more\r\n"
                  "<SYNC Start=3723004><P Class=KRCC>late\r\n"
                  "</BODY></SAMI>\r\n");
    zvSmiSubtitleCache cache;
    ASSERT_TRUE(cache.Load(plat::Utf8ToWide(smi)));
    EXPECT_EQ(cache.encoding, 1);
    EXPECT_EQ(cache.sourcePath, plat::Utf8ToWide(smi));

    std::wstring chosen;
    const std::wstring srt = cache.WriteTempSrt(L"KRCC", &chosen);
    ASSERT_FALSE(srt.empty());
    EXPECT_EQ(chosen, L"KRCC");
    const std::string fsSrt = plat::ToFsPath(srt);
    const std::filesystem::path p(fsSrt);
    // The file name is chosen by the callee, so the folder, prefix, extension and owner-only mode
    // are checked instead of a fixed path.
    EXPECT_EQ(p.parent_path(), std::filesystem::path(plat::ToFsPath(plat::ProgramTempFolder())));
    EXPECT_EQ(p.filename().string().rfind("SRT", 0), 0u);
    EXPECT_EQ(p.extension(), ".srt");
    struct stat st {};
    ASSERT_EQ(::stat(fsSrt.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A cue ends where the next one of its class starts: the &nbsp; cue closes the first at 3500
    // and is itself left out. The last cue has no successor and gets 3000 ms, so 3723004 ends at
    // 3726004.
    EXPECT_EQ(DemuxSrt(fsSrt), (std::vector<Event>{{1000, 3500, "Hello\nWorld"},
                                                   {4000, 3723004, "caf\xC3\xA9 & more"},
                                                   {3723004, 3726004, "late"}}));
    ::unlink(fsSrt.c_str());

    // A failed load leaves no track to convert, which shows up as an empty path; a null output
    // pointer is accepted here.
    zvSmiSubtitleCache empty;
    EXPECT_FALSE(empty.Load(dir.wpath() + L"/missing.smi"));
    EXPECT_TRUE(empty.WriteTempSrt(L"KRCC", nullptr).empty());
}

}  // namespace
