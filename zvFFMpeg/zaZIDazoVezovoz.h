// The playback engine's player object: one per opened media file.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zvFFMpeg/audio_vis.h"
#include "zvFFMpeg/zvFFMpegClock.h"
#include "zvFFMpeg/zvFFMpegQueue.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The engine's windows: X11 window ids of the platform layer; 0 = none.
using zvNativeWindow = unsigned long;
// Receivers of the engine's application messages (platform application-message windows).
using zvEventWindow = uintptr_t;

#define ZVFFMPEG_END_OF_VIDEO 0x482C
#define ZVFFMPEG_DRAW_OSD 0x482D
#define ZVFFMPEG_SUBTITLE_LOADED 0x482E
#define ZV_WM_LBUTTONDBLCLK 0x0203

#define FF_QUIT_EVENT (SDL_USEREVENT + 2)

// Buffering limits of the read thread: the three packet queues together hold at most 30 MiB,
// and a stream has enough when it holds more than 25 packets and, when known, more than 1 s.
inline constexpr int kQueueLimitBytes = 0x1E00000;
inline constexpr int kEnoughPackets = 25;
#define ZV_MAX_PLAYERS 256
// Pictures above this many bytes are held sparingly: the queue keeps one ahead of the shown one,
// and the texture gets them scaled down to at most kMaxTexturePixels.
inline constexpr int kHugePictureBytes = 64 << 20;
inline constexpr int64_t kMaxTexturePixels = 4096 * 4096;

// What the display shows of a file: nothing yet, the picture, or the sound as waves or spectrum.
enum ShowMode { kShowNone = -1, kShowVideo = 0, kShowWaves = 1, kShowSpectrum = 2, kShowModeCount = 3 };

// A sound format: of the decoded frames, of the filter graph's source, or of the device.
struct AudioFormat {
    int sample_rate = 0;
    AVChannelLayout layout{};
    enum AVSampleFormat sample_format = AV_SAMPLE_FMT_NONE;
    int frame_size = 0;  // bytes of one sample of every channel
    int bytes_per_second = 0;
};

class zaZIDazoVezovoz;
class zvSmiSubtitleCache;
struct ReaderOwned;

struct Decoder {
    AVPacket* pkt = nullptr;
    PacketQueue* queue = nullptr;
    AVCodecContext* avctx = nullptr;
    std::atomic<int> pkt_serial{-1};
    std::atomic<int> finished{0};  // the serial at which the stream ended; 0 while it goes on
    int packet_pending = 0;
    SDL_cond* empty_queue_cond = nullptr;
    // Where an audio stream without timestamps counts from after a serial change, and the
    // predicted timestamp of its next frame.
    int64_t start_pts = AV_NOPTS_VALUE;
    AVRational start_pts_time_base{0, 1};
    int64_t next_pts = AV_NOPTS_VALUE;
    AVRational next_pts_time_base{0, 1};
    SDL_Thread* thread = nullptr;
};

// The playback state of one open file, from stream_open to stream_close.
struct VideoState {
    // ---- the read thread and the requests it serves ----
    SDL_Thread* read_thread_handle = nullptr;
    const AVInputFormat* input_format = nullptr;  // null: probed
    std::atomic<int> abort_request{0};
    std::atomic<int> force_refresh{0};
    std::atomic<int> paused{0};
    int last_paused = 0;
    std::atomic<int> queue_attachments_request{0};
    std::atomic<int> seek_request{0};
    std::atomic<int> seek_flags{0};  // AVSEEK_FLAG_BYTE for a byte seek
    std::atomic<int64_t> seek_position{0};
    std::atomic<int64_t> seek_relative{0};
    std::atomic<int> read_pause_result{0};
    AVFormatContext* format_context = nullptr;
    int realtime = 0;

    Clock audio_clock;
    Clock video_clock;
    Clock external_clock;

    FrameQueue picture_queue;
    FrameQueue subtitle_queue;
    FrameQueue sample_queue;

    Decoder audio_decoder;
    Decoder video_decoder;
    Decoder subtitle_decoder;

