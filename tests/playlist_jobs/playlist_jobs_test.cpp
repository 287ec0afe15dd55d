// AddFiles in the background: the worker's collection, the newest-result rule and the release of
// every job, with a poster the test controls (hold, reorder, drop), and a stress run for
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <set>

#include "playlist/playlist_fixture.h"
#include "zvFFMpeg/zvCueSheet.h"

using namespace pltest;

namespace {

// Keeps what the workers post until the test delivers it; can refuse posts (a window gone).
class HeldPoster {
  public:
    CPlayList::Poster Make() {
        return [this](uint64_t serial) {
            std::lock_guard<std::mutex> lock(m_);
            if (refuse_) return false;
            posted_.push_back(serial);
            cv_.notify_all();
            return true;
        };
    }
    // Waits until `count` results are held (or gives up after a while).
    bool WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return posted_.size() >= count; });
    }
    std::deque<uint64_t> Take() {
        std::lock_guard<std::mutex> lock(m_);
        std::deque<uint64_t> out;
        out.swap(posted_);
        return out;
    }
    void Refuse(bool r) {
        std::lock_guard<std::mutex> lock(m_);
        refuse_ = r;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<uint64_t> posted_;
    bool refuse_ = false;
};

class JobsHost : public ListHost {
  public:
    JobsHost() {
        list.SetPoster(poster.Make());
        list.SetCurrentItemSink([this](int id) { current.push_back(id); });
    }
    // Delivers every held result in the given order ("reverse" or as posted).
    void Deliver(bool reverse = false) {
        auto held = poster.Take();
        if (reverse) std::reverse(held.begin(), held.end());
        for (uint64_t s : held) list.OnAddFilesResult(s);
    }
    std::wstring CurrentPath() const {
        const PlayListItem* item = current.empty() ? nullptr : list.GetItemById(current.back());
        return item ? item->path : std::wstring();
    }

    HeldPoster poster;
    std::vector<int> current;
};

TEST(PlayListJobs, MethodsCollectTheirFiles) {
    struct Case {
        const char* name;
        std::string opened;
        int method;
        std::vector<std::wstring> rows;  // empty: nothing listed and no current item
    };
    const std::vector<Case> cases = {
        {"method 0: the file alone", "f/Show 02.mkv", 0, {L"Show 02.mkv"}},
        {"method 1: media of the folder, sorted",
         "f/Show 02.mkv",
         1,
         {L"Other.mkv", L"Show 01.mkv", L"Show 02.mkv", L"Show 03.mkv", L"b.mp3", L"c.flac"}},
        {"method 2: similar names", "f/Show 01.mkv", 2, {L"Show 01.mkv", L"Show 02.mkv", L"Show 03.mkv"}},
        {"method 3: nothing", "f/Show 01.mkv", 3, {}},
        {"method -1: nothing", "f/Show 01.mkv", -1, {}},
        {"a folder that cannot be listed", "gone/Show 01.mkv", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobsHost h;
        for (const char* f : {"f/Show 01.mkv", "f/Show 02.mkv", "f/Show 03.mkv", "f/Other.mkv", "f/b.mp3", "f/c.flac",
                              "f/Show 01.ass", "f/readme.txt", "f/sub/Show 04.mkv"})
            h.File(f);
        h.list.InsertFileList({h.File("elsewhere/old.mkv")});
        h.list.AddFiles(h.Path(c.opened), c.method);
        EXPECT_EQ(h.list.GetRowCount(), 0);  // cleared at once
        ASSERT_TRUE(h.poster.WaitFor(1));
        h.Deliver();
        EXPECT_EQ(h.Texts(), c.rows);
        EXPECT_EQ(h.Saved().size(), c.rows.size());
        ASSERT_EQ(h.current.size(), 1u);
        if (c.rows.empty()) {
            EXPECT_EQ(h.current[0], 0);
        } else {
            EXPECT_EQ(h.CurrentPath(), h.Path(c.opened));
            ASSERT_EQ(h.SelectedRows().size(), 1u);
            EXPECT_EQ(h.list.GetItemAt(h.SelectedRows()[0])->path, h.Path(c.opened));
        }
        EXPECT_EQ(h.list.GetJobCount(), 0u);
    }
}

TEST(PlayListJobs, OnlyTheNewestResultIsInsertedOnce) {
    JobsHost h;
    for (const char* f : {"a/1.mkv", "a/2.mkv", "b/3.mkv"}) h.File(f);
    // The first result is ready (held) when the second request comes.
    h.list.AddFiles(h.Path("a/1.mkv"), 1);
    ASSERT_TRUE(h.poster.WaitFor(1));
    h.list.AddFiles(h.Path("b/3.mkv"), 1);
    ASSERT_TRUE(h.poster.WaitFor(2));
    auto held = h.poster.Take();
    // The newer result first, then the older one, then the newer one again.
    std::sort(held.begin(), held.end(), std::greater<>());
    held.push_back(held.front());
    for (uint64_t s : held) h.list.OnAddFilesResult(s);
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"3.mkv"}));
    EXPECT_EQ(h.current.size(), 1u);
    EXPECT_EQ(h.list.GetJobCount(), 0u);
}

