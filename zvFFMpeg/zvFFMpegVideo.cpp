// SDL video output: window and renderer, textures and uploads, the display rectangle, drawing,
// bitmap subtitles, cover art and the view's overlay.
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/zvLog.h"
#include "platform/x11win.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

namespace {

// FFmpeg's pixel formats that an SDL texture takes as they are.
struct TextureFormat {
    enum AVPixelFormat ffmpeg;
    Uint32 sdl;
};
// FFmpeg names a packed format by its bytes in memory, SDL by the bits of a 32-bit word from the
// top down, so on a little-endian machine the names look reversed: the bytes B, G, R, A read as
// one word are ARGB8888. A new row has to follow that rule or red and blue change places.
constexpr TextureFormat kTextureFormats[] = {
    {AV_PIX_FMT_RGB8, SDL_PIXELFORMAT_RGB332},     {AV_PIX_FMT_RGB444LE, SDL_PIXELFORMAT_RGB444},
    {AV_PIX_FMT_RGB555LE, SDL_PIXELFORMAT_RGB555}, {AV_PIX_FMT_BGR555LE, SDL_PIXELFORMAT_BGR555},
    {AV_PIX_FMT_RGB565LE, SDL_PIXELFORMAT_RGB565}, {AV_PIX_FMT_BGR565LE, SDL_PIXELFORMAT_BGR565},
    {AV_PIX_FMT_RGB24, SDL_PIXELFORMAT_RGB24},     {AV_PIX_FMT_BGR24, SDL_PIXELFORMAT_BGR24},
    {AV_PIX_FMT_BGR0, SDL_PIXELFORMAT_RGB888},     {AV_PIX_FMT_RGB0, SDL_PIXELFORMAT_BGR888},
    {AV_PIX_FMT_0BGR, SDL_PIXELFORMAT_RGBX8888},   {AV_PIX_FMT_0RGB, SDL_PIXELFORMAT_BGRX8888},
    {AV_PIX_FMT_BGRA, SDL_PIXELFORMAT_ARGB8888},   {AV_PIX_FMT_ABGR, SDL_PIXELFORMAT_RGBA8888},
    {AV_PIX_FMT_RGBA, SDL_PIXELFORMAT_ABGR8888},   {AV_PIX_FMT_ARGB, SDL_PIXELFORMAT_BGRA8888},
    {AV_PIX_FMT_YUV420P, SDL_PIXELFORMAT_IYUV},    {AV_PIX_FMT_YUYV422, SDL_PIXELFORMAT_YUY2},
    {AV_PIX_FMT_UYVY422, SDL_PIXELFORMAT_UYVY},    {AV_PIX_FMT_NV12, SDL_PIXELFORMAT_NV12},
    {AV_PIX_FMT_NV21, SDL_PIXELFORMAT_NV21},       {AV_PIX_FMT_NONE, SDL_PIXELFORMAT_UNKNOWN},
};

// Rows of a plane: the picture's for luma and alpha, fewer for subsampled chroma.
int ChromaRows(const AVFrame* frame, int plane) {
    // The shift rounds up, so an odd height keeps its last chroma row: a 4:2:0 picture of 1081
    // rows has 541 chroma rows, not 540. A format without a descriptor is taken as having
    // full-height planes.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!d || plane == 0 || plane == 3) return frame->height;
    return AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h);
}

// Mesa's software rasterisers: OpenGL drawn by them runs the renderer's shaders on the CPU,
// where SDL's software renderer costs a fraction of it (bench/playback_bench.cpp).
bool SoftwareRasterised(SDL_Renderer* renderer, std::string* gl_name) {
    SDL_RendererInfo info;
    // The prefix takes in SDL's OpenGL ES renderers as well. glGetString answers for the current
    // context, hence the test for one before it is asked.
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0 ||
        !SDL_GL_GetCurrentContext())
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name) return false;
    *gl_name = reinterpret_cast<const char*>(name);
    // Looked for anywhere in the string, since the driver puts versions and other details around
    // its name.
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (gl_name->find(soft) != std::string::npos) return true;
    return false;
}

// The index is the one SDL_CreateRenderer takes. The caller has to test for -1 first, because SDL
// reads -1 as "take the first driver that fits", which could be OpenGL again.
int SoftwareDriverIndex() {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, "software") == 0) return i;
    }
    return -1;
}

// A float size rounded to the nearest int with its lowest bit cleared, as the display rectangle
// keeps its sides even.
int64_t EvenRounded(float value) {
    // 607.5 becomes 608, while 607.4 rounds to 607 and then drops to 606. The result is 64-bit
    // because a side may be worked out from an area of INT_MAX.
    return static_cast<int64_t>(value + 0.5f) & ~int64_t{1};
}

}  // namespace

// Both outputs are written for whatever format comes in. SDL_PIXELFORMAT_UNKNOWN is not an error
// here: it tells upload_texture to convert the picture through swscale.
void zaZIDazoVezovoz::get_sdl_pix_fmt_and_blendmode(int format, Uint32* texture_format, SDL_BlendMode* blend_mode) {
    // The formats with a filler byte in place of alpha (BGR0, 0RGB and the like) stay out of this
    // list: blending by a byte with no meaning could make the picture see-through.
    const bool alpha =
        format == AV_PIX_FMT_RGBA || format == AV_PIX_FMT_ARGB || format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_ABGR;
    *blend_mode = alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
    *texture_format = SDL_PIXELFORMAT_UNKNOWN;
    for (const TextureFormat& row : kTextureFormats) {
        if (row.ffmpeg == format) {
            *texture_format = row.sdl;
            return;
        }
    }
    // Hardware surfaces come to memory as NV12.
    if (format == AV_PIX_FMT_VAAPI) *texture_format = SDL_PIXELFORMAT_NV12;
}