    // ---- sound ----
    std::atomic<int> audio_stream_index{-1};
    int sync_type = 0;  // kSyncAudio, kSyncVideo or kSyncExternal
    // The time at the end of the last decoded sound frame, and its serial.
    double audio_end_time = 0;
    int audio_end_serial = -1;
    // Drift correction when another clock is the master: the weighted sum of the differences,
    // its weight, the threshold it must pass, and the number of measurements so far.
    double drift_sum = 0;
    double drift_avg_coef = 0;
    double drift_threshold = 0;
    int drift_avg_count = 0;
    std::atomic<AVStream*> audio_stream{nullptr};
    PacketQueue audio_packets;
    int device_buffer_size = 0;  // bytes
    // The device-format bytes being played: the frame itself or the resampler's buffer.
    uint8_t* output_buffer = nullptr;
    uint8_t* resample_buffer = nullptr;
    unsigned int output_size = 0;
    unsigned int resample_buffer_size = 0;
    int output_index = 0;
    std::atomic<int> unwritten_size{0};
    std::atomic<int> volume{0};  // 0..kMaxVolume
    std::atomic<int> muted{0};
    AudioFormat audio_source;
    AudioFormat audio_filter_source;
    AudioFormat audio_target;
    SwrContext* resampler = nullptr;
    std::atomic<int> early_drops{0};
    std::atomic<int> late_drops{0};

    // ---- visualisation ----
    std::atomic<int> show_mode{kShowNone};
    VisSampleRing sample_ring;
    VisRdft spectrum;
    int last_start = 0;
    // The device format as the display reads it (set once the device is open).
    std::atomic<int> vis_sample_rate{0};
    std::atomic<int> vis_channels{0};
    double last_visualisation_time = 0;
    SDL_Texture* visualisation_texture = nullptr;
    SDL_Texture* subtitle_texture = nullptr;
    SDL_Texture* video_texture = nullptr;

    // ---- bitmap subtitles ----
    std::atomic<int> subtitle_stream_index{-1};
    std::atomic<AVStream*> subtitle_stream{nullptr};
    PacketQueue subtitle_packets;

    // ---- picture ----
    std::atomic<double> frame_timer{0};  // pause and resume re-anchor it from other threads
    double last_returned_frame_time = 0;
    std::atomic<double> last_filter_delay{0};
    std::atomic<int> video_stream_index{-1};
    std::atomic<AVStream*> video_stream{nullptr};
    PacketQueue video_packets;
    double max_frame_duration = 0;
    SwsContext* subtitle_converter = nullptr;
    std::atomic<int> end_of_file{0};

    // ---- display ----
    char* file_name = nullptr;
    int width = 0, height = 0, left = 0, top = 0;
    std::atomic<int> step{0};

    // ---- filters ----
    std::atomic<int> video_filter_index{0};
    AVFilterContext* video_source_filter = nullptr;
    AVFilterContext* video_sink_filter = nullptr;
    AVFilterContext* audio_source_filter = nullptr;
    AVFilterContext* audio_sink_filter = nullptr;
    AVFilterGraph* audio_filter_graph = nullptr;

    int last_video_stream_index = -1, last_audio_stream_index = -1, last_subtitle_stream_index = -1;

    // Wakes the read thread: a decoder ran dry, or a request came.
    SDL_cond* continue_reading = nullptr;

    AVBufferRef* hw_device = nullptr;
    int hw_surface_format = -1;

    zaZIDazoVezovoz* player = nullptr;
    // The open this state belongs to (non-zero); tags its quit events and end message.
    uint32_t generation = 0;
    // The read thread's open result: 0 pending, 1 opened, -1 failed.
    std::atomic<int> open_result{0};
    // The container's tags as the open found them; fixed once the open is published, so the
    // control interface reads them while the read thread goes on demultiplexing.
    AVDictionary* container_tags = nullptr;
    // Byte position of the newest packet read (-1 unknown): the byte seek's fallback position,
    // which the input's own I/O context cannot give to another thread.
    std::atomic<int64_t> last_read_position{-1};
    // Set by the video decoder thread: a picture went into the picture queue; the thread ended.
    std::atomic<int> first_picture_queued{0};
    std::atomic<int> huge_pictures_logged{0};
    std::atomic<int> video_thread_ended{0};
    // Set by the audio decoder thread while its filter graph may still hold sound that has not
    // reached the sample queue (a loudness normaliser holds seconds): the file has not ended yet.
    std::atomic<int> audio_filter_holding{0};

