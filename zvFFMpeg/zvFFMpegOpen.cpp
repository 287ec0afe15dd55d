// Media open, stream close and player close.
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <thread>

#include "platform/appmsg.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/x11win.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"
#include "zvFFMpeg/zvCaptureInput.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/display.h>
}

namespace {
// Opens a media file or capture input for one player, tears it down again and answers questions
// about its tags and streams. An open makes the window, picks subtitles, builds a VideoState with
// its queues and clocks, starts the read thread last, and then polls the results that thread
// publishes in the state. Both a normal close and a failed open end in do_exit on the main thread,
// under state_mutex. The teardown order matters: streams go before queues, textures before their
// renderer, and the renderer before the window.
std::atomic<int> g_video_window_counter{0};
std::atomic<uint32_t> g_generation{0};
std::atomic<int> g_open_timeout_ms{15000};
// How long a close waits for the read thread before it lets go of it.
constexpr std::chrono::milliseconds kReadThreadJoinBound{500};

// SDL_FilterEvents drops an event when this returns 0 and keeps it otherwise. Only quit events
// that carry this very VideoState pointer go; quit events of other players stay queued.
int DropQuitEventsOf(void* userdata, SDL_Event* event) {
    return !(event->type == FF_QUIT_EVENT && event->user.data1 == userdata);
}
}  // namespace

std::atomic<int> g_released_read_threads{0};

// The count goes up in stream_close each time a read thread outlasts the join bound and is
// detached instead of joined.
int zvReleasedReadThreads() {
    return g_released_read_threads;
}

// OpenFile reads the value once per open, so a change affects the next open and not one already
// waiting. With 0 or less nothing is waited for, and an input that has not answered by then fails.
void zvSetOpenTimeout(int ms) {
    g_open_timeout_ms = ms;
}

void zaZIDazoVezovoz::zvSlashToBackslash(std::wstring& dest, const std::wstring& src) {
    // '/' is the separator here: the path is kept as it is, whatever its length.
    dest = src;
}

