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
