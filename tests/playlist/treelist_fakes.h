// Test doubles for the tree-list core: a host with fixed metrics, a recording listener and a
// recording canvas.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "playlist/treelist/TreeListCore.h"

namespace tltest {

// Stands in for everything the tree-list core calls out to, so tests can drive the core without a
// real window. Requests from the core end up as counters, last values or ordered lists in public
// fields, and its questions are answered by fixed metrics or from fields a test sets beforehand.
// Counters and logs build up across steps, so a test clears a log or allows for the running total
// before checking the next action.
struct FakeHost : ITreeListHost {
    int MeasureText(const std::wstring& text) override { return 6 * static_cast<int>(text.size()); }
    int GetFontHeight() override { return -12; }  // rows 18 px, header 18 px
    bool IsWindowEnabled() override { return enabled; }
    bool IsWindowVisible() override { return visible; }
    void Invalidate() override { ++invalidates; }
    void SetRedraw(bool on) override { redraw.push_back(on); }
    void TakeFocus() override { ++focusTaken; }
    void SetCursor(int id) override { cursors.push_back(id); }
    void CaptureMouse() override { ++captures; }
    void ReleaseMouse() override { ++releases; }
    TLPoint ToScreen(TLPoint p) override { return {p.x + origin.x, p.y + origin.y}; }
    TLPoint FromScreen(TLPoint p) override { return {p.x - origin.x, p.y - origin.y}; }
    TLPoint GetCursorClientPos() override { return cursor; }
    void GetDragThreshold(int& cx, int& cy) override { cx = cy = threshold; }
    // No timer fires by itself: an entry in the map means running, and starting a running id again
    // replaces its period.
    void StartTimer(int id, int ms) override { timers[id] = ms; }
    void StopTimer(int id) override { timers.erase(id); }

    // Editors: texts by type, the combo's list, and what was shown where.
    void ResetEditors() override {
        text[0] = text[1] = L"";
        choices.clear();
        selected = -1;
    }
    void SetEditorText(int type, const std::wstring& t) override { text[type] = t; }
    std::wstring GetEditorText(int type) override {
        // The combo reads its chosen list entry rather than text[], and gives an empty string when
        // selected is out of range.
        if (type == TLET_COMBO)
            return selected >= 0 && selected < static_cast<int>(choices.size()) ? choices[selected] : L"";
        return type >= 0 && type < 2 ? text[type] : L"";
    }
    void SetEditorAlignment(int type, int a) override { align[type] = a; }
    void SelectEditorText() override { ++selectAll; }
    void InsertEditorChoice(int index, const std::wstring& t) override {
        // A negative index appends. Inserting does not shift selected, so an entry put at or
        // before it changes which text the combo returns.
        if (index < 0)
            choices.push_back(t);
        else
            choices.insert(choices.begin() + index, t);
    }
    void SelectEditorChoice(int index) override { selected = index; }
    void MoveEditor(int type, const TLRect& r) override {
        shown = type;
        shownAt = r;
        ++moves;
    }
    void HideEditor(int type) override {
        // Hiding an editor that is not the shown one leaves shown alone, so moving a new editor in
        // before hiding the old one still ends with the new one shown.
        if (type == shown) shown = -1;
        ++hides;
    }

    // Drag: the control under a screen point, the floating windows.
    CTreeListCore* ControlAtScreen(TLPoint p) override { return controlAt ? controlAt(p) : nullptr; }
    bool IsLayered() override { return layered; }
    void CreateDragWindows(const TLRect& r) override {
        dragWindow = r;
        ++created;
    }
    void MoveDragWindow(const TLRect& r) override { dragWindow = r; }
    void MoveDropMarker(TLPoint p) override {
        marker = p;
        markerShown = true;
    }
    void HideDropMarker() override { markerShown = false; }
    void DestroyDragWindows() override {
        // dragWindow and marker keep their last values, so a test can still check the final
        // positions after the drag.
        ++destroyed;
        markerShown = false;
    }

