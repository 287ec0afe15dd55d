// Fixtures of the control, event and preview tests: longer clips, several audio tracks, chapters,
// and a per-file state without threads for the request logic.
#pragma once

#include "engine_fixtures.h"

namespace enginetest {

// 40 s, small pictures, a key frame every second.
inline std::string Clip40s() {
    return Fixture(
        "clip40.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=330:sample_rate=22050 "
        "-t 40 -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac -b:a 32k "
        "-movflags +faststart -shortest");
}

// Video and three audio tracks.
inline std::string ThreeTracks() {
    return Fixture("tracks3.mkv",
                   "-f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=300 -f lavfi -i "
                   "sine=frequency=600 -f lavfi -i sine=frequency=900 -t 6 -map 0 -map 1 -map 2 -map 3 -c:v "
                   "libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

// The 40 s clip with two chapters.
inline std::string WithChapters() {
    std::string meta = FixtureDir() + "/chapters.ffmeta";
    if (!fs::exists(meta)) {
        std::string tmp = meta + ".tmp" + std::to_string(::getpid());
        std::ofstream(tmp) << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=20000\ntitle=One\n"
                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=20000\nEND=40000\ntitle=Two\n";
        fs::rename(tmp, meta);
    }
    std::string src = Clip40s();
    if (src.empty()) return "";
    return Fixture("chapters.mp4",
                   "-i '" + src + "' -i '" + meta + "' -map_metadata 1 -map_chapters 1 -c copy");
}

// A per-file state with queues and clocks but no threads: what the control operations see of an
// open file, without a read thread serving their requests. The player must not be registered.
struct FakeState {
    zaZIDazoVezovoz* player;
    VideoState state;
    AVFormatContext* ic = nullptr;
    explicit FakeState(zaZIDazoVezovoz* p) : player(p) {
        packet_queue_init(&state.video_packets);
        packet_queue_init(&state.audio_packets);
        packet_queue_init(&state.subtitle_packets);
        frame_queue_init(&state.picture_queue, &state.video_packets, kPictureQueueSize, 1);
        frame_queue_init(&state.sample_queue, &state.audio_packets, kSampleQueueSize, 1);
        init_clock(&state.video_clock, &state.video_packets.serial);
        init_clock(&state.audio_clock, &state.audio_packets.serial);
        init_clock(&state.external_clock, &state.external_clock.serial);
        state.player = p;
        ic = avformat_alloc_context();
        state.format_context = ic;
        p->video_state = &state;
    }
    ~FakeState() {
        player->video_state = nullptr;
        ic->nb_chapters = 0;
        avformat_free_context(ic);
        frame_queue_destroy(&state.picture_queue);
        frame_queue_destroy(&state.sample_queue);
        packet_queue_destroy(&state.video_packets);
        packet_queue_destroy(&state.audio_packets);
        packet_queue_destroy(&state.subtitle_packets);
    }
    AVStream* AddStream(AVMediaType type) {
        AVStream* st = avformat_new_stream(ic, nullptr);
        st->codecpar->codec_type = type;
        return st;
    }
};

inline SDL_Keysym Key(SDL_Keycode sym) {
    SDL_Keysym k{};
    k.sym = sym;
    return k;
}

}  // namespace enginetest
