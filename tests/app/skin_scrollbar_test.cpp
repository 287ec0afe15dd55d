// The skinned vertical scroll bar: hit tests, thumb and auto-repeat on a fake clock, then beside
// a real list box under the X server.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <map>
#include <vector>

#include "app/controls/SkinVerticleScrollbar.h"
#include "res/skin_test_support.h"

namespace {

using M = CSkinVerticleScrollbarModel;
using T = CSkinScrollTarget;

// Timers on a clock the test moves: each fires every interval from its start until stopped.
class FakeTimers : public CSkinScrollTimers {
  public:
    void Start(int id, int ms) override { timers_[id] = {ms, now_ + ms}; }
    void Stop(int id) override { timers_.erase(id); }
    bool Running(int id) const { return timers_.count(id) != 0; }
    bool AnyRunning() const { return !timers_.empty(); }
    // Moves the clock to `t`, firing what falls due on the way, in time order.
    void RunUntil(int t, M& model) {
        for (;;) {
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->second.due <= t && (next == timers_.end() || it->second.due < next->second.due))
                    next = it;
            if (next == timers_.end()) break;
            now_ = next->second.due;
            next->second.due += next->second.interval;
            model.OnTimer(next->first);
        }
        now_ = t;
    }
    int now() const { return now_; }

  private:
    struct Timer {
        int interval, due;
    };
    std::map<int, Timer> timers_;
    int now_ = 0;
};

class FakeList : public CSkinScrollTarget {
  public:
    void VScroll(int code) override {
        codes.push_back(code);
        times.push_back(clock ? clock->now() : 0);
    }
    int GetScrollPos() const override { return pos; }
    int GetScrollLimit() const override { return limit; }
    int pos = 0, limit = 100;
    std::vector<int> codes, times;
    const FakeTimers* clock = nullptr;
};

class ScrollModel : public ::testing::Test {
  protected:
    void SetUp() override {
        list.clock = &timers;
        model.SetList(&list);
        model.SetHeight(300);
        model.SetFillHandler([this] { ++fills; });
        model.Draw();
    }
    FakeTimers timers;
    FakeList list;
    M model{timers};
    int fills = 0;
};

TEST_F(ScrollModel, GeometryAndThumbFromTheListsPosition) {
    EXPECT_EQ(model.UpArrowRect(), wxRect(0, 11, 12, 26));
    EXPECT_EQ(model.DownArrowRect(), wxRect(0, 263, 12, 26));
    // Step (300 - 98) / 100 = 2.02.
    struct Case {
        int pos, thumbTop;
    } cases[] = {{0, 36}, {50, 137}, {99, 235}, {100, 238}, {150, 238}};
    for (const Case& c : cases) {
        list.pos = c.pos;
        model.Draw();
        EXPECT_EQ(model.GetThumbTop(), c.thumbTop) << c.pos;
        EXPECT_EQ(model.GetThumbStep(), 2);
    }
    // A list far longer than the track still moves the thumb (the step is kept fractional).
    list.limit = 1000;
    list.pos = 500;
    model.Draw();
    EXPECT_EQ(model.GetThumbStep(), 0);
    EXPECT_EQ(model.GetThumbTop(), 137);
    EXPECT_EQ(model.LimitThumbPosition(), 36);
    EXPECT_GT(fills, 0);
}

TEST_F(ScrollModel, HoldingTheDownArrowRepeatsFrom250msEvery50msUntilRelease) {
    model.OnLButtonDown(6, 280);
    EXPECT_TRUE(model.IsDownPressed());
    timers.RunUntil(249, model);
    EXPECT_TRUE(list.codes.empty());
    timers.RunUntil(300, model);
    EXPECT_EQ(list.codes, std::vector<int>{T::SB_LINEDOWN});
    timers.RunUntil(420, model);
    EXPECT_EQ(list.times, (std::vector<int>{300, 350, 400}));
    model.OnLButtonUp(6, 280);
    EXPECT_EQ(list.codes, std::vector<int>(4, T::SB_LINEDOWN));  // plus one at the release
    EXPECT_FALSE(timers.AnyRunning());
    EXPECT_FALSE(model.IsDownPressed());
    timers.RunUntil(2000, model);
    EXPECT_EQ(list.codes.size(), 4u);

    // The up arrow likewise.
    list.codes.clear();
    model.OnLButtonDown(6, 20);
    timers.RunUntil(timers.now() + 360, model);
    model.OnLButtonUp(6, 20);
    EXPECT_EQ(list.codes, std::vector<int>(3, T::SB_LINEUP));
}