    // The read thread's hold on this state (zvFFMpegRead.cpp). `reader_ended` is set by the
    // thread at its end; `reader_released` by a close that stopped waiting for it and left the
    // input to it.
    std::mutex reader_mutex;
    std::condition_variable reader_ended_cond;
    bool reader_ended = false;
    bool reader_released = false;
};

// After-present hook: returns the RGBA overlay (width x height x 4 bytes, premultiplied not
// required) that is blended over the picture, or null for none. Called on mainThread with the
// display mutex held, between drawing and presenting.
struct EngineOverlay {
    const uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    uint64_t version = 0;  // changes whenever the pixels change
};
using AfterPresentCallback = const EngineOverlay* (*)(void* user_data, zvNativeWindow window);

// Process-wide audio settings shared by every player.
extern std::atomic<int32_t> channel_layout_mask;
extern std::atomic<int> audio_normalize;
extern std::atomic<int> startup_complete;

namespace plat {
class X11ScreenGeometry;
}

// The seek-bar preview's picture: BGRA rows of `stride` bytes, made on the UI thread.
struct zvPreviewPicture {
    std::vector<uint8_t> bgra;
    int width = 0;
    int height = 0;
    int stride = 0;
    int64_t target_us = 0;
    uint64_t serial = 0;  // goes up with every new picture
};

// Where the host draws the preview and its time label: the pop-up's size, the label's text colour
// (0x00BBGGRR), and the point its text is aligned to (bottom, centre; one line, transparent
// background, not clipped).
struct zvPreviewLayout {
    int width = 240;
    int height = 135;
    uint32_t label_color = 0xFFFF00;
    int label_x = 120;
    int label_bottom = 125;
};

class zaZIDazoVezovoz {
  public:
    // One video filter description. The subtitle burn-in keeps its outside texts (file, style)
    // as filter options, never as parsed graph text.
    struct VFilterEntry {
        std::string text;  // the description (for the subtitle entry: for the log only)
        bool subtitle = false;
        std::string subtitle_file, subtitle_charset, subtitle_style;
    };

    zaZIDazoVezovoz();
    ~zaZIDazoVezovoz();
    zaZIDazoVezovoz(const zaZIDazoVezovoz&) = delete;
    zaZIDazoVezovoz& operator=(const zaZIDazoVezovoz&) = delete;

    // ---- process-wide engine ----
    static int GlobalInit(void* instance);
    static int GlobalUninit();
    static zaZIDazoVezovoz* Create();
    static int InitSDL();
    static int mainThread(void* arg);

    void SetEventWnd(zvEventWindow wnd);

    // ---- open and close ----
    VideoState* OpenFile(const std::wstring& path, int playType);
    int OpenNormalized(const std::wstring& path, int playType);
    int OpenPausedAt(const std::wstring& path, int playType, int start);
    void Close();
    static void zvSlashToBackslash(std::wstring& dest, const std::wstring& src);

    void ReadMetadata();
    const char* GetMetadataText(int index);
    const wchar_t* GetMetadataTextW(int index);
    int GetMetadataNumber(int index);
    int HasSphericalVideo();

    // ---- subtitles and filters ----
    void LoadSubtitleFile(const std::wstring& path);
    void UpdateSubtitleFilter();
    void SetSubtitleFont(const std::wstring& face, int size);
    void SetSubtitleSize(int size);
    void EnableExternalSubtitle(int flag);
    int HasExternalSubtitle();
    int HasSubtitleStream();
    int opt_add_vfilter(const char* arg);

    // ---- playback state (engine internals, also used by the control interface) ----
    VideoState* stream_open(const std::wstring& filename, const AVInputFormat* iformat);
    // stream_open's queues, clocks, volume, sync type and read thread; false on a failure.
    bool prepare_state(VideoState* is, const std::wstring& name, const AVInputFormat* iformat);
    void stream_close(VideoState* is);
    void stream_component_close(VideoState* is, int stream_index);
    // stream_close without the input and the state itself.
    void close_streams_and_queues(VideoState* is);
    int stream_component_open(VideoState* is, int stream_index);
    void do_exit(VideoState* is);
    // do_exit of the current file on mainThread (or here when mainThread is not running).
    void CloseOnMainThread();
    static int read_thread(void* arg);
    int create_hwaccel(AVBufferRef** device_ctx);
    // The read thread's steps: open and probe (steps 1 to 8), then the packet loop.
    int read_input(VideoState* is, std::unique_lock<std::mutex>& hold, ReaderOwned& own);
    int open_input(VideoState* is, std::unique_lock<std::mutex>& hold, ReaderOwned& own);
    int read_packets(VideoState* is, std::unique_lock<std::mutex>& hold, ReaderOwned& own);
    void choose_streams(VideoState* is, int* chosen);
    bool playback_finished(VideoState* is);
    void queue_packet(VideoState* is, AVPacket* pkt);
    // Why the last open failed, in words for the user's log ("" when it did not fail).
    std::string GetOpenError();
    void SetOpenError(const std::string& reason);