// Callers set media_path and start_paused first, as the sidecar search uses media_path and not the
// path argument. The result is the live state, still owned by the player, or null. Failures after
// the window is made go through CloseOnMainThread, so the window does not outlive them.
VideoState* zaZIDazoVezovoz::OpenFile(const std::wstring& path, int playType) {
    {
        // The text of an earlier failure must not be read as the reason for this one.
        std::lock_guard<std::mutex> lock(open_error_mutex);
        open_error.clear();
    }
    input_filename = plat::ToFsPath(path);  // file names are bytes: lossless
    play_type = playType;

    int parent_w = 0, parent_h = 0;
    // In OpenGL mode the host draws, so no window is made and parent_w and parent_h stay 0.
    if (!gl_render) {
        // The counter is shared by all players in the process, so names differ between windows:
        // the first is "Video000", the next "Video001".
        std::string name = plat::FormatA("Video%03d", g_video_window_counter.fetch_add(1));
        zvNativeWindow w = 0;
        if (parent_hwnd) {
            // If the parent's size cannot be read, w stays 0 and the open ends below before
            // anything else has been set up.
            if (plat::X11GetOuterSize(parent_hwnd, &parent_w, &parent_h))
                w = plat::X11CreateEngineChild(parent_hwnd, parent_w, parent_h, name);
        } else {
            // A size of 0 or less means none was set, and the default takes its place for that
            // dimension alone.
            int ww = window_width > 0 ? window_width.load() : default_width.load();
            int wh = window_height > 0 ? window_height.load() : default_height.load();
            w = plat::X11CreateEngineTopLevel(ww, wh, popup_window != 0, name);
        }
        if (!w) return nullptr;  // no success without a window
        video_hwnd = w;
        plat::X11ShowWindow(w);
    }

    // Capture inputs (play type 3) have no file beside which a subtitle could lie, so they skip
    // the search.
    if (auto_subtitle && playType != 3) {
        std::wstring found;
        bool converted = false;
        size_t dot = media_path.rfind(L'.');
        if (dot != std::wstring::npos) {
            // The order is the priority: for "/a/film.mkv" it tries "/a/film.ass", then
            // "/a/film.smi", then "/a/film.srt", and the first that exists ends the search.
            for (const wchar_t* ext : {L"ass", L"smi", L"srt"}) {
                std::wstring cand = media_path.substr(0, dot + 1) + ext;
                if (!plat::PathExists(cand)) continue;
                found = cand;
                if (std::wstring(ext) == L"smi") converted = ConvertSidecarSmi(cand, found);
                break;
            }
        }
        (void)converted;
        if (!found.empty()) LoadSubtitleFile(found);
        // Finding a file is not enough: the notice and the external_subtitle flag also need
        // LoadSubtitleFile to have left a filter file. Otherwise the filter is updated as if no
        // sidecar had been found.
        if (!found.empty() && !subtitle_filter_file.empty()) {
            // Posted: the document shows the volume right after the open, which would replace a
            // notice sent now before anyone saw it.
            if (event_hwnd) plat::PostAppMessage(event_hwnd, ZVFFMPEG_SUBTITLE_LOADED, 0, 1);
            external_subtitle = 1;
        } else {
            UpdateSubtitleFilter();
        }
    } else {
        UpdateSubtitleFilter();
    }

    const AVInputFormat* iformat = nullptr;
    std::wstring input = path;
    if (playType == 3) {
        // A capture text "video=<camera>:audio=<source>": the camera through Video4Linux2, or,
        // without one, the sound source through PulseAudio.
        const zvCaptureInputParts parts = zvSplitCaptureInput(path);
        // When both parts are present the camera is the one opened. With neither, the whole text
        // goes to Video4Linux2 unchanged.
        const std::wstring& video = parts.video;
        const std::wstring& audio = parts.audio;
        if (!video.empty()) {
            iformat = av_find_input_format("video4linux2");
            input = video;
        } else if (!audio.empty()) {
            iformat = av_find_input_format("pulse");
            input = audio;
        } else {
            iformat = av_find_input_format("video4linux2");
        }
    }

    // Only a child window has a parent size; a top-level window and OpenGL mode leave the screen
    // size as it was.
    if (parent_w > 0 && parent_h > 0) {
        screen_width = parent_w;
        screen_height = parent_h;
    }

    VideoState* is = stream_open(input, iformat);
    if (!is) {
        SetOpenError("the read thread could not be started");
        // stream_open has already freed its state and cleared video_state, so this close is for
        // the window and whatever else the open made.
        CloseOnMainThread();
        return nullptr;
    }

    // The read thread publishes its open result; the wait is bounded so that a stuck input
    // never hangs the user interface.
    const int timeout_ms = g_open_timeout_ms;
    // Both waits below draw on this one budget. With 15000 ms, an input that answers after 4000 ms
    // leaves 11000 ms for its first picture. Only the 10 ms sleeps are counted, so the real time
    // can run somewhat longer.
    int waited = 0;
    auto wait_while = [&](auto pending) {
        while (pending() && waited < timeout_ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            waited += 10;
        }
    };
    // An open_result of 0 means the read thread has not decided yet; 1 is success and any other
    // value is a failure.
    wait_while([is] { return is->open_result == 0; });
    if (is->open_result == 0) SetOpenError(plat::FormatA("the input gave no answer within %d ms", timeout_ms));
    // An opened input also needs a positive duration. stream_open zeroed duration_us, so a
    // positive value here cannot be left over from the previous file.
    if (is->open_result != 1 || duration_us <= 0) {
        CloseOnMainThread();
        return nullptr;
    }
    // A file that is only a picture stream plays only when its pictures decode: one that fails
    // from its first picture would end at once with nothing shown.
    AVStream* video = is->video_stream;
    // Files with an audio stream skip this test, and so does an attached picture, which is cover
    // art and not a running video.
    if (video && is->audio_stream_index < 0 && !(video->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        // The wait ends early when the decoder has finished or its thread has ended, as no picture
        // can follow then. Only first_picture_queued decides whether the open succeeded.
        wait_while([is] { return !is->first_picture_queued && !is->video_decoder.finished && !is->video_thread_ended; });
        if (!is->first_picture_queued) {
            SetOpenError("no picture of the video stream could be decoded");
            CloseOnMainThread();
            return nullptr;
        }
    }

    // The seek-bar preview of a video; a failure leaves the file playing without one.
    if (!audio_only && preview_enabled && video_width > 0) preview_open();

    // Registration comes last, so a player whose open failed earlier never has to be taken out
    // again.
    if (!zvRegisterPlayer(this)) {
        CloseOnMainThread();
        return nullptr;
    }
    return is;
}

int zaZIDazoVezovoz::OpenNormalized(const std::wstring& path, int playType) {
    zvSlashToBackslash(media_path, path);
    // Clears what an earlier OpenPausedAt may have left set on the same player.
    start_paused = 0;
    return OpenFile(path, playType) ? 0 : -1;
}

int zaZIDazoVezovoz::OpenPausedAt(const std::wstring& path, int playType, int start) {
    zvSlashToBackslash(media_path, path);
    // Both values are set before OpenFile because the read thread starts inside that call.
    start_paused = 1;
    start_time = start;
    return OpenFile(path, playType) ? 0 : -1;
}

void zaZIDazoVezovoz::Close() {
    // The player leaves the registry before its state is torn down. Failed opens call
    // CloseOnMainThread directly, as they are not registered and do not mark the player closed.
    zvUnregisterPlayer(this);
    closed = 1;
    CloseOnMainThread();
}

void zaZIDazoVezovoz::CloseOnMainThread() {
    // The lambda captures nothing, so it can be passed as a plain function pointer, with the
    // player travelling as the void argument. video_state is read inside, under the lock, so that
    // do_exit gets the state that is current when it runs.
    zvRunOnMainThread(
        [](void* arg) {
            auto* p = static_cast<zaZIDazoVezovoz*>(arg);
            std::lock_guard<std::recursive_mutex> lock(p->state_mutex);
            p->do_exit(p->video_state);
        },
        this);
}

// Locks state_mutex again although CloseOnMainThread holds it, which works only because the mutex
// is recursive. A null state is allowed: the window, textures and preview are still released.
void zaZIDazoVezovoz::do_exit(VideoState* is) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    // The state's textures are destroyed in here, so this must come before SDL_DestroyRenderer,
    // which frees the textures of its renderer and would leave those pointers dangling.
    if (is) stream_close(is);
    video_state = nullptr;
    if (display_mutex) SDL_LockMutex(display_mutex);
    if (cover_texture) SDL_DestroyTexture(cover_texture);
    cover_texture = nullptr;
    cover_width = cover_height = 0;
    if (overlay_texture) SDL_DestroyTexture(overlay_texture);
    overlay_texture = nullptr;
    overlay_width = overlay_height = 0;
    overlay_version = 0;
    // SDL lets go of the window before the window itself goes.
    if (sdl_renderer) {
        SDL_Renderer* r = sdl_renderer;
        sdl_renderer = nullptr;
        SDL_DestroyRenderer(r);
        scale_to_rect = 0;  // the next window's renderer decides again
    }
    if (sdl_window) {
        SDL_Window* w = sdl_window;
        sdl_window = nullptr;
        SDL_DestroyWindow(w);
    }
    if (display_mutex) SDL_UnlockMutex(display_mutex);
    // The exchange takes the handle and clears it in one step, so a second close finds 0 and does
    // not destroy the window twice.
    if (zvNativeWindow w = video_hwnd.exchange(0)) plat::X11DestroyWindow(w);
    {
        std::lock_guard<std::mutex> l(vfilters_mutex);
        vfilters_list.clear();
    }
    preview_release();
}

