// The main frame picks the SDL output device whose name equals the default output's friendly
// name: both must name a PulseAudio output the same way.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/audio_endpoint_server.h"
#include "common/scoped_env.h"
#include "foundation/zvAudioEndpoint.h"
#include "platform/text.h"

namespace {

TEST(AudioEndpointSdl, DefaultOutputNameIsAnSdlDeviceName) {
    kptest::PrivatePulseServer server;
    if (!server.Start()) GTEST_SKIP() << "pulseaudio is not installed or did not start";
    zvSetAudioEndpoints(nullptr);
    std::wstring name;
    zvGetDefaultAudioEndpointName(name);
    ASSERT_EQ(name, L"Null Output");

    // The engine's test environment may have opened audio on the dummy driver already: start
    // the audio subsystem afresh on PulseAudio, and give the environment its driver back after.
    const bool hadAudio = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    while (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    kptest::ScopedEnv driver("SDL_AUDIODRIVER", "pulseaudio");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "pulseaudio");
    std::vector<std::wstring> devices;
    for (int i = 0; i < SDL_GetNumAudioDevices(0); ++i)
        if (const char* n = SDL_GetAudioDeviceName(i, 0)) devices.push_back(plat::Utf8ToWide(n));
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (hadAudio) {
        kptest::ScopedEnv back("SDL_AUDIODRIVER", "dummy");
        SDL_InitSubSystem(SDL_INIT_AUDIO);
    }
    EXPECT_NE(std::find(devices.begin(), devices.end(), name), devices.end())
        << "SDL lists " << ::testing::PrintToString(devices);
    zvSetAudioEndpoints(nullptr);
}

}  // namespace
