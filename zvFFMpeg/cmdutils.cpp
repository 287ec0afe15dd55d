/*
 * Works out which options and how many threads the FFmpeg decoders and filter graphs get. Option
 * dictionaries are narrowed per stream: filter_codec_opts walks the entries,
 * check_stream_specifier decides whether a "key:spec" entry concerns the stream, and
 * setup_find_stream_info_opts repeats this for each stream of an input. check_avoptions and
 * remove_avoptions work on whole dictionaries, the first reporting leftovers and the second
 * subtracting one set from another.
 */
#include "zvFFMpeg/cmdutils.h"

#include <algorithm>
#include <string>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

// Null is libavutil's empty dictionary; the first av_dict_set allocates it.
AVDictionary* format_opts = nullptr;
AVDictionary* codec_opts = nullptr;
AVDictionary* sws_dict = nullptr;
AVDictionary* swr_opts = nullptr;

namespace {

// True when the options class knows `key` for these flags (looked up as a fake object).
bool ClassKnows(const AVClass* const* cls, const char* key, int flags) {
    // With the fake-object flag, av_opt_find needs only a pointer to a class pointer, so no codec
    // context has to be allocated.
    return av_opt_find(const_cast<const AVClass**>(cls), key, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

}  // namespace

int zvDecoderThreads(const AVCodecParameters* par) {
    if (!par || par->codec_type != AVMEDIA_TYPE_VIDEO) return 1;
    // Unknown sizes count as 1, and the 64-bit product cannot overflow.
    const int64_t pixels = static_cast<int64_t>(std::max(par->width, 1)) * std::max(par->height, 1);
    const int64_t per_thread = 1280 * 720 / 2;
    // Rounds up: 1920x1080 is 2073600 pixels, 4.5 shares of 460800, so 5 threads.
    const int wanted = static_cast<int>(std::min<int64_t>(8, (pixels + per_thread - 1) / per_thread));
    const int cores = std::max(1, av_cpu_count());
    // Video gets at least 2 threads even on one core; the 5 above become 4 on a four-core machine.
    return std::clamp(wanted, 2, std::max(2, std::min(cores, 8)));
}

int zvFilterGraphThreads(int requested) {
    return requested > 0 ? requested : 1;
}

int check_avoptions(AVDictionary* m) {
    // Any option left over was used by nobody: a typo the user should hear about.
    if (const AVDictionaryEntry* unused = av_dict_get(m, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
        av_log(nullptr, AV_LOG_FATAL, "Option %s not found.\n", unused->key);
        return AVERROR_OPTION_NOT_FOUND;
    }
    return 0;
}

// A null value makes av_dict_set delete the key. The two dictionaries must differ, because `b` is
// being iterated while `a` changes.
void remove_avoptions(AVDictionary** a, AVDictionary* b) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(b, "", entry, AV_DICT_IGNORE_SUFFIX))) av_dict_set(a, entry->key, nullptr, AV_DICT_MATCH_CASE);
}

// Positive means a match, 0 no match, negative a malformed specifier.
int check_stream_specifier(AVFormatContext* s, AVStream* st, const char* spec) {
    av_log(nullptr, AV_LOG_TRACE, "Parsing stream specifier: %s\n", spec);
    const int match = avformat_match_stream_specifier(s, st, spec);
    if (match < 0) av_log(s, AV_LOG_ERROR, "Invalid stream specifier: %s.\n", spec);
    return match;
}

int filter_codec_opts(const AVDictionary* opts, enum AVCodecID codec_id, AVFormatContext* s, AVStream* st,
                      const AVCodec* codec, AVDictionary** dst) {
    (void)codec_id;  // the decoder, when given, says which codec the options are for
    // Decoding options of the stream's media type; "v", "a" or "s" before a key names its type.
    int flags = s->oformat ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    char type_letter = 0;
    switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            type_letter = 'v';
            flags |= AV_OPT_FLAG_VIDEO_PARAM;
            break;
        case AVMEDIA_TYPE_AUDIO:
            type_letter = 'a';
            flags |= AV_OPT_FLAG_AUDIO_PARAM;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            type_letter = 's';
            flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
            break;
        default:
            break;
    }
    const AVClass* codec_class = avcodec_get_class();
    AVDictionary* result = nullptr;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(opts, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        // "key:spec" applies only to the streams the specifier matches.
        std::string key = entry->key;
        // Splits at the first colon: "b:v:0" gives key "b" and specifier "v:0".
        if (const size_t colon = key.find(':'); colon != std::string::npos) {
            const int match = check_stream_specifier(s, st, key.c_str() + colon + 1);
            if (match < 0) {
                av_dict_free(&result);
                return match;
            }
            if (match == 0) continue;
            key.resize(colon);
        }
        // Without a decoder every key that got this far is accepted unchanged, so the type-letter
        // branch matters only when `codec` is given.
        const bool known = ClassKnows(&codec_class, key.c_str(), flags) || !codec ||
                           (codec->priv_class && ClassKnows(&codec->priv_class, key.c_str(), flags));
        // "b" and "b:v" both end up as "b" for a video stream; the entry met later overwrites the
        // earlier one.
        if (known)
            av_dict_set(&result, key.c_str(), entry->value, 0);
        else if (key[0] == type_letter && ClassKnows(&codec_class, key.c_str() + 1, flags))
            av_dict_set(&result, key.c_str() + 1, entry->value, 0);
    }
    *dst = result;
    return 0;
}

// On success the caller owns the array and its nb_streams dictionaries. A null `*dst` with result
// 0 means there are no streams.
int setup_find_stream_info_opts(AVFormatContext* s, AVDictionary* local_codec_opts, AVDictionary*** dst) {
    *dst = nullptr;
    if (s->nb_streams == 0) return 0;
    auto** per_stream = static_cast<AVDictionary**>(av_calloc(s->nb_streams, sizeof(AVDictionary*)));
    if (!per_stream) return AVERROR(ENOMEM);
    for (unsigned i = 0; i < s->nb_streams; i++) {
        AVStream* st = s->streams[i];
        if (const int err = filter_codec_opts(local_codec_opts, st->codecpar->codec_id, s, st, nullptr, &per_stream[i]);
            err < 0) {
            // Slot i needs no freeing: the failed call released its partial result and never
            // stored it.
            for (unsigned j = 0; j < i; j++) av_dict_free(&per_stream[j]);
            av_freep(&per_stream);
            return err;
        }
    }
    *dst = per_stream;
    return 0;
}