// Stops one stream's decoder and frees what belongs to it. An index outside the input's streams,
// or one that is not the current audio, video or subtitle stream, does nothing. Each branch resets
// its index to -1, so closing the same stream again is harmless.
void zaZIDazoVezovoz::stream_component_close(VideoState* is, int stream_index) {
    AVFormatContext* ic = is->format_context;
    if (!ic || stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams)) return;
    // The kind comes from the state, not from the input: a read thread that was let go of may
    // still be inside the demuxer, which reads the streams.
    if (stream_index == is->audio_stream_index) {
        // In each branch the abort comes before the destroy: the decoder must have stopped using
        // its queues and codec before they are taken away.
        decoder_abort(&is->audio_decoder, &is->sample_queue);
        // The device goes first, so the audio callback has stopped before its objects go.
        if (SDL_AudioDeviceID dev = audio_dev.exchange(0)) SDL_CloseAudioDevice(dev);
        decoder_destroy(&is->audio_decoder);
        swr_free(&is->resampler);
        av_freep(&is->resample_buffer);
        is->resample_buffer_size = 0;
        is->output_buffer = nullptr;
        if (is->audio_filter_graph) {
            avfilter_graph_free(&is->audio_filter_graph);
            is->audio_source_filter = is->audio_sink_filter = nullptr;
        }
        is->audio_stream = nullptr;
        is->audio_stream_index = -1;
    } else if (stream_index == is->video_stream_index) {
        decoder_abort(&is->video_decoder, &is->picture_queue);
        decoder_destroy(&is->video_decoder);
        is->video_stream = nullptr;
        is->video_stream_index = -1;
    } else if (stream_index == is->subtitle_stream_index) {
        decoder_abort(&is->subtitle_decoder, &is->subtitle_queue);
        decoder_destroy(&is->subtitle_decoder);
        is->subtitle_stream = nullptr;
        is->subtitle_stream_index = -1;
    } else {
        return;
    }
    // Tells the demuxer to drop this stream's packets from now on. It writes to the input, so it
    // is left out when a released read thread may still be using it.
    if (!is->reader_released) ic->streams[stream_index]->discard = AVDISCARD_ALL;
}

