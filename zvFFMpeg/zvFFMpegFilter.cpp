// Filter graphs and the subtitle burn-in.
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "foundation/zvFileBytes.h"
#include "platform/file_bytes.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "zvFFMpeg/cmdutils.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"
#include "zvFFMpeg/zvSmiSubtitleCache.h"
#include "zvFFMpeg/zvTextEncoding.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

// "<angle>*PI/180" in the "C" locale, as the rotate filter reads it.
std::string FixedAngle(double degrees) {
    char number[64];
    const auto end = std::to_chars(number, number + sizeof number, degrees, std::chars_format::fixed, 6).ptr;
    return std::string(number, end) + "*PI/180";
}

// Makes filter `name` with `arg`, feeds it into *last and makes it the new *last: inserted this
// way, filters run in the reverse of their insertion order.
int InsertFilter(AVFilterGraph* graph, AVFilterContext** last, const std::string& name, const std::string& arg) {
    AVFilterContext* filter = nullptr;
    const std::string instance = "ffplay_" + name;
    int err = avfilter_graph_create_filter(&filter, avfilter_get_by_name(name.c_str()), instance.c_str(),
                                           arg.empty() ? nullptr : arg.c_str(), nullptr, graph);
    if (err < 0) return err;
    if ((err = avfilter_link(filter, 0, *last, 0)) < 0) return err;
    *last = filter;
    return 0;
}

// A rotation brought into -0.9 .. 359.1 degrees.
double NormalizeRotation(double theta) {
    return theta - 360 * std::floor(theta / 360 + 0.9 / 360);
}

// The stream's coded display matrix when it is a whole one.
const int32_t* StreamDisplayMatrix(AVStream* st) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    return data && size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t*>(data) : nullptr;
}

// Moves the filters added since `first_new` to the front of the graph's list.
void PutNewFiltersFirst(AVFilterGraph* graph, unsigned first_new) {
    for (unsigned i = 0; i < graph->nb_filters - first_new; i++)
        std::swap(graph->filters[i], graph->filters[i + first_new]);
}

// "key=value:" for each option of a dictionary, the last ':' dropped, at most 512 characters;
// `rename` gives a key its name in the text.
std::string OptionText(const AVDictionary* options, const char* (*rename)(const char* key)) {
    std::string text;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(options, "", e, AV_DICT_IGNORE_SUFFIX)))
        text += std::string(rename ? rename(e->key) : e->key) + "=" + e->value + ":";
    if (text.size() > 512) text.resize(512);
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace

double zaZIDazoVezovoz::get_rotation(AVStream* st) {
    double theta = 0;
    if (const int32_t* matrix = StreamDisplayMatrix(st))
        theta = -av_display_rotation_get(matrix);
    else if (const AVDictionaryEntry* tag = av_dict_get(st->metadata, "rotate", nullptr, 0))
        theta = std::strtod(tag->value, nullptr);
    theta = NormalizeRotation(theta);
    if (std::fabs(theta - 90 * std::round(theta / 90)) > 2)
        av_log(nullptr, AV_LOG_WARNING,
               "Odd rotation angle.\nIf you want to help, upload a sample of this file and report it.\n");
    return theta;
}

std::vector<zaZIDazoVezovoz::FilterStep> zaZIDazoVezovoz::video_filter_steps(int hflip_, int vflip_,
                                                                             int rotation_, int autorotate_,
                                                                             const int32_t* m, double theta) {
    std::vector<FilterStep> steps;  // in insertion order: the last one runs first
    if (hflip_) steps.push_back({"hflip", ""});
    if (vflip_) {
        steps.push_back({"rotate", "PI"});
        steps.push_back({"hflip", ""});
    }
    if (rotation_ > 0) {
        double r = rotation_;
        if (std::fabs(r - 90) < 1.0) {
            steps.push_back({"transpose", "clock"});
        } else if (std::fabs(r - 180) < 1.0) {
            steps.push_back({"hflip", ""});
            steps.push_back({"vflip", ""});
        } else if (std::fabs(r - 270) < 1.0) {
            steps.push_back({"transpose", "cclock"});
        } else if (std::fabs(r) > 1.0) {
            steps.push_back({"rotate", FixedAngle(r)});
        }
    }
    if (autorotate_) {
        // Without a matrix the angle came from a "rotate" tag: a pure rotation.
        if (std::fabs(theta - 90) < 1.0) {
            steps.push_back({"transpose", (m && m[3] > 0) ? "cclock_flip" : "clock"});
        } else if (std::fabs(theta - 180) < 1.0) {
            if (!m || m[0] < 0) steps.push_back({"hflip", ""});
            if (!m || m[4] < 0) steps.push_back({"vflip", ""});
        } else if (std::fabs(theta - 270) < 1.0) {
            steps.push_back({"transpose", (m && m[3] < 0) ? "clock_flip" : "cclock"});
        } else if (std::fabs(theta) > 1.0) {
            steps.push_back({"rotate", FixedAngle(theta)});
        } else if (m && m[4] < 0) {
            steps.push_back({"vflip", ""});
        }
    }
    return steps;
}