TEST_F(ScrollModel, AShortClickScrollsOneLineAndLeavesNoTimerRunning) {
    model.OnLButtonDown(6, 280);
    timers.RunUntil(100, model);
    model.OnLButtonUp(6, 280);
    EXPECT_EQ(list.codes, std::vector<int>{T::SB_LINEDOWN});
    EXPECT_FALSE(timers.Running(M::ID_TIMER_DELAY));
    timers.RunUntil(5000, model);
    EXPECT_EQ(list.codes.size(), 1u);
}

TEST_F(ScrollModel, TrackClicksPageTowardsThePointerAndTheThumbDragScrollsNothing) {
    // Below the thumb (top 36): one page down at the release.
    model.OnLButtonDown(6, 150);
    EXPECT_FALSE(timers.AnyRunning());
    model.OnLButtonUp(6, 150);
    EXPECT_EQ(list.codes, std::vector<int>{T::SB_PAGEDOWN});
    // Above a lower thumb: a page up.
    list.codes.clear();
    list.pos = 80;
    model.Draw();
    ASSERT_GT(model.GetThumbTop(), 100);
    model.OnLButtonDown(6, 60);
    model.OnLButtonUp(6, 60);
    EXPECT_EQ(list.codes, std::vector<int>{T::SB_PAGEUP});

    // Dragging the thumb moves it within its limits and sends the list nothing, even when released
    // away from it.
    list.codes.clear();
    const int top = model.GetThumbTop();
    model.OnLButtonDown(6, top + 5);
    EXPECT_TRUE(model.IsThumbDragging());
    model.OnMouseMove(top + 40);
    EXPECT_EQ(model.GetThumbTop(), top + 40 - 13);
    model.OnMouseMove(5000);
    EXPECT_EQ(model.GetThumbTop(), 300 - 62);
    model.OnMouseMove(-50);
    EXPECT_EQ(model.GetThumbTop(), 36);
    model.OnLButtonUp(6, 200);
    EXPECT_TRUE(list.codes.empty());
    EXPECT_FALSE(model.IsThumbDragging());
    // The release draws the thumb at the list's position again; a move without a drag changes
    // nothing.
    EXPECT_EQ(model.GetThumbTop(), top);
    model.OnMouseMove(150);
    EXPECT_EQ(model.GetThumbTop(), top);
}

TEST_F(ScrollModel, ALimitOfZeroLeavesTheThumbAndItsStepAlone) {
    list.pos = 50;
    model.Draw();
    const int top = model.GetThumbTop(), step = model.GetThumbStep();
    list.limit = 0;
    list.pos = 0;
    model.Draw();
    EXPECT_EQ(model.GetThumbTop(), top);
    EXPECT_EQ(model.GetThumbStep(), step);
    // A drag still moves the thumb, with the step untouched.
    model.OnLButtonDown(6, top + 3);
    model.OnMouseMove(200);
    EXPECT_EQ(model.GetThumbTop(), 187);
    EXPECT_EQ(model.GetThumbStep(), step);
    model.OnLButtonUp(6, 200);
    // Without any list nothing is sent and nothing breaks.
    model.SetList(nullptr);
    model.OnLButtonDown(6, 280);
    model.OnLButtonUp(6, 280);
    model.LineDown();
    model.PageUp();
    EXPECT_EQ(list.codes.size(), 0u);
}

TEST_F(ScrollModel, TheFourRequestsAndALostCapture) {
    model.LineUp();
    model.LineDown();
    model.PageUp();
    model.PageDown();
    EXPECT_EQ(list.codes, (std::vector<int>{T::SB_LINEUP, T::SB_LINEDOWN, T::SB_PAGEUP, T::SB_PAGEDOWN}));
    list.codes.clear();
    const int before = fills;
    model.FillBackground();
    EXPECT_EQ(fills, before + 1);
    model.OnLButtonDown(6, 280);
    timers.RunUntil(320, model);
    model.CancelTracking();
    EXPECT_FALSE(timers.AnyRunning());
    EXPECT_FALSE(model.IsDownPressed());
    timers.RunUntil(1000, model);
    EXPECT_EQ(list.codes.size(), 1u);  // the one repeat before the loss
}

