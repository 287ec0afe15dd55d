// Window, dialog and control style bits of dialog templates, with their Windows values, so templates
// keep the meaning they have in the resource sources (and in translated packs).
#pragma once

#include <cstdint>

namespace plat {

using Style = std::uint32_t;

// Windows
inline constexpr Style WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                       WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                       WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000, WS_MAXIMIZE = 0x01000000,
                       WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                       WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000,
                       WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000,
                       WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000;
// Extended styles live in a word of their own, beside the WS_ word, and reuse its bit values:
// 0x40000 is WS_EX_APPWINDOW here but WS_THICKFRAME there, and 0x08000000 is WS_EX_NOACTIVATE here
// but WS_DISABLED there. Both sets have the type Style, so the compiler does not notice when a bit
// is put into or tested in the wrong word.
inline constexpr Style WS_EX_DLGMODALFRAME = 0x1, WS_EX_TOPMOST = 0x8, WS_EX_ACCEPTFILES = 0x10,
                       WS_EX_TRANSPARENT = 0x20, WS_EX_TOOLWINDOW = 0x80, WS_EX_WINDOWEDGE = 0x100,
                       WS_EX_CLIENTEDGE = 0x200, WS_EX_CONTEXTHELP = 0x400, WS_EX_STATICEDGE = 0x20000,
                       WS_EX_APPWINDOW = 0x40000, WS_EX_LAYERED = 0x80000, WS_EX_NOACTIVATE = 0x08000000;
// Dialogs
inline constexpr Style DS_ABSALIGN = 0x1, DS_SYSMODAL = 0x2, DS_3DLOOK = 0x4, DS_FIXEDSYS = 0x8,
                       DS_NOFAILCREATE = 0x10, DS_LOCALEDIT = 0x20, DS_SETFONT = 0x40, DS_MODALFRAME = 0x80,
                       DS_NOIDLEMSG = 0x100, DS_SETFOREGROUND = 0x200, DS_CONTROL = 0x400, DS_CENTER = 0x800,
                       DS_CENTERMOUSE = 0x1000, DS_CONTEXTHELP = 0x2000, DS_SHELLFONT = 0x48;
// Buttons
inline constexpr Style BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
                       BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7,
                       BS_USERBUTTON = 0x8, BS_AUTORADIOBUTTON = 0x9, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF,
                       BS_LEFTTEXT = 0x20, BS_BITMAP = 0x80, BS_LEFT = 0x100, BS_RIGHT = 0x200,
                       BS_CENTER = 0x300, BS_TOP = 0x400, BS_BOTTOM = 0x800, BS_VCENTER = 0xC00,
                       BS_MULTILINE = 0x2000, BS_FLAT = 0x8000;
// Edits
inline constexpr Style ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_UPPERCASE = 0x8,
                       ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80,
                       ES_NOHIDESEL = 0x100, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
// Statics
inline constexpr Style SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_BLACKRECT = 0x4,
                       SS_GRAYRECT = 0x5, SS_WHITERECT = 0x6, SS_BLACKFRAME = 0x7, SS_GRAYFRAME = 0x8,
                       SS_WHITEFRAME = 0x9, SS_SIMPLE = 0xB, SS_LEFTNOWORDWRAP = 0xC, SS_OWNERDRAW = 0xD,
                       SS_BITMAP = 0xE, SS_ETCHEDHORZ = 0x10, SS_ETCHEDVERT = 0x11, SS_ETCHEDFRAME = 0x12,
                       SS_TYPEMASK = 0x1F, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200,
                       SS_SUNKEN = 0x1000, SS_ENDELLIPSIS = 0x4000, SS_PATHELLIPSIS = 0x8000;
// Combo boxes, list boxes, track bars
inline constexpr Style CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3,
                       CBS_OWNERDRAWFIXED = 0x10, CBS_AUTOHSCROLL = 0x40, CBS_SORT = 0x100,
                       CBS_HASSTRINGS = 0x200;
// These are independent flags, unlike the combo box kinds above, where 0x3 is one value
// (CBS_DROPDOWNLIST) that contains the bits of the two others. In a list box 0x3 means LBS_NOTIFY
// and LBS_SORT together. The control's class must therefore be known before its low bits are read:
// 0x100 is CBS_SORT in a combo box but LBS_NOINTEGRALHEIGHT in a list box.
inline constexpr Style LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_MULTIPLESEL = 0x8, LBS_OWNERDRAWFIXED = 0x10,
                       LBS_HASSTRINGS = 0x40, LBS_NOINTEGRALHEIGHT = 0x100, LBS_EXTENDEDSEL = 0x800;
// TBS_HORZ is zero, so no bit test can find it; a track bar is horizontal when TBS_VERT is absent.
// TBS_TOP and TBS_LEFT share 0x4, and the orientation decides which is meant: 0x4 alone puts the
// ticks on top, while 0x6 (TBS_VERT with 0x4) puts them on the left.
inline constexpr Style TBS_HORZ = 0x0, TBS_AUTOTICKS = 0x1, TBS_VERT = 0x2, TBS_TOP = 0x4, TBS_LEFT = 0x4,
                       TBS_BOTH = 0x8, TBS_NOTICKS = 0x10;

}  // namespace plat