int zaZIDazoVezovoz::configure_filtergraph(AVFilterGraph* graph, const char* filtergraph,
                                           AVFilterContext* source_ctx, AVFilterContext* sink_ctx) {
    const unsigned filters_before = graph->nb_filters;
    AVFilterInOut* outputs = nullptr;
    AVFilterInOut* inputs = nullptr;
    int err;
    if (!filtergraph) {
        err = avfilter_link(source_ctx, 0, sink_ctx, 0);
    } else if (!(outputs = avfilter_inout_alloc()) || !(inputs = avfilter_inout_alloc())) {
        err = AVERROR(ENOMEM);
    } else {
        // The description reads from "in" (the source) and writes to "out" (the sink).
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_ctx;
        outputs->pad_idx = 0;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_ctx;
        inputs->pad_idx = 0;
        err = avfilter_graph_parse_ptr(graph, filtergraph, &inputs, &outputs, nullptr);
    }
    if (err >= 0) {
        PutNewFiltersFirst(graph, filters_before);
        err = avfilter_graph_config(graph, nullptr);
    }
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    return err;
}

int zaZIDazoVezovoz::configure_video_filters(AVFilterGraph* graph, VideoState* is, const VFilterEntry* vfilter,
                                             AVFrame* frame) {
    AVStream* stream = is->video_stream;
    std::unique_ptr<AVBufferSrcParameters, void (*)(AVBufferSrcParameters*)> params(
        av_buffersrc_parameters_alloc(), [](AVBufferSrcParameters* p) { av_free(p); });
    if (!params) return AVERROR(ENOMEM);
    const std::string scaler_options =
        OptionText(sws_dict, [](const char* key) { return std::strcmp(key, "sws_flags") ? key : "flags"; });
    if (!scaler_options.empty()) graph->scale_sws_opts = av_strdup(scaler_options.c_str());

    AVFilterContext* source = avfilter_graph_alloc_filter(graph, avfilter_get_by_name("buffer"), "ffplay_buffer");
    if (!source) return AVERROR(ENOMEM);
    params->format = frame->format;
    params->time_base = stream->time_base;
    params->width = frame->width;
    params->height = frame->height;
    params->sample_aspect_ratio = stream->codecpar->sample_aspect_ratio;
    if (!params->sample_aspect_ratio.num) params->sample_aspect_ratio = AVRational{0, 1};
    params->frame_rate = av_guess_frame_rate(is->format_context, stream, nullptr);
    params->hw_frames_ctx = frame->hw_frames_ctx;
    int err = av_buffersrc_parameters_set(source, params.get());
    if (err < 0 || (err = avfilter_init_dict(source, nullptr)) < 0) return err;

    // Every pixel format is taken; the SDL output converts what it cannot show.
    AVFilterContext* sink = nullptr;
    err = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "ffplay_buffersink", nullptr,
                                       nullptr, graph);
    if (err < 0) return err;

    // Flips and rotations go in from the sink backwards; the angle and the flips of the
    // automatic rotation come from one display matrix (the frame's, else the stream's).
    const int32_t* matrix = nullptr;
    if (const AVFrameSideData* sd = av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX))
        matrix = reinterpret_cast<const int32_t*>(sd->data);
    if (!matrix) matrix = StreamDisplayMatrix(stream);
    double theta = 0;
    if (autorotate) theta = matrix ? NormalizeRotation(-av_display_rotation_get(matrix)) : get_rotation(stream);
    AVFilterContext* last = sink;
    for (const FilterStep& step : video_filter_steps(hflip, vflip, rotation, autorotate, matrix, theta))
        if ((err = InsertFilter(graph, &last, step.name, step.arg)) < 0) return err;

    if (vfilter && vfilter->subtitle) {
        // The subtitles filter is made directly: its file name and style are options, so no
        // character of them is ever read as graph syntax.
        const unsigned filters_before = graph->nb_filters;
        AVFilterContext* subtitles =
            avfilter_graph_alloc_filter(graph, avfilter_get_by_name("subtitles"), "burnt_subtitles");
        if (!subtitles) return AVERROR_FILTER_NOT_FOUND;
        if ((err = av_opt_set(subtitles, "filename", vfilter->subtitle_file.c_str(), AV_OPT_SEARCH_CHILDREN)) < 0)
            return err;
        if (!vfilter->subtitle_charset.empty() &&
            (err = av_opt_set(subtitles, "charenc", vfilter->subtitle_charset.c_str(), AV_OPT_SEARCH_CHILDREN)) < 0)
            return err;
        if ((err = av_opt_set(subtitles, "force_style", vfilter->subtitle_style.c_str(), AV_OPT_SEARCH_CHILDREN)) < 0 ||
            (err = av_opt_set_int(subtitles, "stream_index", 0, AV_OPT_SEARCH_CHILDREN)) < 0 ||
            (err = avfilter_init_dict(subtitles, nullptr)) < 0 || (err = avfilter_link(source, 0, subtitles, 0)) < 0 ||
            (err = avfilter_link(subtitles, 0, last, 0)) < 0)
            return err;
        PutNewFiltersFirst(graph, filters_before);
        err = avfilter_graph_config(graph, nullptr);
    } else {
        err = configure_filtergraph(graph, vfilter ? vfilter->text.c_str() : nullptr, source, last);
    }
    if (err < 0) return err;
    is->video_source_filter = source;
    is->video_sink_filter = sink;
    return err;
}

