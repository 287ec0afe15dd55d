// The option helpers that hand the process-wide dictionaries to FFmpeg.
#include <gtest/gtest.h>

#include "zvFFMpeg/cmdutils.h"

namespace {

struct TwoStreams {
    // Members are initialised in the order of their declaration, so the context must stay ahead of
    // the streams that are created in it.
    AVFormatContext* ic = avformat_alloc_context();
    AVStream* video = avformat_new_stream(ic, nullptr);
    AVStream* audio = avformat_new_stream(ic, nullptr);
    TwoStreams() {
        // Specifiers such as "v" and option prefixes such as "a" are matched against this type; a
        // new stream has none.
        video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    }
    // Frees the streams along with the context.
    ~TwoStreams() { avformat_free_context(ic); }
};

TEST(OptionHelpers, UnusedOptionsAndRemoval) {
    AVDictionary* left = nullptr;
    EXPECT_EQ(check_avoptions(left), 0);
    av_dict_set(&left, "nosuchoption", "1", 0);
    EXPECT_EQ(check_avoptions(left), AVERROR_OPTION_NOT_FOUND);

    AVDictionary* codec = nullptr;
    av_dict_set(&codec, "nosuchoption", "x", 0);
    av_dict_set(&left, "probesize", "1000", 0);
    // Removal goes by key: the values "1" and "x" differ, and the entry still goes, while
    // probesize stays.
    remove_avoptions(&left, codec);
    EXPECT_EQ(av_dict_get(left, "nosuchoption", nullptr, 0), nullptr);
    EXPECT_NE(av_dict_get(left, "probesize", nullptr, 0), nullptr);
    av_dict_free(&left);
    av_dict_free(&codec);
}

TEST(OptionHelpers, CodecOptionsPerStream) {
    TwoStreams f;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "threads", "2", 0);        // a codec option of every stream
    av_dict_set(&opts, "skip_loop_filter:v", "all", 0);  // video streams only, by specifier
    av_dict_set(&opts, "aar", "44100", 0);        // "a" + a codec option: audio streams only
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);

    AVDictionary* video = nullptr;
    ASSERT_EQ(filter_codec_opts(opts, AV_CODEC_ID_H264, f.ic, f.video, decoder, &video), 0);
    EXPECT_NE(av_dict_get(video, "threads", nullptr, 0), nullptr);
    EXPECT_NE(av_dict_get(video, "skip_loop_filter", nullptr, 0), nullptr);
    // "aar" means "ar" for audio, so a video stream must not receive it.
    EXPECT_EQ(av_dict_get(video, "ar", nullptr, 0), nullptr);

    AVDictionary* audio = nullptr;
    ASSERT_EQ(filter_codec_opts(opts, AV_CODEC_ID_AAC, f.ic, f.audio, avcodec_find_decoder(AV_CODEC_ID_AAC), &audio), 0);
    EXPECT_EQ(av_dict_get(audio, "skip_loop_filter", nullptr, 0), nullptr);
    EXPECT_NE(av_dict_get(audio, "ar", nullptr, 0), nullptr);

    // A specifier FFmpeg cannot parse is an error, and nothing is handed out.
    AVDictionary* bad = nullptr;
    // The text after the colon is the stream specifier, and "zz" is not one.
    av_dict_set(&bad, "threads:zz", "2", 0);
    AVDictionary* none = nullptr;
    EXPECT_LT(filter_codec_opts(bad, AV_CODEC_ID_H264, f.ic, f.video, decoder, &none), 0);
    // Three outcomes: 1 for a match, 0 for no match, negative for a specifier that cannot be
    // parsed. Callers must not take the result for a plain bool.
    EXPECT_EQ(check_stream_specifier(f.ic, f.video, "v"), 1);
    EXPECT_EQ(check_stream_specifier(f.ic, f.audio, "v"), 0);
    EXPECT_LT(check_stream_specifier(f.ic, f.video, "zz"), 0);

    av_dict_free(&opts);
    av_dict_free(&video);
    av_dict_free(&audio);
    av_dict_free(&bad);
}

TEST(OptionHelpers, ProbeOptionsOnePerStream) {
    TwoStreams f;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "threads", "1", 0);
    AVDictionary** per_stream = nullptr;
    ASSERT_EQ(setup_find_stream_info_opts(f.ic, opts, &per_stream), 0);
    ASSERT_NE(per_stream, nullptr);
    // The array has one dictionary per stream, and the caller owns both levels: the dictionaries
    // are freed first, then the array that holds them.
    for (unsigned i = 0; i < f.ic->nb_streams; i++) {
        EXPECT_NE(av_dict_get(per_stream[i], "threads", nullptr, 0), nullptr) << i;
        av_dict_free(&per_stream[i]);
    }
    av_freep(&per_stream);
    // Without streams there is nothing to hand out.
    AVFormatContext* empty = avformat_alloc_context();
    // A dummy that is never dereferenced: the null found afterwards must have been written by the
    // call.
    per_stream = reinterpret_cast<AVDictionary**>(1);
    EXPECT_EQ(setup_find_stream_info_opts(empty, opts, &per_stream), 0);
    EXPECT_EQ(per_stream, nullptr);
    avformat_free_context(empty);
    av_dict_free(&opts);
}

}  // namespace