TEST(PlayListJobs, AListReplacementCallsOffThePendingJob) {
    JobsHost h;
    h.File("r/clip.mkv");
    h.File("r/t.wav");
    const std::wstring cue = h.File("r/s.cue", CueText("S", {"t.wav"}, {"T"}));
    h.list.AddFiles(h.Path("r/clip.mkv"), 1);
    ASSERT_TRUE(h.poster.WaitFor(1));
    // A ".cue" opened meanwhile: the late result must not land in the sheet's list.
    h.list.ClearList();
    auto sheet = std::make_unique<zvCueSheet>();
    sheet->Init();
    sheet->Load(cue);
    h.list.InsertCueSheet(std::move(sheet));
    h.Deliver();
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"S", L"01 - T"}));
    EXPECT_TRUE(h.current.empty());
    // Add Folder replaces the list the same way.
    h.list.AddFiles(h.Path("r/clip.mkv"), 1);
    ASSERT_TRUE(h.poster.WaitFor(1));
    h.list.ReplaceList({h.Path("r/t.wav")});
    h.Deliver();
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"t.wav"}));
    EXPECT_EQ(h.list.GetJobCount(), 0u);
}

TEST(PlayListJobs, ARefusedPostLeavesNothingBehind) {
    JobsHost h;
    h.File("d/a.mkv");
    h.poster.Refuse(true);
    h.list.AddFiles(h.Path("d/a.mkv"), 1);
    h.list.AddFiles(h.Path("d/a.mkv"), 0);
    // Nothing arrives; the jobs are released when the window stops them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(h.list.GetRowCount(), 0);
    h.list.StopJobs();
    EXPECT_EQ(h.list.GetJobCount(), 0u);
    EXPECT_TRUE(h.current.empty());
}

TEST(PlayListJobs, StopJoinsTheWorkerAndPostsNothing) {
    JobsHost h;
    for (int i = 0; i < 3000; ++i) h.File("big/f" + std::to_string(i) + ".mkv");
    // Stopped right away: the walk ends between entries and nothing is posted.
    h.list.AddFiles(h.Path("big/f1.mkv"), 2);
    h.list.StopJobs();
    EXPECT_EQ(h.list.GetJobCount(), 0u);
    EXPECT_TRUE(h.poster.Take().empty());
}

int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// 50 requests: AddFiles on folders of different sizes, ".cue" opens and Add Folder, with
// results delivered late and out of order. The list ends as exactly the last request's.
TEST(PlayListJobs, StressEndsWithTheLastRequestsList) {
    // A sanitizer starts a thread of its own with the first thread: let it do so before counting.
    std::thread([] {}).join();
    const int threadsBefore = ThreadCount();
    {
        JobsHost h;
        const std::vector<int> sizes = {0, 1, 7, 40, 200};
        for (std::size_t f = 0; f < sizes.size(); ++f)
            for (int i = 0; i < sizes[f]; ++i)
                h.File("s" + std::to_string(f) + "/e" + std::to_string(1000 + i) + ".mkv");
        h.File("s1/t.wav");
        const std::wstring cue = h.File("s1/album.cue", CueText("Album", {"t.wav"}, {"A"}));
        std::mt19937 random(19);
        std::vector<std::wstring> expected;
        for (int request = 0; request < 50; ++request) {
            const std::size_t f = random() % sizes.size();
            const int kind = static_cast<int>(random() % 5);
            const std::string folder = "s" + std::to_string(f);
            if (kind == 0) {
                h.list.ClearList();
                auto sheet = std::make_unique<zvCueSheet>();
                sheet->Init();
                sheet->Load(cue);
                h.list.InsertCueSheet(std::move(sheet));
                expected = h.Texts();
                ASSERT_EQ(expected, (std::vector<std::wstring>{L"Album", L"01 - A"}));
            } else if (kind == 1) {
                std::vector<std::wstring> paths;
                zvMediaFileCollector().Collect(h.Path(folder), paths);
                const int rows = h.list.ReplaceList(paths);
                expected = h.Texts();  // what Add Folder listed must survive every late result
                ASSERT_EQ(rows, static_cast<int>(expected.size()));
            } else {
                // The opened file may be absent from a small folder: then only its folder counts.
                const std::wstring opened = h.Path(folder + "/e1000.mkv");
                h.list.AddFiles(opened, 1);
                std::vector<std::wstring> names;
                for (int i = 0; i < sizes[f]; ++i) names.push_back(L"e" + std::to_wstring(1000 + i) + L".mkv");
                if (f == 1) names.push_back(L"t.wav");
                std::sort(names.begin(), names.end());
                expected = names;
            }
            // Some results are delivered now (in a random order), the rest later.
            if (random() % 3 == 0) {
                auto held = h.poster.Take();
                std::shuffle(held.begin(), held.end(), random);
                for (uint64_t s : held) h.list.OnAddFilesResult(s);
            }
        }
        // The last AddFiles (if the last request was one) must still deliver; then drain.
        for (int round = 0; round < 200 && h.list.GetNewestJob(); ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            auto held = h.poster.Take();
            std::shuffle(held.begin(), held.end(), random);
            for (uint64_t s : held) h.list.OnAddFilesResult(s);
        }
        EXPECT_EQ(h.list.GetNewestJob(), 0u);
        EXPECT_EQ(h.Texts(), expected);
        const std::vector<std::wstring> texts = h.Texts();
        EXPECT_EQ(std::set<std::wstring>(texts.begin(), texts.end()).size(), texts.size());
        h.list.StopJobs();
        EXPECT_EQ(h.list.GetJobCount(), 0u);
        h.Deliver();  // late results of released jobs change nothing
        EXPECT_EQ(h.Texts(), expected);
    }
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

}  // namespace