// Makes sure *texture has the wanted size and format, and returns 0 when it does or when nothing
// is presented through SDL, -1 on failure. A texture that already fits keeps its pixels and its
// blend mode: blendmode and init_texture count only when a new one is made. Callers that fill just
// a part of the texture must therefore clear old content themselves, as clear_subtitle_rects does.
int zaZIDazoVezovoz::realloc_texture(SDL_Texture** texture, Uint32 format_needed, int width_needed, int height_needed,
                                     SDL_BlendMode blendmode, int init_texture) {
    if (!sdl_present) return 0;
    Uint32 format = 0;
    int access = 0, width = 0, height = 0;
    if (*texture && SDL_QueryTexture(*texture, &format, &access, &width, &height) == 0 && width == width_needed &&
        height == height_needed && format == format_needed)
        return 0;  // reused as it is
    // The pointer is overwritten by the creation that follows, with null if that fails, so it
    // never keeps the address of the destroyed texture.
    if (*texture) SDL_DestroyTexture(*texture);
    *texture = SDL_CreateTexture(sdl_renderer, format_needed, SDL_TEXTUREACCESS_STREAMING, width_needed, height_needed);
    if (!*texture || SDL_SetTextureBlendMode(*texture, blendmode) < 0) return -1;
    // A new streaming texture holds undefined pixels. Subtitles write only their rectangles, so
    // the rest has to start as zero, which is transparent in ARGB. The pitch comes from the lock
    // because rows may be longer than width times four.
    if (init_texture) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(*texture, nullptr, &pixels, &pitch) < 0) return -1;
        std::memset(pixels, 0, static_cast<size_t>(pitch) * height_needed);
        SDL_UnlockTexture(*texture);
    }
    av_log(nullptr, AV_LOG_VERBOSE, "Created %dx%d texture with %s.\n", width_needed, height_needed,
           SDL_GetPixelFormatName(format_needed));
    return 0;
}

// Fits the picture into the area by its display aspect, then applies the zoom. A 720x576 picture
// with pixel aspect 16:15 has aspect 1.333; in a 1920x1080 area fit gives 1440x1080 at x 240, and
// crop gives 1920x1440 at y -180. With crop or a zoom above 100 the rectangle may start outside
// the area, so callers must accept negative offsets.
void zaZIDazoVezovoz::calculate_display_rect(SDL_Rect* rect, int area_left, int area_top, int area_width,
                                             int area_height, int picture_width, int picture_height, AVRational picture_aspect) {
    float sar = static_cast<float>(av_q2d(picture_aspect));
    // A zero numerator is FFmpeg's way of saying the aspect is unknown. Testing it separately also
    // catches 0/0, whose quotient is NaN and would pass the comparison with zero.
    if (picture_aspect.num == 0 || sar <= 0.0f) sar = 1.0f;
    if (picture_height <= 0) picture_height = 1;
    float aspect = sar * static_cast<float>(picture_width) / static_cast<float>(picture_height);
    // The forced value stands for the whole picture's shape, so it replaces the pixel aspect too
    // and is not multiplied by it.
    if (const float forced = aspect_override; forced > 0.0f) aspect = forced;
    if (aspect <= 0.0f) aspect = 1.0f;

    int64_t width = area_width, height = area_height;  // stretch
    switch (fill_mode) {
        case 0:  // fit: the whole picture, bars where it does not fill the area
            width = EvenRounded(area_height * aspect);
            // Height is tried first; a picture wider than the area is then bounded by the width.
            // For aspect 2.0 in 1920x1080 the first try gives 2160, so the result is 1920x960.
            if (width > area_width) {
                width = area_width;
                height = EvenRounded(area_width / aspect);
            }
            break;
        case 1:  // crop: the area filled, what overflows cut off
            height = EvenRounded(area_width / aspect);
            if (height < area_height) {
                height = area_height;
                width = EvenRounded(area_height * aspect);
            }
            break;
        default:
            break;
    }
    // The zoom scales around the area's centre; the rectangle never shrinks below a pixel.
    const int64_t zoom = zoom_percent;
    // At 150 percent a 1440x1080 rectangle becomes 2160x1620, and in a 1920x1080 area its corner
    // moves to -120, -270. The products are taken in 64 bits and clamped only at the end, since an
    // area side can be INT_MAX and would overflow an int.
    const int64_t zoomed_width = zoom * width / 100, zoomed_height = zoom * height / 100;
    rect->x = static_cast<int>(std::clamp<int64_t>(area_left + (area_width - zoomed_width) / 2, INT_MIN, INT_MAX));
    rect->y = static_cast<int>(std::clamp<int64_t>(area_top + (area_height - zoomed_height) / 2, INT_MIN, INT_MAX));
    rect->w = static_cast<int>(std::clamp<int64_t>(zoomed_width, 1, INT_MAX));
    rect->h = static_cast<int>(std::clamp<int64_t>(zoomed_height, 1, INT_MAX));
}

// Works out the window size that video_open uses when no size is forced, by laying the picture out
// in an area that is unbounded on each side without a forced value.
void zaZIDazoVezovoz::set_default_window_size(int width, int height, AVRational sar) {
    // A forced size bounds the picture; without one the picture's own height does.
    const int area_width = screen_width ? screen_width.load() : INT_MAX;
    int area_height = screen_height ? screen_height.load() : INT_MAX;
    // With both sides unbounded the fit would have nothing to stop at. Bounded by its own height,
    // a 720x576 picture of pixel aspect 16:15 gets 768x576 in fit mode at 100 percent zoom.
    if (area_width == INT_MAX && area_height == INT_MAX) area_height = height;
    SDL_Rect rect;
    calculate_display_rect(&rect, 0, 0, area_width, area_height, width, height, sar);
    default_width = rect.w;
    default_height = rect.h;
}