    int get_master_sync_type(VideoState* is);
    double get_master_clock(VideoState* is);
    void check_external_clock_speed(VideoState* is);
    void stream_seek(VideoState* is, int64_t pos, int64_t rel, int by_bytes);
    void stream_toggle_pause(VideoState* is);
    void toggle_pause(VideoState* is);
    int toggle_mute(VideoState* is);
    void update_volume(VideoState* is, int sign, double step);
    void step_to_next_frame(VideoState* is);
    double compute_target_delay(double delay, VideoState* is);
    double vp_duration(VideoState* is, Frame* picture, Frame* next);
    void update_video_pts(VideoState* is, double pts, int serial);
    void video_refresh(VideoState* is, double* time_to_next);
    // The steps of video_refresh: the next picture when its time has come, and the bitmap
    // subtitles that are over.
    void show_due_picture(VideoState* is, double* time_to_next);
    void expire_subtitles(VideoState* is);
    void clear_subtitle_rects(VideoState* is, Frame* shown);
    int get_video_frame(VideoState* is, AVFrame* frame);
    int queue_picture(VideoState* is, AVFrame* picture, double pts, double duration, int64_t pos,
                      int serial);
    void handle_sdl_event(const SDL_Event& event);
    void toggle_audio_display(VideoState* is);

    // decoders
    int decoder_init(Decoder* d, AVCodecContext* avctx, PacketQueue* queue, SDL_cond* empty_queue_cond);
    int decoder_start(Decoder* d, int (*fn)(void*), const char* thread_name);
    int decoder_decode_frame(Decoder* d, AVFrame* frame, AVSubtitle* sub);
    // The steps of decoder_decode_frame: a frame from the decoder with its timestamp set, and the
    // next packet of the queue's current serial (false: the queue was aborted).
    int receive_decoded_frame(Decoder* d, AVFrame* frame);
    bool take_packet(Decoder* d);
    // The audio thread's step for one decoded frame: the graph (rebuilt when needed) and the
    // sample queue.
    int filter_and_queue_audio(VideoState* is, AVFrame* frame, int* configured_serial);
    int drain_audio_filters(VideoState* is, AVFrame* frame, int* configured_serial);
    int queue_filtered_audio(VideoState* is, AVFrame* frame);
    void decoder_abort(Decoder* d, FrameQueue* fq);
    void decoder_destroy(Decoder* d);
    static int audio_thread(void* arg);
    static int video_thread(void* arg);
    static int subtitle_thread(void* arg);

    // filters
    int configure_video_filters(AVFilterGraph* graph, VideoState* is, const VFilterEntry* vfilter,
                                AVFrame* frame);
    static int configure_filtergraph(AVFilterGraph* graph, const char* filtergraph,
                                     AVFilterContext* source_ctx, AVFilterContext* sink_ctx);
    // The subtitle entry could not be used: drop the external subtitle; true when it was one.
    bool DropBrokenSubtitleFilter(const VFilterEntry& entry);
    static std::wstring EscapeSubtitlePath(const std::wstring& path);
    std::wstring SubtitleStyleText() const;
    // The sidecar's text for the filter (see LoadSubtitleFile).
    std::wstring PrepareSidecarForFilter(const std::wstring& path);
    static bool DecodeSidecarText(const std::vector<uint8_t>& bytes, int encoding, std::string& utf8,
                                  std::string& encoding_used);
    static bool LimitSubtitleText(std::string& utf8, bool events_by_blank_lines);
    int configure_audio_filters(VideoState* is, const char* filter_text);
    static double get_rotation(AVStream* st);
    // The video filter chain (after the description) for the given settings, source to sink.
    struct FilterStep {
        std::string name;
        std::string arg;
    };
    static std::vector<FilterStep> video_filter_steps(int hflip, int vflip, int rotation, int autorotate,
                                                      const int32_t* displaymatrix, double theta);

