// Option helpers: the process-wide option dictionaries and the helpers that hand them to
// FFmpeg when an input or a decoder is opened.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

extern AVDictionary* format_opts;
extern AVDictionary* codec_opts;
extern AVDictionary* sws_dict;
extern AVDictionary* swr_opts;

int check_avoptions(AVDictionary* m);
// Deletes from `a` every key present in `b` (format_opts / codec_opts by default).
void remove_avoptions(AVDictionary** a, AVDictionary* b);
int check_stream_specifier(AVFormatContext* s, AVStream* st, const char* spec);
int filter_codec_opts(const AVDictionary* opts, enum AVCodecID codec_id, AVFormatContext* s, AVStream* st,
                      const AVCodec* codec, AVDictionary** dst);
int setup_find_stream_info_opts(AVFormatContext* s, AVDictionary* codec_opts, AVDictionary*** dst);

// Threads for a decoder of this stream when the options do not say: enough frame threads for the
// picture size (two per 1280x720 of picture, a few at most), one for sound and subtitles.
// libavcodec's "auto" starts one per core, each holding pictures of its own, for no gain.
int zvDecoderThreads(const AVCodecParameters* par);
// Threads of a filter graph and of the scalers in it; 0 (automatic) is one: the engine's graphs
// are light per picture, and a pool per graph costs a thread per core.
int zvFilterGraphThreads(int requested);