// Ends the state in one of two ways. If the read thread ends within 500 ms it is joined and
// everything is freed here; if not, it is detached and the input and the state itself are left to
// it. Either way the caller must not use the pointer afterwards.
void zaZIDazoVezovoz::stream_close(VideoState* is) {
    is->abort_request = 1;
    // The handle is null when prepare_state failed before the thread started, and then there is
    // nobody to wait for.
    if (is->read_thread_handle) {
        std::unique_lock<std::mutex> lock(is->reader_mutex);
        if (!is->reader_ended_cond.wait_for(lock, kReadThreadJoinBound, [is] { return is->reader_ended; })) {
            // The thread is blocked where the abort cannot reach it. Everything but the input is
            // torn down here, under its hold, and the thread frees the rest when it returns.
            is->reader_released = true;
            // reader_mutex is still held through this branch, so the read thread cannot pass its
            // own locked ending while the streams and queues are being torn down.
            g_released_read_threads++;
            close_streams_and_queues(is);
            SDL_DetachThread(is->read_thread_handle);
            is->read_thread_handle = nullptr;
            return;
        }
        // Unlocked before the join: a thread that still needs reader_mutex on its way out could
        // otherwise never end, and neither would this wait.
        lock.unlock();
        SDL_WaitThread(is->read_thread_handle, nullptr);
        is->read_thread_handle = nullptr;
    }
    close_streams_and_queues(is);
    // The input is closed only after the join, when no thread can still be reading from it.
    avformat_close_input(&is->format_context);
    av_dict_free(&is->container_tags);
    av_free(is->file_name);
    delete is;
}

// Shared by both endings of stream_close, so it must not free the input, the tags, the file name
// or the state, which a released read thread still needs.
void zaZIDazoVezovoz::close_streams_and_queues(VideoState* is) {
    av_buffer_unref(&is->hw_device);
    // Decoders go before the queues they read from and write to. The index tests skip streams that
    // were never opened or are already closed.
    if (is->audio_stream_index >= 0) stream_component_close(is, is->audio_stream_index);
    if (is->video_stream_index >= 0) stream_component_close(is, is->video_stream_index);
    if (is->subtitle_stream_index >= 0) stream_component_close(is, is->subtitle_stream_index);
    packet_queue_destroy(&is->video_packets);
    packet_queue_destroy(&is->audio_packets);
    packet_queue_destroy(&is->subtitle_packets);
    frame_queue_destroy(&is->picture_queue);
    frame_queue_destroy(&is->sample_queue);
    frame_queue_destroy(&is->subtitle_queue);
    if (is->continue_reading) SDL_DestroyCond(is->continue_reading);
    is->continue_reading = nullptr;
    sws_freeContext(is->subtitle_converter);
    is->subtitle_converter = nullptr;
    // These calls need the renderer to be alive still, which do_exit ensures by destroying it
    // later.
    if (is->visualisation_texture) SDL_DestroyTexture(is->visualisation_texture);
    if (is->video_texture) SDL_DestroyTexture(is->video_texture);
    if (is->subtitle_texture) SDL_DestroyTexture(is->subtitle_texture);
    is->visualisation_texture = is->video_texture = is->subtitle_texture = nullptr;
    av_channel_layout_uninit(&is->audio_source.layout);
    av_channel_layout_uninit(&is->audio_filter_source.layout);
    av_channel_layout_uninit(&is->audio_target.layout);
    // A quit event of this file still queued must never reach the next one.
    if (SDL_WasInit(SDL_INIT_EVENTS)) SDL_FilterEvents(DropQuitEventsOf, is);
}