    // audio
    int audio_open(AVChannelLayout* requested_layout, int requested_rate, AudioFormat* device_format);
    static void sdl_audio_callback(void* opaque, Uint8* stream, int len);
    int audio_decode_frame(VideoState* is);
    // The steps of the sound output: the next frame of the current serial, its resampling to the
    // device format, and a fresh output buffer for the callback.
    Frame* next_sound_frame(VideoState* is);
    int resample_frame(VideoState* is, AVFrame* frame, int wanted);
    void refill_output(VideoState* is);
    int synchronize_audio(VideoState* is, int frame_samples);
    void update_sample_display(VideoState* is, short* samples, int byte_count);
    void build_audio_track_list(AVFormatContext* ic, const int* chosen);
    // 0 reopened; 1 the queues could not be made again; 2 the stream did not open.
    int reopen_audio(VideoState* is, const int* chosen);
    static void build_pan_filter(int64_t source_mask, int64_t output_mask, std::string& out);
    // The audio filter text for a source layout: the channel mapping and the normaliser.
    static std::string BuildAudioFilterText(const AVChannelLayout* source);
    static int GetAudioDeviceChannels(const char* name);
    static void SetDefaultChannelLayout(int channels);

    // video output
    int realloc_texture(SDL_Texture** texture, Uint32 format_needed, int width_needed, int height_needed,
                        SDL_BlendMode blendmode, int init_texture);
    void calculate_display_rect(SDL_Rect* rect, int area_left, int area_top, int area_width, int area_height,
                                int picture_width, int picture_height, AVRational picture_aspect);
    static void get_sdl_pix_fmt_and_blendmode(int format, Uint32* texture_format, SDL_BlendMode* blend_mode);
    int upload_texture_sws(SDL_Texture* tex, AVFrame* frame);
    // The converter upload at a given texture size; the size a picture's texture gets.
    int convert_into_texture(SDL_Texture* tex, const AVFrame* frame, int out_width, int out_height);
    void texture_size_for(const AVFrame* frame, int* width, int* height);
    int upload_texture(SDL_Texture** tex, AVFrame* frame);
    static void set_sdl_yuv_conversion_mode(AVFrame* frame);
    void video_image_display(VideoState* is);
    // Steps of the display: a bitmap subtitle into its texture, the dome's mesh, a size asked
    // for by the host, and the sound's picture.
    bool upload_subtitle(VideoState* is, Frame* subtitle, const Frame* picture);
    void build_dome_mesh(int width, int height);
    void apply_pending_size(VideoState* is);
    void draw_visualisation(VideoState* is);
    void set_default_window_size(int width, int height, AVRational sar);
    int video_open(VideoState* is);
    // A planar picture scaled to width x height into an IYUV texture of that size; 0 or -1.
    int upload_scaled_texture(SDL_Texture** tex, AVFrame* frame, int width, int height);
    // Where OpenGL is drawn in software, SDL's software renderer in place of the OpenGL one.
    void use_software_renderer_if_cheaper();
    void video_display(VideoState* is);
    int load_cover_art(VideoState* is);
    void draw_overlay();

    // ---- fields ----
    std::wstring player_name;
    std::wstring media_path;
    int subtitle_encoding = -1;
    std::wstring subtitle_filter_path;
    std::wstring subtitle_file_path;  // the external subtitle file itself (unescaped)
    // What the subtitles filter reads: the file itself, a UTF-8 copy of ours, or empty when the
    // file cannot be shown.
    std::wstring subtitle_filter_file;
    std::wstring temp_subtitle_path;  // our UTF-8 copy, deleted with the next one or the player
    std::wstring temp_srt_path;
    std::unique_ptr<zvSmiSubtitleCache> smi_cache;
    std::atomic<int> play_type{0};

    struct Metadata {
        char text[14][4096];  // 0..3 and 9..13 used
        int numbers[5];       // disctotal, disc, tracktotal, date, track
        char others[32][4096];
        int other_count;
    };
    std::unique_ptr<Metadata> metadata;