// Gives the frame's own size unless a limit applies; then the smallest of the scales is used for
// both sides, which keeps the shape. upload_texture compares the result with the frame to decide
// whether to convert, and video_image_display compares it with the existing texture to decide
// whether to upload again.
void zaZIDazoVezovoz::texture_size_for(const AVFrame* frame, int* width, int* height) {
    *width = frame->width;
    *height = frame->height;
    double scale = 1.0;
    SDL_RendererInfo info{};
    if (sdl_renderer && SDL_GetRendererInfo(sdl_renderer, &info) == 0) {
        // A maximum of zero means that the renderer states no limit. A frame 8192 wide with a
        // limit of 4096 gets scale 0.5, and its height is halved with it.
        if (info.max_texture_width > 0 && frame->width > info.max_texture_width)
            scale = std::min(scale, static_cast<double>(info.max_texture_width) / frame->width);
        if (info.max_texture_height > 0 && frame->height > info.max_texture_height)
            scale = std::min(scale, static_cast<double>(info.max_texture_height) / frame->height);
    }
    // A huge picture is shown at a size a screen can use; its pixels would cost gigabytes.
    const int64_t pixels = static_cast<int64_t>(frame->width) * frame->height;
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(frame->format), frame->width,
                                               frame->height, 1);
    // Both conditions must hold: too many pixels, and a buffer that is too big or whose size
    // cannot be computed (negative). The root is there because the pixel count goes with the
    // square of the scale: four times the allowed pixels gives 0.5 for each side.
    if (pixels > kMaxTexturePixels && (bytes < 0 || bytes > kHugePictureBytes))
        scale = std::min(scale, std::sqrt(static_cast<double>(kMaxTexturePixels) / static_cast<double>(pixels)));
    // The sides are truncated, so a very long and thin picture could end up with a side of zero;
    // one pixel is the least a texture can have.
    if (scale < 1.0) {
        *width = std::max(1, static_cast<int>(frame->width * scale));
        *height = std::max(1, static_cast<int>(frame->height * scale));
    }
}

// Converts and scales a frame to packed ARGB in memory, then copies it into the texture. The
// texture must already be BGRA8888 and exactly out_width by out_height, because the update covers
// all of it. The buffer, the frame around it and the scaler are kept between calls and set up
// again only when the input or output size or the input format changes.
int zaZIDazoVezovoz::convert_into_texture(SDL_Texture* tex, const AVFrame* frame, int out_width, int out_height) {
    if (!tex || !frame) return -1;
    if (!sws_frame && !(sws_frame = av_frame_alloc())) return -1;
    const bool same = frame->width == sws_width && frame->height == sws_height && frame->format == sws_format &&
                      out_width == sws_out_width && out_height == sws_out_height && sws_buffer;
    if (!same) {
        // Rows aligned and the end padded: swscale's vector code writes whole blocks past a
        // row's last pixel. The buffer only grows.
        int size = av_image_get_buffer_size(AV_PIX_FMT_ARGB, out_width, out_height, 64);
        if (size < 0) return -1;
        size += 64;
        if (sws_buffer_size < size) {
            // Freed before the new one is allocated, as the old pixels are not needed. The size
            // goes to zero with it, so a failed allocation cannot leave a size that speaks for a
            // missing buffer.
            av_freep(&sws_buffer);
            sws_buffer_size = 0;
            if (!(sws_buffer = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(size))))) return -1;
            sws_buffer_size = size;
        }
        // Packed ARGB bytes are SDL's BGRA8888 on this byte order.
        av_image_fill_arrays(sws_frame->data, sws_frame->linesize, sws_buffer, AV_PIX_FMT_ARGB, out_width,
                             out_height, 64);
        sws_frame->format = AV_PIX_FMT_ARGB;
        sws_frame->width = out_width;
        sws_frame->height = out_height;
        // This call frees the context it is given when the parameters differ, so its result must
        // replace sws_cache even when it is null.
        sws_cache = sws_getCachedContext(sws_cache, frame->width, frame->height,
                                         static_cast<AVPixelFormat>(frame->format), out_width, out_height,
                                         AV_PIX_FMT_ARGB, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws_cache) return -1;
        // The key is stored last, once buffer and context exist. A picture whose set-up failed
        // does not match it and goes through the set-up again next time.
        sws_width = frame->width;
        sws_height = frame->height;
        sws_format = frame->format;
        sws_out_width = out_width;
        sws_out_height = out_height;
    }
    // A bottom-up plane is read from its last row upwards.
    const uint8_t* planes[4];
    int strides[4];
    for (int i = 0; i < 4; i++) {
        planes[i] = frame->data[i];
        strides[i] = frame->linesize[i];
        // With 4 rows and a stride of -64 the pointer moves by -192, to the last row, and the
        // stride becomes 64. The copy is then upside down; video_image_display makes up for it
        // with flip_v. Each plane needs its own row count, since subsampled chroma has fewer rows
        // than luma.
        if (strides[i] < 0 && planes[i]) {
            planes[i] += static_cast<ptrdiff_t>(strides[i]) * (ChromaRows(frame, i) - 1);
            strides[i] = -strides[i];
        }
    }
    if (sws_scale(sws_cache, planes, strides, 0, frame->height, sws_frame->data, sws_frame->linesize) <= 0) return -1;
    return SDL_UpdateTexture(tex, nullptr, sws_frame->data[0], sws_frame->linesize[0]);
}

// Converts at the picture's own size, so the texture must have been made with the frame's width
// and height, as load_cover_art does.
int zaZIDazoVezovoz::upload_texture_sws(SDL_Texture* tex, AVFrame* frame) {
    if (!frame) return -1;
    return convert_into_texture(tex, frame, frame->width, frame->height);
}

