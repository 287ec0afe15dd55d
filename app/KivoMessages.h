// Application message and timer ids of the main frame and the view.
#pragma once

#include <cstdint>

inline constexpr uint32_t WM_UPDATE_PLAYER_UI = 0x865;
inline constexpr uint32_t WM_SET_CURRENT_ITEM = 0x867;
#ifndef ZVFFMPEG_END_OF_VIDEO
#define ZVFFMPEG_END_OF_VIDEO 0x482C
#endif
#ifndef ZVFFMPEG_SUBTITLE_LOADED
#define ZVFFMPEG_SUBTITLE_LOADED 0x482E
#endif

// View timers.
inline constexpr int ID_TIMER_UPDATE_NOTICE = 2925;
inline constexpr int ID_TIMER_UPDATE_NOTICE_CLEAR = 2926;
inline constexpr int ID_TIMER_OSD_CLEAR = 2927;
inline constexpr int ID_TIMER_PLAY_TICK = 2928;
inline constexpr int ID_TIMER_PLAY_STATUS = 2929;
// Frame timers.
inline constexpr int ID_TIMER_FOREGROUND = 2150;
inline constexpr int ID_TIMER_CREATE_PLAYLIST = 3020;

// String table ids used here.
inline constexpr uint32_t IDS_UPDATE_NOTICE = 113;
inline constexpr uint32_t IDS_SUBTITLE_LOADED = 114;
inline constexpr uint32_t IDS_CURRENT_VOLUME = 133;
inline constexpr uint32_t IDS_CANNOT_PLAY = 137;