    bool enabled = true;
    bool visible = true;
    int invalidates = 0, focusTaken = 0, captures = 0, releases = 0;
    std::vector<bool> redraw;
    std::vector<int> cursors;
    TLPoint origin;
    TLPoint cursor{-1, -1};
    int threshold = 4;
    std::map<int, int> timers;
    std::wstring text[2];
    int align[3] = {-1, -1, -1};
    int selectAll = 0;
    std::vector<std::wstring> choices;
    int selected = -1;
    int shown = -1, moves = 0, hides = 0;
    TLRect shownAt;
    std::function<CTreeListCore*(TLPoint)> controlAt;
    bool layered = false;
    TLRect dragWindow;
    int created = 0, destroyed = 0;
    TLPoint marker;
    bool markerShown = false;
};

// The default comparison matches item by address, not by contents, and lets a whole log be checked
// in one EXPECT_EQ.
struct Note {
    int code;
    CTreeListItem* item;
    int value;
    bool operator==(const Note&) const = default;
};

struct Recorder : ITreeListListener {
    std::intptr_t OnTreeListNotify(const NMTREELIST& nm) override {
        log.push_back({nm.hdr.code, nm.pItem, nm.nCol});
        sources.push_back(nm.pSource);
        // The hook runs after logging and before the reply lookup, so it can set the answer to
        // this very notification, and anything it triggers is logged after it.
        if (hook) hook(nm);
        auto it = replies.find(nm.hdr.code);
        return it == replies.end() ? 0 : it->second;
    }
    std::vector<int> Codes() const {
        std::vector<int> c;
        for (const Note& n : log) c.push_back(n.code);
        return c;
    }
    std::vector<Note> log;
    // Entry i belongs to log[i] only while both lists are cleared together.
    std::vector<void*> sources;
    std::map<int, std::intptr_t> replies;
    std::function<void(const NMTREELIST&)> hook;
};

struct Call {
    std::string op;  // fill, line, dot, frame, text, image, tile, focus
    TLRect r;
    COLORREF c = 0;
    std::wstring text;
    // The meaning depends on op: a is the text format, image list, bitmap id or focus background;
    // b is the packed image index or the tile's x origin.
    int a = 0, b = 0;
};

struct RecCanvas : ITreeListCanvas {
    TLRect GetClipBox() const override { return clip; }
    void FillRect(const TLRect& r, COLORREF c) override { calls.push_back({"fill", r, c, {}, 0, 0}); }
    void Line(int x1, int y1, int x2, int y2, COLORREF c) override {
        calls.push_back({"line", {x1, y1, x2, y2}, c, {}, 0, 0});
    }
    void DotLine(int x1, int y1, int x2, int y2, COLORREF c) override {
        calls.push_back({"dot", {x1, y1, x2, y2}, c, {}, 0, 0});
    }
    void FrameRect(const TLRect& r, COLORREF c) override { calls.push_back({"frame", r, c, {}, 0, 0}); }
    void DrawText(const std::wstring& t, const TLRect& r, unsigned f, COLORREF c) override {
        calls.push_back({"text", r, c, t, static_cast<int>(f), 0});
    }
    void DrawImage(int list, int index, int x, int y, const TLRect& clipRect, bool blend) override {
        // r is not a real rectangle here: it holds the position, then the clip's right and bottom
        // edges. b packs index and blend, so index 3 blended gives 7; b / 2 is the index and b % 2
        // the blend flag.
        calls.push_back(
            {"image", {x, y, clipRect.right, clipRect.bottom}, 0, {}, list, index * 2 + (blend ? 1 : 0)});
    }
    void TileBitmap(int id, const TLRect& area, int x0, int, const TLRect&) override {
        calls.push_back({"tile", area, 0, {}, id, x0});
    }
    void FocusRect(const TLRect& r, COLORREF fg, COLORREF bg) override {
        calls.push_back({"focus", r, fg, {}, static_cast<int>(bg), 0});
    }
    std::vector<Call> Of(const std::string& op) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
    TLRect clip{0, 0, 10000, 10000};
    std::vector<Call> calls;
};

}  // namespace tltest
