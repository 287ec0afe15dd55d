/*
 * Computes control positions, time text, volume steps and seek requests from plain values, without
 * touching a window. The layout functions start from a copy of the current rectangles and replace
 * only what depends on the size. KivoSeekFollower is the one part with state: Request records a
 * value and Poll hands it to the engine once no seek is pending.
 */
#include "app/panels/PanelLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/format.h"

int KivoPanelMinimumWidth(int initialVolumeWidth, int playWidth, int gap) {
    // The division is on integers, so 101 gives 151. With volume 100, button 40 and gap 30 the
    // result is 2 * (150 + 140 + 120) = 820.
    const double half = 3 * initialVolumeWidth / 2;
    return static_cast<int>(2.0 * (half + 3.5 * playWidth + 4.0 * gap));
}

KivoPanelRects KivoLayoutPanel(int pW, const KivoPanelRects& cur, const KivoPanelInitial& initial, int g) {
    KivoPanelRects r = cur;
    const int bW = cur.play.width;
    const int volumeWidth = 3 * initial.volumeWidth / 2;

    r.seek.width = pW - 2 * g - initial.timeWidth;
    r.time.x = pW - g - initial.timeWidth;
    r.time.width = initial.timeWidth;
    r.volume.x = pW - g - volumeWidth;
    r.volume.width = volumeWidth;
    r.mute.x = r.volume.x - cur.mute.width;
    r.playList.x = g;
    r.playList.width = initial.playListWidth;

    for (wxRect* b : {&r.play, &r.next, &r.stop, &r.prev, &r.open}) b->width = bW;
    // Play is centred first and the others are placed outwards from it. For width 820, button 40
    // and gap 30: Play 390, Next 460, Stop 530, Prev 320, Open 250.
    r.play.x = pW / 2 - bW / 2;
    r.next.x = r.play.x + bW + g;
    r.stop.x = r.next.x + bW + g;
    r.prev.x = r.play.x - g - bW;
    r.open.x = r.prev.x - g - bW;
    return r;
}

KivoTitleRects KivoLayoutTitle(int tW, int tH, const KivoTitleRects& cur, const KivoTitleRects& initial) {
    KivoTitleRects r = cur;
    const int m = cur.menu.x;
    auto place = [tH](wxRect& b, const wxRect& b0, int left, int shrink) {
        b.x = left;
        b.width = b0.width - shrink;
        b.height = b0.height - shrink;
        // The 2 makes up for the shrink: in a bar 30 high, a 20-high button is drawn 18 high at 6,
        // with 6 left below.
        b.y = (tH - b0.height + 2) / 2;
    };
    place(r.menu, initial.menu, m, 0);
    // Placed from the right edge inwards, since each position depends on the button before it.
    place(r.close, initial.close, tW - m - initial.close.width, 2);
    place(r.fullscreen, initial.fullscreen, r.close.x - 3 * m / 2 - initial.fullscreen.width, 2);
    place(r.minimize, initial.minimize, r.fullscreen.x - 3 * m / 2 - initial.minimize.width, 2);
    return r;
}

std::wstring KivoClockText(int64_t microseconds) {
    // Fractions are cut off, not rounded: 3,725,900,000 gives 3725 s, "01:02:05".
    const int64_t s = microseconds / 1000000;
    return plat::Format(L"%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60),
                        static_cast<int>(s % 60));
}

KivoTimeState KivoComputeTime(const KivoEngineClock& clock, int64_t duration) {
    KivoTimeState t;
    // Raised to 0 first, because the clamp of the position needs an upper end not below its lower
    // one.
    duration = std::max<int64_t>(duration, 0);
    int64_t position = 0;
    // An infinite clock matches neither branch and leaves the position at 0. The finite one is
    // limited before the cast, as converting a double outside the int64_t range is undefined.
    if (clock.hasState) {
        // A stale clock reads NaN; the file is then on its way to the pending seek target.
        if (std::isnan(clock.clock))
            position = clock.seekPosition;
        else if (std::isfinite(clock.clock))
            position = static_cast<int64_t>(std::clamp(clock.clock * 1000000.0, -9.0e18, 9.0e18));
    }
    t.position = std::clamp<int64_t>(position, 0, duration);
    // Both factors stay below 2^63 / 10000 for any real file.
    if (duration > 0) t.sliderPosition = static_cast<int>(t.position * kSeekRange / duration);
    t.text = KivoClockText(t.position) + L" / " + KivoClockText(duration);
    return t;
}

int KivoVolumeForScroll(int code, int current, int thumb) {
    // Results are not limited here: page up from 5 gives -5.
    switch (code) {
        case 2:
            return current - 10;
        case 3:
            return current + 10;
        case 4:
        case 5:
            return thumb;
        default:
            return current;
    }
}

bool KivoSeekFollower::Request(int value) {
    if (waiting_) {
        // The newest value replaces the waiting one: 100, 200 and 300 during one pending seek lead
        // to a single seek to 300.
        wanted_ = value;
        return Poll();
    }
    if (haveLast_ && value == last_) return false;
    wanted_ = value;
    waiting_ = true;
    return Poll();
}

bool KivoSeekFollower::Poll() {
    if (!waiting_) return false;
    if (engine_.isSeekPending && engine_.isSeekPending()) return true;
    // The state is settled before the engine is called, so a Poll made from within that call finds
    // nothing waiting.
    waiting_ = false;
    haveLast_ = true;
    last_ = wanted_;
    if (engine_.seek) engine_.seek(wanted_);
    return false;
}

void KivoSeekFollower::Reset() {
    // The old numbers may stay, as they are read only while their flags are set.
    haveLast_ = false;
    waiting_ = false;
}