int zaZIDazoVezovoz::configure_audio_filters(VideoState* is, const char* filter_text) {
    avfilter_graph_free(&is->audio_filter_graph);
    if (!(is->audio_filter_graph = avfilter_graph_alloc())) return AVERROR(ENOMEM);
    AVFilterGraph* graph = is->audio_filter_graph;
    graph->nb_threads = zvFilterGraphThreads(filter_nbthreads);
    av_opt_set(graph, "aresample_swr_opts", OptionText(swr_opts, nullptr).c_str(), 0);

    const AudioFormat& source_format = is->audio_filter_source;
    // A layout of only a channel count is no text the source filter takes: such a stream plays
    // in the default layout of its count.
    char layout[256];
    if (source_format.layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        AVChannelLayout counted{};
        av_channel_layout_default(&counted, source_format.layout.nb_channels);
        av_channel_layout_describe(&counted, layout, sizeof layout);
        av_channel_layout_uninit(&counted);
    } else {
        av_channel_layout_describe(&source_format.layout, layout, sizeof layout);
    }
    const std::string source_args = plat::FormatA("sample_rate=%d:sample_fmt=%s:time_base=%d/%d:channel_layout=%s",
                                                  source_format.sample_rate,
                                                  av_get_sample_fmt_name(source_format.sample_format), 1,
                                                  source_format.sample_rate, layout);
    AVFilterContext* source = nullptr;
    int err = avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), "ffplay_abuffer",
                                           source_args.c_str(), nullptr, graph);
    // The sink asks only for 16-bit samples: layout and rate are what the description gives, and
    // audio_decode_frame resamples to the device.
    AVFilterContext* sink = nullptr;
    if (err >= 0 &&
        !(sink = avfilter_graph_alloc_filter(graph, avfilter_get_by_name("abuffersink"), "ffplay_abuffersink")))
        err = AVERROR(ENOMEM);
    static const enum AVSampleFormat kSinkFormats[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE};
    if (err >= 0)
        err = av_opt_set_int_list(sink, "sample_fmts", kSinkFormats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    if (err >= 0) err = avfilter_init_dict(sink, nullptr);
    const bool described = filter_text && *filter_text;
    if (err >= 0) err = configure_filtergraph(graph, described ? filter_text : nullptr, source, sink);
    if (err < 0 && described) {
        // A text the graph refuses (a "pan" the source cannot feed) must not silence the file.
        av_log(nullptr, AV_LOG_WARNING, "audio filter '%s' refused, playing without it\n", filter_text);
        return configure_audio_filters(is, nullptr);
    }
    if (err < 0) {
        avfilter_graph_free(&is->audio_filter_graph);
        return err;
    }
    is->audio_source_filter = source;
    is->audio_sink_filter = sink;
    return err;
}

// ---- sidecar text for the subtitles filter ----

