/*
 * Computes frame geometry, size limits and captions from plain numbers and strings. The functions
 * keep no state: each result depends on the arguments alone, and the auto-show flags belong to the
 * caller, who passes them in by reference. The flags that KivoAutoShowStep updates have the same
 * meaning as the panelShown and titleShown inputs of KivoLayoutFrame.
 */
#include "app/FrameLayout.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/format.h"
#include "platform/text.h"

KivoFrameRects KivoLayoutFrame(const wxSize& client, int tH, int pH, bool fullScreen, bool panelShown,
                               bool titleShown) {
    KivoFrameRects r;
    if (fullScreen) {
        const int W = client.x, H = client.y;
        r.view = wxRect(0, 0, W, H);
        r.title = wxRect(0, titleShown ? 5 : -tH, W, tH);
        r.panel = wxRect(0, panelShown ? H - pH : H, W, pH);
        return r;
    }
    // For a client of 812 x 614 with tH 30 and pH 60, W is 800 and H is 600: the title starts at y
    // 8, the view at 38 with height 510, and the panel at 548. The clamps keep sizes from going
    // negative in a tiny window.
    const int W = std::max(0, client.x - kFrameInsetLeft - kFrameInsetRight);
    const int H = std::max(0, client.y - kFrameInsetTop - kFrameInsetBottom);
    const int x = kFrameInsetLeft, y = kFrameInsetTop;
    r.title = wxRect(x, y, W, tH);
    r.view = wxRect(x, y + tH, W, std::max(0, H - tH - pH));
    r.panel = wxRect(x, y + H - pH, W, pH);
    return r;
}

bool KivoAutoShowStep(int y, int cH, int pH, int tH, int& panelShown, int& titleShown) {
    const int panelBefore = panelShown, titleBefore = titleShown;
    // Both flags are recomputed on every call, so leaving a zone hides its bar. With cH 1080 and
    // pH 60, y 1021 shows the panel and y 1020 does not.
    panelShown = y > cH - pH ? 1 : 0;
    titleShown = y < tH ? 1 : 0;
    return panelShown != panelBefore || titleShown != titleBefore;
}

wxPoint KivoPreviewPlace(int x, int y, int videoWidth, int videoHeight) {
    int above = 185;
    if (videoWidth != 0) {
        // A 1920 x 1080 video gives 135 + 50 = 185, the same as the value used while the width is
        // unknown. The product is formed in 64 bits, and the clamp to half the int range leaves
        // room for the subtraction below.
        const int64_t h = static_cast<int64_t>(videoHeight) * 240 / videoWidth + 50;
        above = static_cast<int>(std::clamp<int64_t>(h, INT_MIN / 2, INT_MAX / 2));
    }
    return wxPoint(x - 120, y - above);
}

int KivoNearestDisplay(const std::vector<wxRect>& displays, const wxRect& window) {
    int best = -1;
    int64_t bestArea = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const wxRect overlap = displays[i].Intersect(window);
        const int64_t area = overlap.IsEmpty() ? 0 : static_cast<int64_t>(overlap.width) * overlap.height;
        // The strict comparison keeps the earlier display on a tie and leaves best at -1 when
        // nothing overlaps.
        if (area > bestArea) {
            bestArea = area;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) return best;
    // Off every display: the one whose edge is closest to the window's.
    int64_t bestDistance = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const wxRect& d = displays[i];
        // The gap on one axis, 0 where the ranges overlap. A display spanning x 0 to 1919 and a
        // window starting at 2000 are 81 apart. Squared distances are enough for comparing, so no
        // root is taken.
        const int64_t dx = std::max<int64_t>({0, int64_t{d.x} - window.GetRight(), int64_t{window.x} - d.GetRight()});
        const int64_t dy =
            std::max<int64_t>({0, int64_t{d.y} - window.GetBottom(), int64_t{window.y} - d.GetBottom()});
        const int64_t distance = dx * dx + dy * dy;
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

KivoSizeLimits KivoFrameSizeLimits(int panelMinimumWidth, bool keepAspect, int videoWidth, int videoHeight,
                                   const wxSize& frame, const wxSize& view) {
    KivoSizeLimits l;
    if (panelMinimumWidth > 0) l.minWidth = panelMinimumWidth;
    l.extraWidth = frame.x - view.x;
    l.extraHeight = frame.y - view.y;
    // With minWidth 500, extraWidth 12, extraHeight 104 and a 16:9 video, the view is 488 wide and
    // 274.5 high, so minHeight becomes 378 in place of the default 300.
    if (keepAspect && videoWidth > 0 && videoHeight > 0)
        l.ratio = static_cast<float>(videoWidth) / static_cast<float>(videoHeight);
    // The sizing rule's own minimum height for a ratio (single precision, truncated).
    if (l.ratio > 0)
        l.minHeight = static_cast<int>(static_cast<float>(l.minWidth - l.extraWidth) / l.ratio +
                                       static_cast<float>(l.extraHeight));
    return l;
}

std::wstring KivoOneLineCaption(const std::wstring& text) {
    std::wstring line = text;
    for (wchar_t& c : line)
        if ((c >= 0 && c < 0x20) || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029) c = L' ';
    return line;
}

std::wstring KivoCueTrackCaption(const KivoCueCaptionParts& p) {
    std::wstring trackPerformer = p.trackPerformer;
    // Clearing the name also removes its separator below. Track 3 "Dawn" by "Ann" on the sheet
    // "Night" by "ANN" reads "Track 3 - Dawn from ANN - Night".
    if (!p.sheetPerformer.empty() && plat::EqualsNoCase(trackPerformer, p.sheetPerformer)) trackPerformer.clear();
    const bool hasTrackPerformer = !trackPerformer.empty();
    return plat::Format(L"Track %d %s%s%s%s%s%s%s%s", p.trackNumber,
                        hasTrackPerformer || !p.trackTitle.empty() ? L" - " : L"", trackPerformer,
                        hasTrackPerformer ? L" - " : L"", p.trackTitle,
                        !p.sheetPerformer.empty() || !p.sheetTitle.empty() ? L" from " : L"", p.sheetPerformer,
                        !p.sheetTitle.empty() ? L" - " : L"", p.sheetTitle);
}
