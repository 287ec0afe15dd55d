/*
 * Shows a tip over a cell whose text doesn't fit and fades it in and out on the host's timers.
 * ShowTip measures the text, places the window and starts the fade-in; HideTip starts the
 * fade-out, and OnTimer moves the opacity one step per tick. Both fades share m_nAlpha, so one
 * that interrupts the other continues from the current opacity.
 */
#include "playlist/treelist/TreeListTip.h"

void CTreeListTipCore::Attach(ITreeListTipHost* host, bool layered) {
    m_pHost = host;
    m_bLayered = layered;
}

bool CTreeListTipCore::ShowTip(const std::wstring& text, unsigned format, const TLRect& cell) {
    if (!m_pHost) return false;
    if (cell.IsEmpty()) {
        HideTip();
        return false;
    }
    if (cell == m_rcCell) return true;
    m_rcCell = cell;
    const int w = m_pHost->MeasureText(text);
    // Five pixels are kept for margins: in a cell 100 wide, text of 95 fits and 96 needs a tip.
    if (w + 5 <= cell.Width()) {
        HideTip();
        return false;
    }
    m_strText = text;
    m_nFormat = format;

    const TLPoint tl = m_pHost->OwnerClientToScreen({cell.left, cell.top});
    TLRect r{tl.x, tl.y, tl.x + cell.Width(), tl.y + cell.Height()};
    r.top -= 1;
    if (format & DT_RIGHT) {
        r.left = r.right - w - 6;
    } else if (format & DT_CENTER) {
        // The excess is split between both sides: text 140 in a cell of 100 gives d = 20, so left
        // moves out 24 and right 22.
        const int d = (w - cell.Width()) / 2;
        r.left = tl.x - d - 4;
        r.right = r.right + d + 2;
    } else {
        r.right = tl.x + w + 4;
        r.left = tl.x - 1;
    }
    // Keep the tip on its display: a cell near the screen edge must not push the text off it.
    const TLRect area = m_pHost->GetWorkArea(r);
    if (!area.IsEmpty()) {
        int dx = 0, dy = 0;
        if (r.right > area.right) dx = area.right - r.right;
        // Tested after the right edge, so a tip wider than the display keeps its start visible.
        if (r.left + dx < area.left) dx = area.left - r.left;
        if (r.bottom > area.bottom) dy = area.bottom - r.bottom;
        if (r.top + dy < area.top) dy = area.top - r.top;
        r.Offset(dx, dy);
    }
    m_rcWindow = r;

    m_pHost->Repaint();
    m_pHost->StopTimer(TIMER_FADEOUT);
    m_pHost->Place(r);
    if (m_bLayered) {
        if (m_nAlpha < 255) {
            m_pHost->StopTimer(TIMER_FADEOUT);
            m_pHost->StartTimer(TIMER_FADEIN, FadeInPeriod());
        }
        m_pHost->SetAlpha(m_nAlpha);
    }
    return true;
}

void CTreeListTipCore::HideTip() {
    if (!m_pHost || !m_pHost->IsVisible()) return;
    if (m_bLayered) {
        m_pHost->StopTimer(TIMER_FADEIN);
        // The window stays up until OnTimer brings the opacity to zero.
        m_pHost->StartTimer(TIMER_FADEOUT, FadeOutPeriod());
    } else {
        m_pHost->Hide();
    }
}

void CTreeListTipCore::OnTimer(int id) {
    if (!m_pHost) return;
    if (id == TIMER_FADEIN) {
        if (m_nAlpha >= 255) {
            m_pHost->StopTimer(TIMER_FADEIN);
            return;
        }
        m_pHost->Repaint();
        m_nAlpha += m_nFadeStep;
        // Steps of 10 overshoot 255, hence the clamp.
        if (m_nAlpha >= 255) {
            m_nAlpha = 255;
            m_pHost->StopTimer(TIMER_FADEIN);
        }
        m_pHost->SetAlpha(m_nAlpha);
    } else if (id == TIMER_FADEOUT) {
        if (m_nAlpha > 0) {
            m_pHost->Repaint();
            m_nAlpha -= m_nFadeStep;
        }
        if (m_nAlpha <= 0) {
            m_nAlpha = 0;
            m_pHost->StopTimer(TIMER_FADEOUT);
            if (m_pHost->IsVisible()) m_pHost->Hide();
        }
        m_pHost->SetAlpha(m_nAlpha);
    }
}
