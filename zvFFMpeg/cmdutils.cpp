#include "zvFFMpeg/cmdutils.h"

#include <string>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

AVDictionary* format_opts = nullptr;
AVDictionary* codec_opts = nullptr;
AVDictionary* sws_dict = nullptr;
AVDictionary* swr_opts = nullptr;

int check_avoptions(AVDictionary* m) {
    const AVDictionaryEntry* t = av_dict_get(m, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (t) {
        av_log(nullptr, AV_LOG_FATAL, "Option %s not found.\n", t->key);
        return AVERROR_OPTION_NOT_FOUND;
    }
    return 0;
}

void remove_avoptions(AVDictionary** a, AVDictionary* b) {
    const AVDictionaryEntry* t = nullptr;
    while ((t = av_dict_get(b, "", t, AV_DICT_IGNORE_SUFFIX)))
        av_dict_set(a, t->key, nullptr, AV_DICT_MATCH_CASE);
}

int check_stream_specifier(AVFormatContext* s, AVStream* st, const char* spec) {
    av_log(nullptr, AV_LOG_TRACE, "Parsing stream specifier: %s\n", spec);
    int ret = avformat_match_stream_specifier(s, st, spec);
    if (ret < 0) av_log(s, AV_LOG_ERROR, "Invalid stream specifier: %s.\n", spec);
    return ret;
}

int filter_codec_opts(const AVDictionary* opts, enum AVCodecID codec_id, AVFormatContext* s, AVStream* st,
                      const AVCodec* codec, AVDictionary** dst) {
    AVDictionary* ret = nullptr;
    const AVDictionaryEntry* t = nullptr;
    int flags = s->oformat ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    char prefix = 0;
    const AVClass* cc = avcodec_get_class();
    (void)codec_id;
    switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            prefix = 'v';
            flags |= AV_OPT_FLAG_VIDEO_PARAM;
            break;
        case AVMEDIA_TYPE_AUDIO:
            prefix = 'a';
            flags |= AV_OPT_FLAG_AUDIO_PARAM;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            prefix = 's';
            flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
            break;
        default:
            break;
    }
    while ((t = av_dict_get(opts, "", t, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = t->key;
        size_t colon = key.find(':');
        if (colon != std::string::npos) {
            int r = check_stream_specifier(s, st, key.c_str() + colon + 1);
            if (r < 0) {
                av_dict_free(&ret);
                return r;
            }
            if (!r) continue;
            key.resize(colon);
        }
        if (av_opt_find((void*)&cc, key.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) || !codec ||
            (codec->priv_class &&
             av_opt_find((void*)&codec->priv_class, key.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ)))
            av_dict_set(&ret, key.c_str(), t->value, 0);
        else if (key[0] == prefix &&
                 av_opt_find((void*)&cc, key.c_str() + 1, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set(&ret, key.c_str() + 1, t->value, 0);
    }
    *dst = ret;
    return 0;
}

int setup_find_stream_info_opts(AVFormatContext* s, AVDictionary* local_codec_opts, AVDictionary*** dst) {
    *dst = nullptr;
    if (!s->nb_streams) return 0;
    AVDictionary** opts = static_cast<AVDictionary**>(av_calloc(s->nb_streams, sizeof(AVDictionary*)));
    if (!opts) return AVERROR(ENOMEM);
    for (unsigned i = 0; i < s->nb_streams; i++) {
        int ret = filter_codec_opts(local_codec_opts, s->streams[i]->codecpar->codec_id, s, s->streams[i],
                                    nullptr, &opts[i]);
        if (ret < 0) {
            for (unsigned j = 0; j < i; j++) av_dict_free(&opts[j]);
            av_freep(&opts);
            return ret;
        }
    }
    *dst = opts;
    return 0;
}