    int gl_render = 0;
    int hw_decode = 0;
    std::atomic<int> start_paused{0};
    int sdl_present = 1;
    std::atomic<zvNativeWindow> video_hwnd{0};
    std::atomic<zvEventWindow> event_hwnd{0};
    zvNativeWindow parent_hwnd = 0;
    std::atomic<int64_t> duration_us{0};
    std::atomic<int> video_height{0};
    std::atomic<int> video_width{0};
    std::atomic<VideoState*> video_state{nullptr};
    std::atomic<int> external_subtitle{0};
    // Written by the UI thread, read by the read thread's audio reopen: both under the lock.
    std::string audio_device_name;
    std::mutex audio_device_mutex;
    std::string AudioDeviceName();
    int auto_subtitle = 0;
    int preview_enabled = 1;
    int audio_only = 0;
    std::atomic<int> size_pending{0};
    std::atomic<int> window_width{0};
    std::atomic<int> window_height{0};
    int popup_window = 0;
    std::wstring subtitle_filter_text;
    std::string subtitle_filter_text_utf8;
    std::atomic<int> video_filters_dirty{1};
    int subtitle_font_size = 0;
    std::wstring subtitle_font = L"Arial";
    std::atomic<int> audio_reopen{0};
    std::atomic<int> audio_driver{1};
    std::atomic<int> audio_filters_dirty{0};
    int audio_track_count = 0;
    std::atomic<int> audio_track{0};
    // Built by the read thread before the open is published; read under state_mutex.
    std::vector<int> audio_track_streams;
    std::vector<std::string> audio_track_names;
    std::atomic<int> fill_mode{0};
    std::atomic<int> repeat_file{0};
    std::atomic<int> vflip{0}, hflip{0}, rotation{0};
    std::atomic<int> closed{0};
    SDL_mutex* display_mutex = nullptr;
    std::atomic<AfterPresentCallback> after_present_callback{nullptr};
    std::atomic<void*> callback_user_data{nullptr};
    std::atomic<float> subtitle_delay{0};
    int subtitle_valign = 0, subtitle_halign = 2, subtitle_margin_v = 0;
    std::atomic<int> zoom_percent{100};
    // Width / height the picture is shown with instead of the file's own (0: the file's).
    std::atomic<float> aspect_override{0.0f};
    std::atomic<int> dome_mode{0};
    std::atomic<float> dome_fov{180.0f};
    std::atomic<float> dome_direction{0.0f};
    SDL_Texture* cover_texture = nullptr;
    int cover_width = 0, cover_height = 0, cover_checked = 0;
    std::string input_filename;
    std::string window_title;

    // options
    // Written by the video decoder thread (default size) and by the display (screen size), read
    // by both and by the UI thread.
    std::atomic<int> default_width{640}, default_height{480};
    std::atomic<int> screen_width{0}, screen_height{0};
    int audio_disable = 0, video_disable = 0;
    std::atomic<int> subtitle_disable{0};
    std::string wanted_stream_spec[AVMEDIA_TYPE_NB];
    std::atomic<int> seek_by_bytes{-1};
    float seek_interval = 10;
    int display_disable = 0;
    int borderless = 0;
    int startup_volume = 0;
    int show_status = 1;
    int av_sync_type = kSyncAudio;
    int64_t start_time = AV_NOPTS_VALUE;
    int64_t duration = AV_NOPTS_VALUE;
    int fast = 0, genpts = 0, lowres = 0;
    int decoder_reorder_pts = -1;
    int autoexit = 1;
    int loop = 1;
    int framedrop = -1;
    int infinite_buffer = -1;
    int show_mode = kShowNone;
    std::string audio_codec_name, subtitle_codec_name, video_codec_name;
    double rdftspeed = 0.02;
    int autorotate = 1, find_stream_info = 1;
    int filter_nbthreads = 0;
    std::string hwaccel;

    int64_t cursor_last_shown = 0;
    int cursor_hidden = 0;
    // Guarded by vfilters_mutex: the UI thread rebuilds the list while the video thread reads it.
    std::vector<VFilterEntry> vfilters_list;
    std::mutex vfilters_mutex;
    std::string audio_filter_text;
    std::atomic<int> is_full_screen{0};
    std::atomic<int64_t> audio_callback_time{0};
    SDL_Window* sdl_window = nullptr;
    SDL_Renderer* sdl_renderer = nullptr;
    std::atomic<SDL_AudioDeviceID> audio_dev{0};
    UploadFrameQueue upload_queue;

