// Audio driver and device helpers of the engine.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
}

// SDL's driver names for the stored setting: 1 "pulseaudio", 0 "alsa".
const char* zvAudioDriverName(int driver);
// Tries the chosen driver, the other one, then SDL's default order (just the default when the
// environment names a driver). Returns the rung that worked (0, 1, 2; 3 for the environment's)
// or -1.
int zvAudioDriverLadder(int driver, const char* env, bool (*try_init)(const char* name, void* user),
                        void* user);
// Initialises SDL's audio subsystem with the ladder (start-up); the rung or -1.
int zvInitAudioSubsystem(int driver);
// Quits and re-initialises the audio subsystem only when the driver really changes.
int zvSwitchAudioDriver(int driver);

using AudioDeviceOpener = SDL_AudioDeviceID (*)(const char* device, const SDL_AudioSpec* desired,
                                                SDL_AudioSpec* obtained, int allowed);
// Replaces the device opener of audio_open (tests); null restores SDL's.
void SetAudioDeviceOpener(AudioDeviceOpener opener);

int64_t zvChannelLayoutMask(const AVChannelLayout* layout);
