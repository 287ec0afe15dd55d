// The tip of the tree-list control: shows the whole text of a clipped cell over the cell, fading
// in and out where the desktop can show translucent windows. The window itself is the host.
#pragma once

#include <string>

#include "playlist/treelist/TreeListTypes.h"

class ITreeListTipHost {
  public:
    virtual ~ITreeListTipHost() = default;
    virtual int MeasureText(const std::wstring& text) = 0;  // width in the tip font
    virtual TLPoint OwnerClientToScreen(TLPoint p) = 0;
    virtual TLRect GetWorkArea(const TLRect& screenRect) = 0;  // client area of its display
    virtual void Place(const TLRect& screenRect) = 0;          // shown, never activated
    virtual void Hide() = 0;
    virtual bool IsVisible() = 0;
    virtual void Repaint() = 0;
    virtual void StartTimer(int id, int ms) = 0;
    virtual void StopTimer(int id) = 0;
    virtual void SetAlpha(int alpha) = 0;
};

class CTreeListTipCore {
  public:
    enum { TIMER_FADEIN = 1, TIMER_FADEOUT = 2 };

    // layered: translucency available (a compositor runs).
    void Attach(ITreeListTipHost* host, bool layered);
    void Detach() { m_pHost = nullptr; }

    bool ShowTip(const std::wstring& text, unsigned format, const TLRect& cell);
    void HideTip();
    void OnTimer(int id);

    bool IsLayered() const { return m_bLayered; }
    int GetAlpha() const { return m_nAlpha; }
    const TLRect& GetCellRect() const { return m_rcCell; }
    const TLRect& GetWindowRect() const { return m_rcWindow; }
    const std::wstring& GetText() const { return m_strText; }
    unsigned GetFormat() const { return m_nFormat; }
    int FadeInPeriod() const { return m_nFadeIn / (255 / m_nFadeStep); }
    int FadeOutPeriod() const { return m_nFadeOut / (255 / m_nFadeStep); }

  private:
    ITreeListTipHost* m_pHost = nullptr;
    int m_nFadeStep = 10;
    int m_nFadeIn = 500;
    int m_nFadeOut = 200;
    bool m_bLayered = false;
    int m_nAlpha = 0;
    TLRect m_rcCell;
    TLRect m_rcWindow;
    std::wstring m_strText;
    unsigned m_nFormat = 0;
};