namespace {

// Lines of a subtitle file beyond this are cut, and an SRT event stops taking lines beyond its
// own limit: the renderer lays out a whole event at once, and a file of one 5 MB line would cost
// gigabytes and seconds before the first picture.
constexpr std::size_t kSubtitleLineLimit = 4096;
constexpr std::size_t kSubtitleEventLimit = 16384;

// UTF-16 without a mark: one byte of most pairs is zero. `big_endian` tells which.
bool LooksLikeUtf16(const std::vector<uint8_t>& b, bool* big_endian) {
    if (b.size() < 4 || b.size() % 2) return false;
    std::size_t zero_even = 0, zero_odd = 0;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        zero_even += b[i] == 0;
        zero_odd += b[i + 1] == 0;
    }
    const std::size_t pairs = b.size() / 2;
    if (zero_odd * 10 >= pairs * 4 && zero_even * 10 < pairs) {
        *big_endian = false;
        return true;
    }
    if (zero_even * 10 >= pairs * 4 && zero_odd * 10 < pairs) {
        *big_endian = true;
        return true;
    }
    return false;
}

std::wstring Utf16ToWide(const uint8_t* data, std::size_t n, bool big_endian) {
    std::string le(reinterpret_cast<const char*>(data), n - n % 2);
    if (big_endian)
        for (std::size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
    return plat::Utf16LEToWide(le);
}

// UTF-8 with a few damaged bytes: far more well-formed characters above ASCII than bad bytes.
bool MostlyUtf8(std::string_view bytes, std::wstring& text) {
    text = plat::Utf8ToWide(bytes);
    std::size_t good = 0, bad = 0;
    for (wchar_t c : text) {
        if (c == plat::kReplacementChar)
            bad++;
        else if (c >= 0x80)
            good++;
    }
    return good > 0 && bad * 2 <= good;
}

}  // namespace

// The sidecar's text in UTF-8, by its sniffed encoding; for a file without a mark that is not
// UTF-8, the first of the likely encodings that reads every byte. False when none does.
bool zaZIDazoVezovoz::DecodeSidecarText(const std::vector<uint8_t>& bytes, int encoding, std::string& utf8,
                                        std::string& encoding_used) {
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::wstring wide;
    switch (encoding) {
        case ZV_TEXT_ENCODING_ASCII:
        case ZV_TEXT_ENCODING_UTF8:
            utf8.assign(all);
            encoding_used = "UTF-8";
            return true;
        case ZV_TEXT_ENCODING_UTF8_BOM:
            utf8.assign(all.substr(3));
            encoding_used = "UTF-8";
            return true;
        case ZV_TEXT_ENCODING_UTF16LE:
        case ZV_TEXT_ENCODING_UTF16BE: {
            const bool big = encoding == ZV_TEXT_ENCODING_UTF16BE;
            utf8 = plat::WideToUtf8(Utf16ToWide(bytes.data() + 2, bytes.size() - 2, big));
            encoding_used = big ? "UTF-16BE" : "UTF-16LE";
            return true;
        }
        default:
            break;
    }
    bool big = false;
    if (LooksLikeUtf16(bytes, &big)) {
        utf8 = plat::WideToUtf8(Utf16ToWide(bytes.data(), bytes.size(), big));
        encoding_used = big ? "UTF-16BE" : "UTF-16LE";
        return true;
    }
    if (MostlyUtf8(all, wide)) {
        utf8 = plat::WideToUtf8(wide);
        encoding_used = "UTF-8";
        return true;
    }
    // The legacy code page of the files this player was made for, the locale's, then the one
    // most Western subtitle files are written in.
    const std::string locale = plat::LocaleCodeset();
    for (const std::string& codeset : {std::string("CP949"), locale, std::string("CP1252")}) {
        if (plat::DecodeCodesetStrict(codeset.c_str(), all, wide)) {
            utf8 = plat::WideToUtf8(wide);
            encoding_used = codeset;
            return true;
        }
    }
    return false;
}