    // The per-file state is freed on mainThread at the end of a file while the UI thread may be
    // inside a control call: every use of video_state from outside the engine's own threads and
    // every teardown hold this lock.
    std::recursive_mutex state_mutex;
    // A request of the UI thread for mainThread: redraw the picture (paint, size).
    std::atomic<int> refresh_requested{0};
    // The open generation of the current file (0 = none); ZVFFMPEG_END_OF_VIDEO carries it.
    std::atomic<uint32_t> generation{0};

    // converter cache of the SDL output (upload_texture_sws, load_cover_art)
    SwsContext* sws_cache = nullptr;
    // Presenting in software: planar pictures are scaled to the display rectangle by this scaler
    // before the upload (mainThread only).
    int scale_to_rect = 0;
    SwsContext* rect_scaler = nullptr;
    AVFrame* rect_frame = nullptr;
    AVFrame* sws_frame = nullptr;
    uint8_t* sws_buffer = nullptr;
    int sws_buffer_size = 0;
    int sws_width = 0, sws_height = 0, sws_format = -1;
    int sws_out_width = 0, sws_out_height = 0;

    // overlay texture of the after-present callback
    SDL_Texture* overlay_texture = nullptr;
    int overlay_width = 0, overlay_height = 0;
    uint64_t overlay_version = 0;

    std::vector<SDL_Vertex> dome_vertices;
    int hw_fallback_logged = 0;
    std::atomic<int> video_open_failed{0};
    std::atomic<uint64_t> frames_presented{0};
    std::atomic<int> hw_fallback_used{0};  // the last open asked for hardware decoding and got software
    bool ConvertSidecarSmi(const std::wstring& smi, std::wstring& subtitle);
    std::mutex open_error_mutex;
    std::string open_error;

    // ---- control interface, events and preview ----

    // configuration before OpenFile
    void EnableGLRender();
    int IsGLRender();
    void SetSdlPresent(int value);
    void SetHardwareDecoding(int value);
    void SetParentWnd(zvNativeWindow wnd);
    void EnableAutoSubtitle();
    void SetPreviewEnabled(int value);
    void SetAudioOnly();
    int IsAudioOnly();
    void SetRepeatFile(int value);
    void SetAfterPresentCallback(AfterPresentCallback callback, void* user_data);
    void EnableDome();

    // playback
    void Pause();
    void Resume();
    void TogglePause();
    int IsPaused();
    int GetState();
    void Stop();
    void SeekTo(int64_t microseconds);
    void SeekRelative(double seconds);
    int64_t GetDuration();
    int64_t GetPosition();
    int GetVideoWidth();
    int GetVideoHeight();
    zvNativeWindow GetVideoWnd();
    void SetStartTime(int64_t microseconds);

    // sound
    void SetVolume(int volume);
    int StepVolume(int n);
    void SetMute(int mute);
    int ToggleMute();
    int SelectAudioTrack(int index);
    int GetAudioTrack();
    void GetAudioTrackName(int index, char* name256);
    // Every track's name, in the order of the list (empty without a file).
    std::vector<std::string> GetAudioTrackNames();
    void SetAudioOutput(int driver, const char* device_name);
    void RequestAudioReopen();
    void RequestAudioFilterRebuild();
    static int32_t GetChannelMask();
    static void SetChannelMask(int32_t mask);
    static int HasChannelBits(int32_t bits);
    static void AddChannelBits(int32_t bits);
    static void RemoveChannelBits(int32_t bits);
    static void SetNormalize(int on);
    static int GetNormalize();

    // picture
    void SetWindowSize(int width, int height);
    void Display();
    void ToggleFullScreen();
    void SetFillMode(int mode);
    void SetZoom(int percent);
    int GetZoom();
    // Shows the picture with this display aspect; (0, 0) gives the file's own back.
    void SetAspectOverride(float width, float height);
    void SetHFlip(int on);
    void SetVFlip(int on);
    void SetRotation(int degrees);
    int GetHFlip();
    int GetVFlip();
    int GetRotation();
    void SetDomeFov(float degrees);
    float GetDomeFov();
    void SetDomeDirection(float degrees);
    float GetDomeDirection();

