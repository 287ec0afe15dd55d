// The seek-bar preview's pop-up: a window that is never activated, shows the engine's latest
// preview picture and writes its time on it.
#pragma once

#include <wx/popupwin.h>

#include <functional>

#include "app/KivoEngine.h"

class CKivoSeekPreview : public wxPopupWindow {
  public:
    // The engine is asked for at every paint (null: nothing to show).
    CKivoSeekPreview(wxWindow* parent, std::function<IKivoEngine*()> engine);

    // The engine has made a picture for this time: size the pop-up to it and draw it.
    void ShowTime(int64_t microseconds);
    int64_t GetShownTime() const { return m_nTime; }

  private:
    void OnPaint(wxPaintEvent& event);

    std::function<IKivoEngine*()> m_engine;
    int64_t m_nTime = 0;
};