// Beside a real list box of 200 rows, with real pointer events.
TEST(SkinScrollbarWindow, ScrollsAListBoxByLinePageAndRepeat) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(30, 30), wxSize(320, 420),
                              wxBORDER_NONE | wxFRAME_NO_TASKBAR);
    wxArrayString rows;
    for (int i = 0; i < 200; ++i) rows.Add(wxString::Format("row %d", i));
    auto* list = new wxListBox(frame, wxID_ANY, wxPoint(0, 0), wxSize(280, 400), rows);
    auto* bar = new CSkinVerticleScrollbar(frame, wxID_ANY, wxPoint(284, 0), wxSize(-1, 400));
    CListBoxScrollTarget target(list);
    bar->SetList(&target);
    EXPECT_EQ(bar->GetSize().x, 12);
    ASSERT_TRUE(kptest::ShowAndWait(frame, bar));
    kptest::PumpFor(200, [&] { return list->GetCountPerPage() > 1; });
    const int perPage = list->GetCountPerPage();
    ASSERT_GT(perPage, 1);
    EXPECT_EQ(target.GetScrollLimit(), 200 - perPage);
    bar->Draw();
    kptest::PumpFor(100);

    // The fill and the lighter thumb.
    const wxImage img = kptest::WindowImage(bar);
    EXPECT_TRUE(kptest::IsColour(img, 1, 200, wxColour(160, 60, 60)));
    EXPECT_TRUE(kptest::IsColour(img, 6, 36 + 13, wxColour(215, 140, 140)));

    auto waitTop = [&](int want) {
        kptest::PumpFor(500, [&] { return target.GetScrollPos() == want; });
        return target.GetScrollPos();
    };
    wxUIActionSimulator sim;
    auto press = [&](int y) {
        sim.MouseMove(bar->ClientToScreen(wxPoint(6, y)));
        kptest::PumpFor(50);
        sim.MouseDown();
    };
    auto release = [&] {
        sim.MouseUp();
        kptest::PumpFor(100);
    };
    // The toolkit measures the rows of a new list bit by bit and puts off scrolling until it has;
    // a trip to the end and back lets it finish first.
    list->EnsureVisible(199);
    kptest::PumpFor(300);
    list->SetFirstItem(0);
    ASSERT_EQ(waitTop(0), 0);
    // A click on the down arrow: one line.
    press(400 - 20);
    kptest::PumpFor(60);
    release();
    EXPECT_EQ(waitTop(1), 1);
    // Holding it keeps scrolling.
    press(400 - 20);
    kptest::PumpFor(700);
    release();
    kptest::PumpFor(200);
    EXPECT_GE(target.GetScrollPos(), 1 + 3);  // repeats, and the line at the release
    // The list itself gets there (the toolkit glides).
    kptest::PumpFor(1000, [&] { return list->GetTopItem() >= target.GetScrollPos() - 1; });
    EXPECT_GE(list->GetTopItem(), target.GetScrollPos() - 1);
    const int held = target.GetScrollPos();
    kptest::PumpFor(300);
    EXPECT_EQ(target.GetScrollPos(), held);  // nothing after the release
    // A click on the track below the thumb: a page.
    bar->Draw();
    kptest::PumpFor(50);
    const int thumb = bar->Model().GetThumbTop();
    press(thumb + 120);
    kptest::PumpFor(30);
    release();
    EXPECT_EQ(waitTop(held + perPage), held + perPage);
    kptest::PumpFor(1000, [&] { return list->GetTopItem() >= held + perPage - 1; });
    EXPECT_GE(list->GetTopItem(), held + perPage - 1);
    // Dragging the thumb moves only the thumb.
    bar->Draw();
    kptest::PumpFor(50);
    const int top = target.GetScrollPos(), from = bar->Model().GetThumbTop();
    press(from + 13);
    kptest::PumpFor(40);
    sim.MouseMove(bar->ClientToScreen(wxPoint(6, from + 13 + 60)));
    kptest::PumpFor(80);
    EXPECT_EQ(bar->Model().GetThumbTop(), from + 60);
    release();
    EXPECT_EQ(target.GetScrollPos(), top);
    frame->Destroy();
    kptest::PumpFor(20);
}

}  // namespace