    // subtitles
    int EnableEmbeddedSubtitle(int on);
    void SetSubtitleVAlign(int value);
    void SetSubtitleHAlign(int value);
    void SetSubtitleMarginV(int value);
    int GetSubtitleVAlign();
    int GetSubtitleHAlign();
    int GetSubtitleMarginV();
    void AddSubtitleDelay(float seconds);
    double GetSubtitleDelay();

    // relative seek of the control interface and the keys; `single_step` shows the new frame of a
    // paused file
    void request_relative_seek(VideoState* is, double increment, bool single_step);
    // keys and full screen (mainThread)
    void handle_key(VideoState* is, const SDL_Keysym& key);
    void toggle_full_screen();
    void TellSdlWhereTheWindowIs(int x, int y);

    // seek-bar preview
    int preview_open();
    int ShowPreview(int64_t target_us);
    // Copies the newest preview picture; false when there is none.
    bool GetPreviewPicture(zvPreviewPicture* out);
    void preview_release();
    static zvPreviewLayout PreviewLayout(int video_width, int video_height);
    static std::wstring PreviewTimeLabel(int64_t target_us);

    struct FormatContextCloser {
        void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
    };
    struct CodecContextFreer {
        void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    };
    struct FrameFreer {
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };
    struct SwsFreer {
        void operator()(SwsContext* c) const { sws_freeContext(c); }
    };
    // Guards the preview group: ShowPreview (UI thread) against its release by do_exit, which can
    // run on mainThread.
    std::mutex preview_mutex;
    std::unique_ptr<AVFormatContext, FormatContextCloser> preview_ic;
    int preview_stream = -1;
    std::unique_ptr<AVCodecContext, CodecContextFreer> preview_ctx;
    const AVCodec* preview_codec = nullptr;
    std::unique_ptr<AVFrame, FrameFreer> preview_frame;
    std::unique_ptr<SwsContext, SwsFreer> preview_sws;
    zvPreviewPicture preview_picture;
    // Reading the preview input gives up at this time (av_gettime_relative microseconds).
    std::atomic<int64_t> preview_deadline{0};
};

// A hardware frame moved to memory (or a reference to a frame already there).
int EnsureSWFrame(AVFrame** target, const AVFrame* frame);
// Fills an UploadFrame from a memory frame for the OpenGL host; false leaves it empty.
bool zvFrameToUploadFrame(const AVFrame* frame, UploadFrame* out);
int64_t zvChannelLayoutMask(const AVChannelLayout* layout);

// Ends the file on mainThread: FF_QUIT_EVENT tagged with the state and its open's generation.
void zvPushQuitEvent(VideoState* is);

// Runs `task` on mainThread and waits for it; runs it at once when mainThread is not running
// or the caller is mainThread (SDL video objects are made and destroyed on mainThread only).
void zvRunOnMainThread(void (*task)(void*), void* arg);
bool zvRegisterPlayer(zaZIDazoVezovoz* p);
void zvUnregisterPlayer(zaZIDazoVezovoz* p);

// Measurement probe (benchmarks): called on mainThread for every picture taken for display,
// with its time and the master clock at that moment.
using PictureShownHook = void (*)(zaZIDazoVezovoz* player, double picture_pts, double master_clock);
extern std::atomic<PictureShownHook> zvPictureShownHook;

// Registry of open players (for tests and the application's shutdown).
int zvPlayerRegistryCount();
bool zvPlayerRegistryContains(const zaZIDazoVezovoz* p);
// Number of SDL event pumps mainThread made so far (a test probe).
uint64_t zvMainThreadPumpCount();
// Passes of mainThread's loop so far (a test probe: an idle loop must sleep).
uint64_t zvMainThreadPassCount();
// Bounded wait of OpenFile for the read thread's open result, milliseconds.
void zvSetOpenTimeout(int ms);
// Read threads that a close stopped waiting for and that have not ended yet.
int zvReleasedReadThreads();

// Monitors and window placement for the full screen; null restores the window layer's own.
void zvSetScreenGeometry(plat::X11ScreenGeometry* geometry);
// Saved window size of the full-screen toggle (shared by all players).
void zvGetSavedWindowSize(int* width, int* height);