// Uploads by the cheapest route: straight into a texture of the same pixel format, or through
// convert_into_texture when the format has no SDL counterpart or the size must shrink. Without SDL
// output, or with gl_render set, it returns 0 and touches no texture, so the caller still counts
// the picture as uploaded.
int zaZIDazoVezovoz::upload_texture(SDL_Texture** tex, AVFrame* frame) {
    if (!sdl_present || gl_render) return 0;
    if (!tex || !frame) return -1;
    Uint32 sdl_format;
    SDL_BlendMode blend;
    get_sdl_pix_fmt_and_blendmode(frame->format, &sdl_format, &blend);
    int tex_width, tex_height;
    texture_size_for(frame, &tex_width, &tex_height);
    const bool scaled = tex_width != frame->width || tex_height != frame->height;
    const bool convert = scaled || sdl_format == SDL_PIXELFORMAT_UNKNOWN || frame->format == AV_PIX_FMT_P010LE;
    // The texture's format has to match what convert_into_texture writes. The blend mode still
    // comes from the frame's format, so a picture without alpha is drawn opaque even though its
    // converted texture has an alpha channel.
    if (realloc_texture(tex, convert ? static_cast<Uint32>(SDL_PIXELFORMAT_BGRA8888) : sdl_format, tex_width,
                        tex_height, blend, 0) < 0)
        return -1;
    if (convert) return convert_into_texture(*tex, frame, tex_width, tex_height);

    const int rows = frame->height;
    // Used only for bottom-up pictures: at 576 rows in 4:2:0 the luma pointer moves by 575 strides
    // and the chroma pointers by 287.
    const int chroma_rows = ChromaRows(frame, 1);
    const int* ls = frame->linesize;
    // Bottom-up pictures: every plane from its last row, with the strides turned positive.
    auto last_row = [&](int plane, int plane_rows) { return frame->data[plane] + ls[plane] * (plane_rows - 1); };
    switch (sdl_format) {
        case SDL_PIXELFORMAT_IYUV:
            if (ls[0] > 0 && ls[1] > 0 && ls[2] > 0)
                return SDL_UpdateYUVTexture(*tex, nullptr, frame->data[0], ls[0], frame->data[1], ls[1],
                                            frame->data[2], ls[2]);
            if (ls[0] < 0 && ls[1] < 0 && ls[2] < 0)
                return SDL_UpdateYUVTexture(*tex, nullptr, last_row(0, rows), -ls[0], last_row(1, chroma_rows),
                                            -ls[1], last_row(2, chroma_rows), -ls[2]);
            // The flip at drawing time turns the whole texture over, so planes that run in
            // different directions cannot share one upload. A linesize of zero ends here too.
            av_log(nullptr, AV_LOG_ERROR, "Mixed negative and positive linesizes are not supported (IYUV).\n");
            return -1;
        case SDL_PIXELFORMAT_NV12:
        case SDL_PIXELFORMAT_NV21:
            if (ls[0] > 0 && ls[1] > 0)
                return SDL_UpdateNVTexture(*tex, nullptr, frame->data[0], ls[0], frame->data[1], ls[1]);
            if (ls[0] < 0 && ls[1] < 0)
                return SDL_UpdateNVTexture(*tex, nullptr, last_row(0, rows), -ls[0], last_row(1, chroma_rows),
                                           -ls[1]);
            av_log(nullptr, AV_LOG_ERROR,
                   "Mixed negative and positive linesizes are not supported (NV12/NV21).\n");
            return -1;
        default:
            // The remaining formats are packed and have one plane, so the first linesize alone
            // gives the direction.
            return ls[0] < 0 ? SDL_UpdateTexture(*tex, nullptr, last_row(0, rows), -ls[0])
                             : SDL_UpdateTexture(*tex, nullptr, frame->data[0], ls[0]);
    }
}

// Scales a YUV420P frame to the given size and uploads it without leaving YUV, so the renderer has
// no scaling left to do. Other formats are refused with -1. It has its own scaler and frame, apart
// from those of convert_into_texture, so use of one path does not force the other to be set up
// again.
int zaZIDazoVezovoz::upload_scaled_texture(SDL_Texture** tex, AVFrame* frame, int width, int height) {
    if (!sdl_present || gl_render) return 0;
    if (!tex || !frame || frame->format != AV_PIX_FMT_YUV420P || width <= 0 || height <= 0) return -1;
    if (realloc_texture(tex, SDL_PIXELFORMAT_IYUV, width, height, SDL_BLENDMODE_NONE, 0) < 0) return -1;
    rect_scaler = sws_getCachedContext(rect_scaler, frame->width, frame->height, AV_PIX_FMT_YUV420P, width, height,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!rect_scaler) return -1;
    // A bottom-up picture is read from its last row, as the plain upload reads it (and drawn
    // flipped the same way).
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    for (int i = 0; i < 3; i++) {
        planes[i] = frame->data[i];
        strides[i] = frame->linesize[i];
        if (strides[i] < 0) {
            planes[i] += static_cast<ptrdiff_t>(strides[i]) * (ChromaRows(frame, i) - 1);
            strides[i] = -strides[i];
        }
    }
    // Into a frame of its own, whose rows are padded for swscale's vector code, then uploaded.
    if (!rect_frame || rect_frame->width != width || rect_frame->height != height) {
        // av_frame_free also sets the pointer to null. The same is done below when the buffer
        // cannot be had: a frame left with the right size but no pixels would pass the size test
        // on the next call.
        av_frame_free(&rect_frame);
        if (!(rect_frame = av_frame_alloc())) return -1;
        rect_frame->format = AV_PIX_FMT_YUV420P;
        rect_frame->width = width;
        rect_frame->height = height;
        if (av_frame_get_buffer(rect_frame, 64) < 0) {
            av_frame_free(&rect_frame);
            return -1;
        }
    }
    const int rows = sws_scale(rect_scaler, planes, strides, 0, frame->height, rect_frame->data, rect_frame->linesize);
    if (rows <= 0) return -1;
    return SDL_UpdateYUVTexture(*tex, nullptr, rect_frame->data[0], rect_frame->linesize[0], rect_frame->data[1],
                                rect_frame->linesize[1], rect_frame->data[2], rect_frame->linesize[2]);
}