// Makes the state and publishes it in video_state before the read thread starts. On failure
// nothing is left behind and the result is null.
VideoState* zaZIDazoVezovoz::stream_open(const std::wstring& name, const AVInputFormat* iformat) {
    VideoState* is = new (std::nothrow) VideoState();
    if (!is) return nullptr;
    is->player = this;
    // A generation of 0 means "none": the counter skips it when it wraps.
    uint32_t open_generation = ++g_generation;
    if (open_generation == 0) open_generation = ++g_generation;
    is->generation = open_generation;
    generation = open_generation;
    // Reset before the read thread can fill them in: OpenFile judges the open by the duration and
    // the preview by the width, and values of the previous file would pass both tests.
    duration_us = 0;
    video_width = 0;
    video_height = 0;
    video_state = is;
    if (!prepare_state(is, name, iformat)) {
        // Cleared first, because stream_close frees the state and a later do_exit would otherwise
        // close it a second time.
        video_state = nullptr;
        stream_close(is);
        return nullptr;
    }
    return is;
}

// Fills the state and, as its very last step, starts the read thread. On false the caller hands
// the half-built state to stream_close, so nothing is undone here.
bool zaZIDazoVezovoz::prepare_state(VideoState* is, const std::wstring& name, const AVInputFormat* iformat) {
    if (!(is->file_name = av_strdup(plat::ToFsPath(name).c_str()))) return false;
    is->input_format = iformat;
    is->left = 0;
    is->top = 0;
    // The chain stops at the first call that fails, so the queues after it are not initialised.
    if (frame_queue_init(&is->picture_queue, &is->video_packets, kPictureQueueSize, 1) < 0 ||
        frame_queue_init(&is->subtitle_queue, &is->subtitle_packets, kSubtitleQueueSize, 0) < 0 ||
        frame_queue_init(&is->sample_queue, &is->audio_packets, kSampleQueueSize, 1) < 0 ||
        packet_queue_init(&is->video_packets) < 0 || packet_queue_init(&is->audio_packets) < 0 ||
        packet_queue_init(&is->subtitle_packets) < 0)
        return false;
    if (!(is->continue_reading = SDL_CreateCond())) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateCond(): %s\n", SDL_GetError());
        return false;
    }
    // Each clock follows its stream's packet serial; the external clock follows its own.
    init_clock(&is->video_clock, &is->video_packets.serial);
    init_clock(&is->audio_clock, &is->audio_packets.serial);
    init_clock(&is->external_clock, &is->external_clock.serial);
    is->audio_end_serial = -1;
    // The start-up volume is a percentage; the state keeps it on the mixer's scale.
    if (startup_volume < 0) av_log(nullptr, AV_LOG_WARNING, "-volume=%d < 0, setting to 0\n", startup_volume);
    if (startup_volume > 100) av_log(nullptr, AV_LOG_WARNING, "-volume=%d > 100, setting to 100\n", startup_volume);
    startup_volume = std::clamp(kMaxVolume * std::clamp(startup_volume, 0, 100) / 100, 0, kMaxVolume);
    is->volume = startup_volume;
    is->muted = 0;
    // Capture devices (and any other play type) follow the external clock.
    is->sync_type = (play_type == 0 || play_type == 1) ? av_sync_type : kSyncExternal;
    // Must stay last: the thread uses the state at once, so queues, clocks and sync type have to
    // be ready. If creation fails the handle is null and stream_close skips its wait.
    if (!(is->read_thread_handle = SDL_CreateThread(read_thread, "read_thread", is))) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateThread(): %s\n", SDL_GetError());
        return false;
    }
    return true;
}

// ---- container tags ----

namespace {
// Reads digits up to the first other character: "3/12" gives 3, "2019-05-01" gives 2019, and text
// without a leading number gives 0.
int LeadingNumber(const char* v) {
    return static_cast<int>(std::strtol(v, nullptr, 10));
}
// The destination must hold 4096 bytes. A longer value is cut to 4095 bytes plus the terminator,
// which may split a UTF-8 character.
void CopyTag(char* dst, const char* v) {
    av_strlcpy(dst, v, 4096);
}
}  // namespace

