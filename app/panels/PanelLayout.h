// The rules of the control panel and the title bar that need no window: where their controls go
// on a size change, the time text, the volume a scroll code asks for, and the one seek per value.
#pragma once

#include <wx/gdicmn.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/KivoEngine.h"

// ---- control panel ----

// Rectangles of the panel's controls, relative to the panel.
struct KivoPanelRects {
    wxRect play, stop, open, seek, time, playList, mute, volume, next, prev;
};

// Widths of the controls as the dialog template made them (kept from the panel's creation).
struct KivoPanelInitial {
    int volumeWidth = 0;
    int timeWidth = 0;
    int playListWidth = 0;
};

// The narrowest panel whose controls do not overlap: twice one and a half volume sliders, three
// and a half buttons and four gaps.
int KivoPanelMinimumWidth(int initialVolumeWidth, int playWidth, int gap);

// The panel's layout for a panel of this width: every control keeps its top and height; the
// transport row (Open, Prev, Play, Next, Stop) is centred at the Play button's width.
KivoPanelRects KivoLayoutPanel(int panelWidth, const KivoPanelRects& current, const KivoPanelInitial& initial,
                               int gap);

// ---- title bar ----

struct KivoTitleRects {
    wxRect menu, minimize, fullscreen, close;
};

// The title bar's layout: Menu stays at its left margin, Close, Fullscreen and Minimize go to the
// right edge, each drawn two pixels smaller than its template size.
KivoTitleRects KivoLayoutTitle(int barWidth, int barHeight, const KivoTitleRects& current,
                               const KivoTitleRects& initial);

// ---- time text and seek slider ----

inline constexpr int kSeekRange = 10000;

struct KivoTimeState {
    int64_t position = 0;  // microseconds, within [0, duration]
    int sliderPosition = 0;
    std::wstring text;  // "position / duration"
};

// "00:00:00 / 00:00:00" and slider 0 for an unknown or empty duration; a position beyond the
// ends is shown at the end it passed.
KivoTimeState KivoComputeTime(const KivoEngineClock& clock, int64_t durationUs);
// "%02d:%02d:%02d" of the whole seconds.
std::wstring KivoClockText(int64_t microseconds);

// The volume a scroll code of the volume slider asks for: page up/down step by 10 from the
// current position, the thumb codes take the given position, other codes keep the current one.
int KivoVolumeForScroll(int code, int currentPosition, int thumbPosition);

// Seeks the engine once per new slider value. The engine drops a request made while one is
// pending, so a value that arrives then is kept and asked for again once the pending one has
// been served: the last value a drag ends on is always reached.
class KivoSeekFollower {
  public:
    struct Engine {
        std::function<bool()> isSeekPending;
        std::function<void(int value)> seek;  // the slider value to go to
    };
    explicit KivoSeekFollower(Engine engine) : engine_(std::move(engine)) {}

    // A new slider value; true when a value is still waiting (poll again soon).
    bool Request(int value);
    // Asks for the waiting value when the engine is free; true while one is still waiting.
    bool Poll();
    bool Waiting() const { return waiting_; }
    // The end of one press, drag and release: the next press seeks even to the same value.
    void EndGesture() { haveLast_ = false; }
    // A new file or a reset slider: nothing waits, the next value is new whatever it is.
    void Reset();

  private:
    Engine engine_;
    bool haveLast_ = false;
    int last_ = 0;
    bool waiting_ = false;
    int wanted_ = 0;
};