// The mode is one setting for the whole of SDL, not a property of the texture. It has to be in
// place for the upload and the drawing of the picture, and is put back to automatic by a call with
// null, so that it does not carry over to other textures.
void zaZIDazoVezovoz::set_sdl_yuv_conversion_mode(AVFrame* frame) {
    SDL_YUV_CONVERSION_MODE mode = SDL_YUV_CONVERSION_AUTOMATIC;
    const bool yuv = frame && (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUYV422 ||
                               frame->format == AV_PIX_FMT_UYVY422);
    if (yuv) {
        // Range is looked at before the matrix, so a full-range picture gets the JPEG mode even if
        // it is marked BT.709. A colour space not named here stays with SDL's automatic choice.
        if (frame->color_range == AVCOL_RANGE_JPEG)
            mode = SDL_YUV_CONVERSION_JPEG;
        else if (frame->colorspace == AVCOL_SPC_BT709)
            mode = SDL_YUV_CONVERSION_BT709;
        else if (frame->colorspace == AVCOL_SPC_BT470BG || frame->colorspace == AVCOL_SPC_SMPTE170M)
            mode = SDL_YUV_CONVERSION_BT601;
    }
    SDL_SetYUVConversionMode(mode);
}

// Draws the subtitle's palette bitmaps into the subtitle texture, which is a canvas later
// stretched over the picture. False means that the texture or converter could not be had; uploaded
// then stays unset and the next draw tries again.
bool zaZIDazoVezovoz::upload_subtitle(VideoState* is, Frame* subtitle, const Frame* picture) {
    // A subtitle that brings no canvas size is placed in the picture's coordinates.
    if (!subtitle->width || !subtitle->height) {
        subtitle->width = picture->width;
        subtitle->height = picture->height;
    }
    if (realloc_texture(&is->subtitle_texture, SDL_PIXELFORMAT_ARGB8888, subtitle->width, subtitle->height, SDL_BLENDMODE_BLEND,
                        1) < 0)
        return false;
    for (unsigned i = 0; i < subtitle->sub.num_rects; i++) {
        AVSubtitleRect* r = subtitle->sub.rects[i];
        // Kept inside the canvas, whatever the stream says.
        r->x = std::clamp(r->x, 0, subtitle->width);
        // Position comes before size because the room left depends on it: on a canvas 720 wide, a
        // rectangle at x 700 with width 50 is cut to 20. The results are written back into the
        // subtitle, so clear_subtitle_rects later wipes the same area that was filled here.
        r->y = std::clamp(r->y, 0, subtitle->height);
        r->w = std::clamp(r->w, 0, subtitle->width - r->x);
        r->h = std::clamp(r->h, 0, subtitle->height - r->y);
        if (r->w <= 0 || r->h <= 0) continue;
        // Source and target sizes are equal: the scaler only looks up the palette. BGRA bytes are
        // SDL's ARGB8888 on a little-endian machine, the format the texture was made with.
        is->subtitle_converter = sws_getCachedContext(is->subtitle_converter, r->w, r->h, AV_PIX_FMT_PAL8, r->w, r->h,
                                                      AV_PIX_FMT_BGRA, 0, nullptr, nullptr, nullptr);
        if (!is->subtitle_converter) {
            av_log(nullptr, AV_LOG_FATAL, "Cannot initialize the conversion context\n");
            return false;
        }
        const SDL_Rect area{r->x, r->y, r->w, r->h};
        uint8_t* pixels[4] = {};
        int pitch[4] = {};
        // The lock fills in the first pointer and pitch only, which is enough for a packed target.
        // A rectangle that cannot be locked is left out and the others are still drawn.
        if (SDL_LockTexture(is->subtitle_texture, &area, reinterpret_cast<void**>(pixels), pitch) != 0) continue;
        sws_scale(is->subtitle_converter, r->data, r->linesize, 0, r->h, pixels, pitch);
        SDL_UnlockTexture(is->subtitle_texture);
    }
    // Besides preventing a second upload, this tells expire_subtitles that there are pixels to
    // clear when the subtitle goes.
    subtitle->uploaded = 1;
    return true;
}

void zaZIDazoVezovoz::build_dome_mesh(int width, int height) {
    // A disc of 50 rings and 100 sectors: the rim is the circle around the window's centre, and
    // the centre shows the picture's first row.
    const float field = dome_fov / 360.0f;
    const float direction = dome_direction * 3.141592f / 180.0f;
    const int diameter = std::min(width, height);
    const int centre_x = width / 2, centre_y = height / 2;
    dome_vertices.clear();
    // 50 rings times 100 sectors times 6 vertices, so the vector does not grow while it is filled.
    dome_vertices.reserve(30000);
    // Radius is a fraction of the disc's, which is half the window's shorter side: in 1920x1080 a
    // radius of 1 lies 540 pixels from 960, 540. White leaves the texture's colours as they are.
    auto add = [&](float angle, float radius, float u, float v) {
        SDL_Vertex vertex;
        vertex.position.x = centre_x + static_cast<float>(std::cos(angle)) * radius * diameter * 0.5f;
        vertex.position.y = centre_y + static_cast<float>(std::sin(angle)) * radius * diameter * 0.5f;
        vertex.color = SDL_Color{255, 255, 255, 255};
        vertex.tex_coord.x = u;
        vertex.tex_coord.y = v;
        dome_vertices.push_back(vertex);
    };
    for (int ring = 0; ring < 50; ring++) {
        // The rings run from the rim to the centre, so inner is the larger radius here. The cosine
        // makes them thin at the rim and wide in the middle: ring 0 spans 1.0 to 0.9995, ring 49
        // spans 0.0314 to nearly 0.
        const float inner = static_cast<float>(std::cos(ring / 50.0f * 1.570796f));
        const float outer = static_cast<float>(std::cos((ring + 1) / 50.0f * 1.570796f));
        const float v0 = inner * field, v1 = outer * field;
        for (int sector = 0; sector < 100; sector++) {
            const float a0 = sector / 100.0f * 6.283184f + direction;
            const float a1 = (sector + 1) / 100.0f * 6.283184f + direction;
            const float u0 = sector * 0.01f, u1 = (sector + 1) * 0.01f;
            // Two triangles for each cell, with the shared corners repeated, because the mesh is
            // drawn without an index list.
            add(a0, inner, u0, v0);
            add(a0, outer, u0, v1);
            add(a1, outer, u1, v1);
            add(a0, inner, u0, v0);
            add(a1, outer, u1, v1);
            add(a1, inner, u1, v0);
        }
    }
}