void zaZIDazoVezovoz::ReadMetadata() {
    // The file can end on mainThread meanwhile: its state stays while the lock is held.
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    VideoState* is = video_state;
    if (!is || is->open_result != 1) return;
    Metadata& m = *metadata;
    const AVDictionaryEntry* t = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last entry back
    // in moves on to the next, so this walks all the tags.
    while ((t = av_dict_get(is->container_tags, "", t, AV_DICT_IGNORE_SUFFIX))) {
        const char* k = t->key;
        const char* v = t->value;
        // Tag names are compared without regard to case, so "TITLE" and "title" land in the same
        // slot.
        auto is_key = [&](const char* name) { return av_strcasecmp(k, name) == 0; };
        if (is_key("album"))
            CopyTag(m.text[0], v);
        else if (is_key("album artist") || is_key("album_artist"))
            CopyTag(m.text[1], v);
        else if (is_key("comment"))
            CopyTag(m.text[2], v);
        else if (is_key("description"))
            CopyTag(m.text[3], v);
        else if (is_key("title"))
            CopyTag(m.text[9], v);
        else if (is_key("tit3"))
            CopyTag(m.text[10], v);
        else if (is_key("artist"))
            CopyTag(m.text[11], v);
        else if (is_key("composer"))
            CopyTag(m.text[12], v);
        else if (is_key("genre"))
            CopyTag(m.text[13], v);
        else if (is_key("disctotal"))
            m.numbers[0] = LeadingNumber(v);
        else if (is_key("disc"))
            m.numbers[1] = LeadingNumber(v);
        else if (is_key("tracktotal"))
            m.numbers[2] = LeadingNumber(v);
        else if (is_key("date"))
            m.numbers[3] = LeadingNumber(v);
        else if (is_key("track"))
            m.numbers[4] = LeadingNumber(v);
        else if (is_key("lyrics"))
            continue;
        else if (m.other_count < 32) {
            // Key, dash, value and terminator must fit in 4096 bytes: at the limit of 4089 they
            // take 4091. A longer pair is skipped whole and uses up no slot.
            if (std::strlen(k) + std::strlen(v) > 4089) continue;
            std::snprintf(m.others[m.other_count++], 4096, "%s-%s", k, v);
        }
    }
}

// Indexes 0 to 3 and 9 to 13 are fixed text slots, while 14 to 23 map to others[0] to others[9].
// The numeric tags at 4 to 8 and anything out of range give null. The pointer leads into the
// player's own metadata, so a later ReadMetadata can change the text.
const char* zaZIDazoVezovoz::GetMetadataText(int index) {
    if (index >= 0 && index <= 3) return metadata->text[index];
    if (index >= 9 && index <= 13) return metadata->text[index];
    if (index >= 14 && index <= 23) return metadata->others[index - 14];
    return nullptr;
}

const wchar_t* zaZIDazoVezovoz::GetMetadataTextW(int index) {
    // One process-wide buffer, overwritten by every call.
    static wchar_t metadata_text_buffer[10240];
    const char* t = GetMetadataText(index);
    if (!t) return nullptr;
    std::wstring w = plat::Utf8ToWide(t);
    // Leaves room for the terminator, so a longer text is cut to 10239 characters.
    size_t n = std::min<size_t>(w.size(), 10239);
    std::wmemcpy(metadata_text_buffer, w.data(), n);
    metadata_text_buffer[n] = L'\0';
    return metadata_text_buffer;
}

// The public index does not follow the storage order: 4 is the disc and 5 the disc total, stored
// as numbers[1] and numbers[0], and 8 is the track in numbers[4]. Other indexes give 0, which
// looks the same as a tag without a number.
int zaZIDazoVezovoz::GetMetadataNumber(int index) {
    switch (index) {
        case 4:
            return metadata->numbers[1];
        case 5:
            return metadata->numbers[0];
        case 6:
            return metadata->numbers[2];
        case 7:
            return metadata->numbers[3];
        case 8:
            return metadata->numbers[4];
        default:
            return 0;
    }
}

int zaZIDazoVezovoz::HasSphericalVideo() {
    // Held for the whole walk, because a close on the main thread frees the input's streams under
    // the same lock.
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    VideoState* is = video_state;
    if (!is || !is->format_context) return 0;
    for (unsigned i = 0; i < is->format_context->nb_streams; i++) {
        AVStream* st = is->format_context->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // The presence of the side data is enough; its projection is not looked at, and one such
        // video stream settles the answer.
        if (av_stream_get_side_data(st, AV_PKT_DATA_SPHERICAL, nullptr)) return 1;
    }
    return 0;
}