// Cuts over-long lines (at a character boundary) and, for SRT, over-long events; true when
// something was cut.
bool zaZIDazoVezovoz::LimitSubtitleText(std::string& utf8, bool events_by_blank_lines) {
    std::string out;
    out.reserve(std::min(utf8.size(), std::size_t{1} << 20));
    bool cut = false;
    std::size_t event_bytes = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        std::size_t end = utf8.find('\n', pos);
        if (end == std::string::npos) end = utf8.size();
        std::string_view line(utf8.data() + pos, end - pos);
        const bool blank = line.find_first_not_of(" \t\r") == std::string_view::npos;
        if (blank) event_bytes = 0;
        if (line.size() > kSubtitleLineLimit) {
            std::size_t keep = kSubtitleLineLimit;
            while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) keep--;
            line = line.substr(0, keep);
            cut = true;
        }
        if (events_by_blank_lines && !blank && event_bytes + line.size() > kSubtitleEventLimit) {
            cut = true;  // the rest of this event is dropped
        } else {
            out.append(line);
            if (end < utf8.size()) out.push_back('\n');
            event_bytes += line.size();
        }
        pos = end + 1;
    }
    if (cut) utf8.swap(out);
    return cut;
}

std::wstring zaZIDazoVezovoz::PrepareSidecarForFilter(const std::wstring& path) {
    const std::string name = plat::ToFsPath(path);
    std::vector<uint8_t> bytes;
    if (!zvReadFileBinary(path, bytes)) {
        av_log(nullptr, AV_LOG_ERROR, "subtitle file '%s' cannot be read (or is above %lld bytes); not shown\n",
               name.c_str(), static_cast<long long>(kZvTextFileMaxBytes));
        return {};
    }
    std::string utf8, used;
    if (!DecodeSidecarText(bytes, subtitle_encoding, utf8, used)) {
        av_log(nullptr, AV_LOG_ERROR, "subtitle file '%s' is in no encoding this player reads; not shown\n",
               name.c_str());
        return {};
    }
    const size_t dot = path.rfind(L'.');
    const std::wstring ext = dot == std::wstring::npos ? L"" : plat::ToLower(path.substr(dot));
    const bool ass = ext == L".ass" || ext == L".ssa";
    if (LimitSubtitleText(utf8, !ass))
        av_log(nullptr, AV_LOG_WARNING, "subtitle file '%s': lines above %zu bytes and events above %zu bytes cut\n",
               name.c_str(), kSubtitleLineLimit, kSubtitleEventLimit);
    // A file FFmpeg reads as it stands goes to the filter as it is.
    if (used == "UTF-8" && plat::IsValidUtf8(utf8) &&
        utf8.size() == bytes.size() - (subtitle_encoding == ZV_TEXT_ENCODING_UTF8_BOM ? 3 : 0))
        return path;
    const std::wstring copy = plat::MakeTempFile(L"SUB", ext.empty() ? std::wstring(L".srt") : ext);
    if (copy.empty() || !plat::WriteOwnFile(copy, "\xEF\xBB\xBF" + utf8)) {
        if (!copy.empty()) plat::RemoveFile(copy);
        av_log(nullptr, AV_LOG_ERROR, "subtitle file '%s': no UTF-8 copy could be written; not shown\n",
               name.c_str());
        return {};
    }
    if (used != "UTF-8")
        av_log(nullptr, AV_LOG_INFO, "subtitle file '%s' read as %s\n", name.c_str(), used.c_str());
    if (!temp_subtitle_path.empty()) plat::RemoveFile(temp_subtitle_path);
    temp_subtitle_path = copy;
    return copy;
}

// ---- subtitles ----

std::wstring zaZIDazoVezovoz::EscapeSubtitlePath(const std::wstring& path) {
    std::wstring out;
    bool quoted = false;
    for (wchar_t c : path) {
        if (c == L'\'') {
            out += L"\\\\\\'";
        } else if (c == L',' || c == L':' || c == L'[' || c == L'\\' || c == L']') {
            if (!quoted) {
                out += L'\'';
                quoted = true;
            }
            out += L'\\';
            out += c;
        } else {
            if (quoted) {
                out += L'\'';
                quoted = false;
            }
            out += c;
        }
    }
    return out;
}

std::wstring zaZIDazoVezovoz::SubtitleStyleText() const {
    // libass splits the style at ',' and '=': such a font name is left out.
    std::wstring style;
    if (subtitle_font.find_first_of(L",=") == std::wstring::npos)
        style = plat::Format(L"fontname=%s,", subtitle_font.c_str());
    style += plat::Format(L"fontsize=%d,alignment=%d,marginv=%d", subtitle_font_size,
                          subtitle_halign + subtitle_valign, subtitle_margin_v);
    return style;
}