// Draws the last shown picture and the subtitle that belongs to it. Uploading happens here, at the
// first draw, and later draws of the same picture reuse the texture unless its size no longer
// fits. The caller must have checked that a picture was shown and must hold the display lock.
void zaZIDazoVezovoz::video_image_display(VideoState* is) {
    Frame* picture = frame_queue_peek_last(&is->picture_queue);
    // The bitmap subtitle whose time has come, in its texture.
    Frame* subtitle = nullptr;
    if (is->subtitle_stream && !subtitle_disable && frame_queue_nb_remaining(&is->subtitle_queue) > 0) {
        subtitle = frame_queue_peek(&is->subtitle_queue);
        // A subtitle with pts 10 and a start_display_time of 500 ms appears from 10.5 s. Until
        // then it stays in the queue and is only left out of this draw.
        if (picture->pts < subtitle->pts + static_cast<float>(subtitle->sub.start_display_time) / 1000)
            subtitle = nullptr;
        else if (!subtitle->uploaded && !upload_subtitle(is, subtitle, picture))
            return;
    }

    SDL_Rect rect;
    calculate_display_rect(&rect, is->left, is->top, is->width, is->height, picture->width, picture->height, picture->sar);
    set_sdl_yuv_conversion_mode(picture->frame);
    // Presenting in software, a planar picture is scaled to the rectangle before the upload: the
    // renderer then only converts and copies, and a resize scales from the frame again.
    const bool to_rect = scale_to_rect && !dome_mode && picture->frame->format == AV_PIX_FMT_YUV420P &&
                         rect.x >= is->left && rect.y >= is->top && rect.x + rect.w <= is->left + is->width &&
                         rect.y + rect.h <= is->top + is->height;
    // SDL's automatic mode goes by the texture's size: a scaled texture keeps the picture's.
    if (to_rect && SDL_GetYUVConversionMode() == SDL_YUV_CONVERSION_AUTOMATIC)
        SDL_SetYUVConversionMode(SDL_GetYUVConversionModeForResolution(picture->width, picture->height));
    // A shown picture whose rectangle changed (a resize, the zoom, the fill mode) is scaled
    // again from its frame, while the frame is still there.
    if (picture->uploaded && scale_to_rect && picture->frame->data[0]) {
        int want_w = rect.w, want_h = rect.h, tw = 0, th = 0;
        // Outside the rectangle path the texture has the size that upload_texture would choose.
        // Comparing with rect there would upload the picture again on every draw.
        if (!to_rect) texture_size_for(picture->frame, &want_w, &want_h);
        if (!is->video_texture || SDL_QueryTexture(is->video_texture, nullptr, nullptr, &tw, &th) != 0 ||
            tw != want_w || th != want_h)
            picture->uploaded = 0;
    }
    if (!picture->uploaded) {
        const int uploaded = to_rect ? upload_scaled_texture(&is->video_texture, picture->frame, rect.w, rect.h)
                                     : upload_texture(&is->video_texture, picture->frame);
        // The conversion mode was changed above, so this way out has to restore it as well.
        if (uploaded < 0) {
            set_sdl_yuv_conversion_mode(nullptr);
            return;
        }
        picture->uploaded = 1;
        // The direction must be read before the frame is released, since av_frame_unref resets its
        // linesizes. Later draws have only flip_v to go by.
        picture->flip_v = picture->frame->linesize[0] < 0;
        if (picture->release_after_upload) av_frame_unref(picture->frame);
    }
    if (sdl_present && is->video_texture) {
        if (dome_mode) {
            // Built anew for each draw, so a changed window size, field of view or direction shows
            // at once.
            build_dome_mesh(is->width, is->height);
            SDL_RenderGeometry(sdl_renderer, is->video_texture, dome_vertices.data(),
                               static_cast<int>(dome_vertices.size()), nullptr, 0);
        } else {
            SDL_RenderCopyEx(sdl_renderer, is->video_texture, nullptr, &rect, 0, nullptr,
                             picture->flip_v ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        }
    }
    set_sdl_yuv_conversion_mode(nullptr);
    // The whole subtitle canvas is stretched over the picture's rectangle, so subtitles follow the
    // zoom and the fill mode along with the picture.
    if (subtitle && is->subtitle_texture) SDL_RenderCopy(sdl_renderer, is->subtitle_texture, nullptr, &rect);
}

// Opens the window and renderer, or adapts a window that already exists, and records the size in
// the stream. It returns 0 on failure too: the caller must look at sdl_window and sdl_renderer, as
// video_display does, while video_open_failed and the quit event carry the failure onwards.
int zaZIDazoVezovoz::video_open(VideoState* is) {
    const int width = screen_width ? screen_width.load() : default_width.load();
    const int height = screen_height ? screen_height.load() : default_height.load();
    if (!sdl_present) {
        // Without SDL output the size is still needed, for the display rectangle.
        is->width = width;
        is->height = height;
        return 0;
    }
    if (window_title.empty()) window_title = "ffmpegvideo";
    if (sdl_window) {
        SDL_SetWindowTitle(sdl_window, window_title.c_str());
        SDL_SetWindowSize(sdl_window, width, height);
        SDL_SetWindowPosition(sdl_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        if (is_full_screen) SDL_SetWindowFullscreen(sdl_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowWindow(sdl_window);
    } else {
        if (const zvNativeWindow native = video_hwnd) {
            sdl_window = SDL_CreateWindowFrom(reinterpret_cast<void*>(native));
            // SDL selects no events on a foreign window: the engine's events are selected on
            // SDL's own connection.
            SDL_SysWMinfo info;
            // SDL compares this version with its own and refuses the request if the field is not
            // filled in.
            SDL_VERSION(&info.version);
            if (sdl_window && SDL_GetWindowWMInfo(sdl_window, &info) && info.subsystem == SDL_SYSWM_X11)
                plat::X11SelectEngineEvents(info.info.x11.display, native);
        } else {
            Uint32 flags = SDL_WINDOW_SHOWN;
            if (is_full_screen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            if (borderless) flags |= SDL_WINDOW_BORDERLESS;
            sdl_window = SDL_CreateWindow(window_title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, flags);
        }
        if (sdl_window) {
            // Accelerated with vsync is asked for first; without it, any renderer SDL can offer
            // will do. The check for software OpenGL follows, because the driver's name can be
            // asked only once the renderer exists.
            sdl_renderer = SDL_CreateRenderer(sdl_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
            if (!sdl_renderer) {
                av_log(nullptr, AV_LOG_WARNING, "Failed to initialize a hardware accelerated renderer: %s\n",
                       SDL_GetError());
                sdl_renderer = SDL_CreateRenderer(sdl_window, -1, 0);
            }
            SDL_RendererInfo info;
            if (sdl_renderer && SDL_GetRendererInfo(sdl_renderer, &info) == 0)
                av_log(nullptr, AV_LOG_VERBOSE, "Initialized %s renderer.\n", info.name);
            use_software_renderer_if_cheaper();
        }
    }
    if (!sdl_window || !sdl_renderer) {
        av_log(nullptr, AV_LOG_FATAL, "SDL: could not set video mode - exiting\n");
        zvLogError(L"zaZIDazoVezovoz::video_open - SDL: could not set video mode - exiting");
        video_open_failed = 1;
        // The file ends through the normal quit path on mainThread.
        zvPushQuitEvent(is);
        return 0;
    }
    is->width = width;
    is->height = height;
    return 0;
}

// Replaces an OpenGL renderer that runs on the CPU with SDL's own software renderer. It must run
// straight after the renderer is made: destroying a renderer takes its textures with it, and at
// that point it has none.
void zaZIDazoVezovoz::use_software_renderer_if_cheaper() {
    std::string gl_name;
    const int software = SoftwareDriverIndex();
    if (software < 0 || !SoftwareRasterised(sdl_renderer, &gl_name)) return;
    // One renderer per window: the OpenGL one goes first; should the software one fail, the
    // OpenGL one is made again as before.
    SDL_DestroyRenderer(sdl_renderer);
    sdl_renderer = SDL_CreateRenderer(sdl_window, software, SDL_RENDERER_SOFTWARE);
    if (!sdl_renderer) {
        sdl_renderer = SDL_CreateRenderer(sdl_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!sdl_renderer) sdl_renderer = SDL_CreateRenderer(sdl_window, -1, 0);
        return;
    }
    av_log(nullptr, AV_LOG_VERBOSE, "OpenGL renders in software (%s): presenting through SDL's software renderer.\n",
           gl_name.c_str());
    av_log(nullptr, AV_LOG_VERBOSE, "Initialized %s renderer.\n", "software");
    // Set only once the software renderer exists. From here on video_image_display scales YUV420P
    // pictures itself before the upload.
    scale_to_rect = 1;
}

// Asks the view for its overlay and draws it over the finished picture. The callback is copied
// first, so the pointer tested is the one called. The overlay's pixels are read only during this
// call.
void zaZIDazoVezovoz::draw_overlay() {
    const AfterPresentCallback callback = after_present_callback;
    if (!callback || !sdl_renderer) return;
    const EngineOverlay* overlay = callback(callback_user_data, video_hwnd);
    if (!overlay || !overlay->rgba || overlay->width <= 0 || overlay->height <= 0) return;
    if (!overlay_texture || overlay_width != overlay->width || overlay_height != overlay->height) {
        if (overlay_texture) SDL_DestroyTexture(overlay_texture);
        overlay_texture = SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                            overlay->width, overlay->height);
        // The pointer is null now, so the next present tries to make the texture again.
        if (!overlay_texture) return;
        SDL_SetTextureBlendMode(overlay_texture, SDL_BLENDMODE_BLEND);
        overlay_width = overlay->width;
        overlay_height = overlay->height;
        overlay_version = overlay->version + 1;  // a new texture is always filled
    }
    // The pixels go up only when the view changed them.
    if (overlay_version != overlay->version) {
        // A pitch of zero or less stands for rows without padding: 640 pixels at 4 bytes give
        // 2560.
        SDL_UpdateTexture(overlay_texture, nullptr, overlay->rgba, overlay->pitch > 0 ? overlay->pitch : overlay->width * 4);
        overlay_version = overlay->version;
    }
    // No target rectangle: the overlay is stretched over the whole window, whatever its own size.
    SDL_RenderCopy(sdl_renderer, overlay_texture, nullptr, nullptr);
}

// Decodes the picture attached to the file into cover_texture and returns 0, or -1 with no cover
// set. It needs the renderer, so it can run only after video_open has succeeded.
int zaZIDazoVezovoz::load_cover_art(VideoState* is) {
    if (!is || !is->format_context || !sdl_renderer) return -1;
    if (cover_texture) SDL_DestroyTexture(cover_texture);
    cover_texture = nullptr;
    cover_width = cover_height = 0;
    AVFormatContext* ic = is->format_context;
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        AVStream* st = ic->streams[i];
        if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC) || st->attached_pic.size <= 0) continue;
        // Only the first picture is tried; a failure leaves the file without a cover.
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) return -1;
        std::unique_ptr<AVCodecContext, CodecContextFreer> ctx(avcodec_alloc_context3(codec));
        std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
        // The clone leaves the stream's own packet untouched. It has no smart pointer around it,
        // so each path after this line has to reach the av_packet_free below; the context and the
        // frame free themselves.
        AVPacket* pkt = av_packet_clone(&st->attached_pic);
        int result = -1;
        if (ctx && frame && pkt && avcodec_parameters_to_context(ctx.get(), st->codecpar) >= 0 &&
            avcodec_open2(ctx.get(), codec, nullptr) >= 0 && avcodec_send_packet(ctx.get(), pkt) >= 0) {
            // The empty packet flushes a decoder that holds its picture back.
            avcodec_send_packet(ctx.get(), nullptr);
            if (avcodec_receive_frame(ctx.get(), frame.get()) >= 0) {
                // BGRA8888 at the frame's size is what upload_texture_sws expects of its target,
                // whatever format the cover was decoded to.
                cover_texture = SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_BGRA8888, SDL_TEXTUREACCESS_STREAMING,
                                                  frame->width, frame->height);
                if (cover_texture && upload_texture_sws(cover_texture, frame.get()) == 0) {
                    cover_width = frame->width;
                    cover_height = frame->height;
                    result = 0;
                } else if (cover_texture) {
                    SDL_DestroyTexture(cover_texture);
                    cover_texture = nullptr;
                }
            }
        }
        av_packet_free(&pkt);
        return result;
    }
    return -1;
}

void zaZIDazoVezovoz::apply_pending_size(VideoState* is) {
    // Cleared before the size is read: a size given while this one is applied goes in next.
    size_pending = 0;
    // Read once, so the X11 window, SDL and the stream all get the same pair.
    const int width = window_width, height = window_height;
    plat::X11ResizeWindow(video_hwnd, width, height);
    SDL_SetWindowSize(sdl_window, width, height);
    // SDL keeps a hosted window's position in screen coordinates and moves the window there
    // when it sets the size (its requests are sent by now): back to the view's origin.
    if (parent_hwnd && !is_full_screen) plat::X11MoveWindow(video_hwnd, 0, 0);
    // The stream's size drives the layout of this very draw; screen_width and screen_height make a
    // later video_open ask for the same size.
    is->width = width;
    is->height = height;
    screen_width = width;
    screen_height = height;
}

// Gathers the sound's state into one structure and draws it as waves or as a spectrum. The ring
// and last_start are handed over by address, so they must outlive the call.
void zaZIDazoVezovoz::draw_visualisation(VideoState* is) {
    AudioVisFrame f;
    f.show_mode = is->show_mode;
    f.paused = is->paused;
    f.sample_rate = is->vis_sample_rate;
    f.channels = is->vis_channels;
    f.unwritten_bytes = is->unwritten_size;
    f.audio_callback_time = audio_callback_time;
    f.now = av_gettime_relative();
    f.ring = &is->sample_ring;
    f.last_start = &is->last_start;
    f.rect = SDL_Rect{is->left, is->top, is->width, is->height};
    // Until the sound's format is known there is nothing to draw, and an empty area would ask for
    // a texture without size.
    if (f.sample_rate <= 0 || f.channels <= 0 || f.rect.w <= 0 || f.rect.h <= 0) return;
    if (f.show_mode == kShowWaves) {
        vis_draw_waves(sdl_renderer, f);
    } else if (realloc_texture(&is->visualisation_texture, SDL_PIXELFORMAT_ARGB8888, f.rect.w, f.rect.h,
                               SDL_BLENDMODE_NONE, 1) == 0 &&
               !vis_draw_spectrum(sdl_renderer, is->visualisation_texture, f, is->spectrum)) {
        is->show_mode = kShowWaves;  // no transform to be had: the waves instead
    }
}