void zaZIDazoVezovoz::LoadSubtitleFile(const std::wstring& path) {
    if (!plat::PathExists(path)) return;
    subtitle_encoding = -1;
    subtitle_encoding = sniff_text_encoding(path);
    subtitle_file_path = path;
    subtitle_filter_path = EscapeSubtitlePath(path);
    // The filter always gets UTF-8 (the file itself, or a copy of ours): a character set named
    // to it for text FFmpeg has already decoded makes every event fail.
    subtitle_filter_file = PrepareSidecarForFilter(path);
    external_subtitle = subtitle_filter_file.empty() ? 0 : 1;
    UpdateSubtitleFilter();
    video_filters_dirty = 1;
}

void zaZIDazoVezovoz::UpdateSubtitleFilter() {
    std::vector<VFilterEntry> list;
    subtitle_filter_text.clear();
    subtitle_filter_text_utf8.clear();
    if (!subtitle_filter_path.empty() && external_subtitle && !subtitle_filter_file.empty()) {
        const std::wstring style = SubtitleStyleText();
        subtitle_filter_text =
            plat::Format(L"subtitles=filename=%s:charenc=%s:force_style='%s':stream_index=%d",
                         EscapeSubtitlePath(subtitle_filter_file).c_str(), L"UTF-8", style.c_str(), 0);
        // The text holds a file name: its bytes go through as they are.
        subtitle_filter_text_utf8 = plat::ToFsPath(subtitle_filter_text);
        VFilterEntry e;
        e.text = subtitle_filter_text_utf8;
        e.subtitle = true;
        e.subtitle_file = plat::ToFsPath(subtitle_filter_file);
        e.subtitle_style = plat::WideToUtf8(style);
        list.push_back(std::move(e));
    }
    if (play_type == 3) list.push_back(VFilterEntry{"yadif=0:-1:0", false, {}, {}, {}});
    std::lock_guard<std::mutex> lock(vfilters_mutex);
    vfilters_list = std::move(list);
}

bool zaZIDazoVezovoz::DropBrokenSubtitleFilter(const VFilterEntry& entry) {
    if (!entry.subtitle) return false;
    av_log(nullptr, AV_LOG_WARNING, "subtitle file '%s' cannot be burnt in; playing without it\n",
           entry.subtitle_file.c_str());
    std::lock_guard<std::mutex> lock(vfilters_mutex);
    external_subtitle = 0;
    std::vector<VFilterEntry> rest;
    for (VFilterEntry& e : vfilters_list)
        if (!e.subtitle) rest.push_back(e);
    vfilters_list = std::move(rest);
    return true;
}

void zaZIDazoVezovoz::SetSubtitleFont(const std::wstring& face, int size) {
    subtitle_font = face.substr(0, 63);
    subtitle_font_size = size;
    if (external_subtitle) {
        UpdateSubtitleFilter();
        video_filters_dirty = 1;
    }
}

void zaZIDazoVezovoz::SetSubtitleSize(int size) {
    subtitle_font_size = size;
    if (external_subtitle) {
        UpdateSubtitleFilter();
        video_filters_dirty = 1;
    }
}

void zaZIDazoVezovoz::EnableExternalSubtitle(int flag) {
    if (flag == external_subtitle) return;
    external_subtitle = flag;
    UpdateSubtitleFilter();
    video_filters_dirty = 1;
}

int zaZIDazoVezovoz::HasExternalSubtitle() {
    return external_subtitle && !subtitle_filter_path.empty();
}

int zaZIDazoVezovoz::HasSubtitleStream() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    VideoState* is = video_state;
    return !subtitle_disable && is && is->subtitle_stream_index >= 0;
}

int zaZIDazoVezovoz::opt_add_vfilter(const char* arg) {
    std::lock_guard<std::mutex> lock(vfilters_mutex);
    vfilters_list.push_back(VFilterEntry{arg, false, {}, {}, {}});
    return 0;
}

bool zaZIDazoVezovoz::ConvertSidecarSmi(const std::wstring& smi, std::wstring& subtitle) {
    subtitle = smi;
    smi_cache = std::make_unique<zvSmiSubtitleCache>();
    smi_cache->Load(smi);
    if (smi_cache->tracks.empty()) return false;
    // A conversion that fails leaves nothing behind; the ".smi" itself goes to the filter then.
    std::wstring srt = smi_cache->WriteTempSrt(L"KRCC", nullptr);
    if (srt.empty()) return false;
    if (!temp_srt_path.empty()) {
        plat::RemoveFile(temp_srt_path);
    }
    temp_srt_path = srt;
    subtitle = srt;
    return true;
}