void zaZIDazoVezovoz::video_display(VideoState* is) {
    SDL_LockMutex(display_mutex);
    // Unlocks at the end of the scope, so the early return below cannot leave the mutex held.
    struct Unlock {
        SDL_mutex* m;
        ~Unlock() { SDL_UnlockMutex(m); }
    } unlock{display_mutex};
    if (!sdl_window) video_open(is);
    if (sdl_present && (!sdl_window || !sdl_renderer)) return;
    // Applied before anything is drawn, so this present already uses the new size.
    if (sdl_window && size_pending && video_hwnd) apply_pending_size(is);
    AVStream* video = is->video_stream;
    const bool cover = video && (video->disposition & AV_DISPOSITION_ATTACHED_PIC);
    // The flag is set before the attempt: a cover that cannot be decoded is not tried again on
    // each draw.
    if (!cover_checked) {
        cover_checked = 1;
        if (is->audio_stream && cover) load_cover_art(is);
    }
    if (sdl_present) {
        SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
        SDL_RenderClear(sdl_renderer);
    }
    // A cover is a stream with a single still picture, so it does not go through
    // video_image_display; it is shown as the small square further down, and the sound's picture,
    // if chosen, is drawn behind it.
    const bool sound_picture = is->audio_stream && is->show_mode != kShowVideo;
    if (sound_picture || cover) {
        if (sound_picture && sdl_renderer) draw_visualisation(is);
    } else if (video && is->picture_queue.rindex_shown) {
        // Only a picture that was shown is drawn: before that its slot may still be written.
        video_image_display(is);
    }
    if (cover_texture && sdl_renderer) {
        // A fifth of the shorter side, within limits: 144 in a 1280x720 window, 96 when the
        // shorter side is 300, 220 when it is 2160.
        const int side = std::clamp(std::min(is->width, is->height) / 5, 96, 220);
        const SDL_Rect r{16, 16, side, side};
        SDL_RenderCopy(sdl_renderer, cover_texture, nullptr, &r);
        SDL_SetRenderDrawColor(sdl_renderer, 96, 96, 96, 255);
        SDL_RenderDrawRect(sdl_renderer, &r);
    }
    // The view's overlay goes on before the present: nothing drawn after it would survive.
    if (sdl_renderer) draw_overlay();
    if (sdl_present) SDL_RenderPresent(sdl_renderer);
    // Counted without SDL output as well, so the number tells how many draws were completed.
    frames_presented++;
}
