/*
 * Turns decoded AVFrames into pictures that OpenGL fragment programs can show. On the decoder
 * side, FrameToUploadFrame brings a frame to one of five pixel formats and copies it into an
 * UploadFrame record that owns its pixels. On the host side, RenderGLFrame takes a record from the
 * queue, uploads its planes to textures, through pixel-unpack buffers where they work, and binds
 * the matching program. InitGLRenderer must succeed before anything is uploaded or bound, and it
 * needs a current OpenGL context, as does ReleaseGLRenderer. GLRenderState holds the textures,
 * buffer rings, programs, scratch frames and the type and size of the last upload, which decide
 * whether texture storage is reused.
 */
#include "zvFFMpeg/zvGLRenderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zvFFMpeg/zaZIDazoVezovoz.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

namespace {

// BT.601 limited range; the programs do not clamp, OpenGL clamps the colour on output.
const char* const kBt601 = R"(vec3 bt601(float y, float u, float v) {
    y = 1.1643 * (y - 0.0625);
    u = u - 0.5;
    v = v - 0.5;
    return vec3(y + 1.5958 * v, y - 0.39173 * u - 0.81290 * v, y + 2.017 * u);
}
)";

// The bodies are prefixed with bt601() before compiling. Worked luma values: a byte of 16 arrives
// as 0.0627 and leaves as about 0, while 235 arrives as 0.9216 and leaves as 1.1643 x 0.8591,
// about 1.0.
const char* const kYuv420pBody = R"(uniform sampler2D Ytex;
uniform sampler2D Utex;
uniform sampler2D Vtex;
void main(void) {
    vec2 at = gl_TexCoord[0].xy;
    gl_FragColor = vec4(bt601(texture2D(Ytex, at).r, texture2D(Utex, at).r, texture2D(Vtex, at).r), 1.0);
}
)";

// Opacity comes from a fourth plane at full picture size, so it is sampled like luma and not put
// through the colour conversion.
const char* const kYuva420pBody = R"(uniform sampler2D Ytex;
uniform sampler2D Utex;
uniform sampler2D Vtex;
uniform sampler2D Atex;
void main(void) {
    vec2 at = gl_TexCoord[0].xy;
    gl_FragColor = vec4(bt601(texture2D(Ytex, at).r, texture2D(Utex, at).r, texture2D(Vtex, at).r),
                        texture2D(Atex, at).r);
}
)";

// The UV texture holds the first byte of each pair in luminance (r) and the second in alpha.
const char* const kNv12Body = R"(uniform sampler2D Ytex;
uniform sampler2D UVtex;
void main(void) {
    vec2 at = gl_TexCoord[0].xy;
    vec4 pair = texture2D(UVtex, at);
    gl_FragColor = vec4(bt601(texture2D(Ytex, at).r, pair.r, pair.a), 1.0);
}
)";

// Differs from the NV12 body just in the order of pair.a and pair.r, because NV21 stores V before
// U. Textures and upload calls are the same for both.
const char* const kNv21Body = R"(uniform sampler2D Ytex;
uniform sampler2D UVtex;
void main(void) {
    vec2 at = gl_TexCoord[0].xy;
    vec4 pair = texture2D(UVtex, at);
    gl_FragColor = vec4(bt601(texture2D(Ytex, at).r, pair.a, pair.r), 1.0);
}
)";

// The colour is already RGB, so bt601() is not called here. Alpha is read from a separate
// one-channel texture that UploadBgraTextures fills, not from the fourth channel of RGBtex.
const char* const kRgbBody = R"(uniform sampler2D RGBtex;
uniform sampler2D Atex;
void main(void) {
    vec2 at = gl_TexCoord[0].xy;
    gl_FragColor = vec4(texture2D(RGBtex, at).rgb, texture2D(Atex, at).r);
}
)";

// The five programs in the order of the state's handles.
const char* const kBodies[5] = {kYuv420pBody, kYuva420pBody, kNv12Body, kNv21Body, kRgbBody};

// GLEW exposes these as function pointers that stay null when the driver lacks them, so a call
// through an untested one would crash. InitGLRenderer runs this test before it compiles anything.
bool HasShaderEntryPoints() {
    return glCreateShaderObjectARB && glShaderSourceARB && glCompileShaderARB && glGetObjectParameterivARB &&
           glGetInfoLogARB && glDeleteObjectARB && glCreateProgramObjectARB && glAttachObjectARB &&
           glLinkProgramARB && glUseProgramObjectARB && glGetUniformLocationARB && glUniform1iARB && glActiveTexture;
}

// A version number or extension name alone does not prove that the pointers were loaded, so
// pbo_usable also depends on this.
bool HasPixelBufferEntryPoints() {
    return glGenBuffers && glBindBuffer && glBufferData && glMapBufferRange && glUnmapBuffer && glDeleteBuffers;
}

// The context's version as major x 10 + minor (14 for "1.4 Mesa ..."), 0 when unreadable.
int ContextVersion() {
    // glGetString returns null when no context is current. The 0 that results makes InitGLRenderer
    // rely on the extension names alone.
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
    return major * 10 + minor;
}

// The info log of a shader or program object; empty when it has none.
std::string InfoLog(GLhandleARB object) {
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // The reported length counts the closing NUL, so 1 means an empty log and 2 is the shortest
    // log with text.
    if (length < 2) return {};
    std::vector<char> text(static_cast<std::size_t>(length), '\0');
    glGetInfoLogARB(object, length, nullptr, text.data());
    text.back() = '\0';
    return text.data();
}

// Returns a handle that the caller must delete, or 0 after logging the reason and, when error is
// not null, storing it there. On success error is left untouched.
GLhandleARB CompileShader(const char* source, std::string* error) {
    GLhandleARB shader = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    if (!shader) {
        av_log(nullptr, AV_LOG_ERROR, "glCreateShaderObjectARB failed.\n");
        if (error) *error = "glCreateShaderObjectARB failed.";
        return 0;
    }
    // The null length array tells OpenGL that the source is NUL-terminated.
    glShaderSourceARB(shader, 1, &source, nullptr);
    glCompileShaderARB(shader);
    GLint status = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (status) return shader;
    // The log belongs to the shader object, so it has to be read before the object is deleted.
    const std::string log = InfoLog(shader);
    if (log.empty())
        av_log(nullptr, AV_LOG_ERROR, "Fragment shader compile failed (no log).\n");
    else
        av_log(nullptr, AV_LOG_ERROR, "Fragment shader compile error:\n%s\n", log.c_str());
    if (error) *error = log.empty() ? "Fragment shader compile failed (no log)." : "Fragment shader compile error: " + log;
    glDeleteObjectARB(shader);
    return 0;
}

// Links a program with a fragment stage alone; vertices stay with the fixed-function pipeline,
// which supplies gl_TexCoord[0] to the bodies above. On failure the program is deleted but the
// shader is not: it stays with the caller, here the shaders array that DeletePrograms empties.
GLhandleARB LinkProgram(GLhandleARB shader, std::string* error) {
    if (!shader) {
        av_log(nullptr, AV_LOG_ERROR, "LinkProgARB: fragment shader is null.\n");
        if (error) *error = "LinkProgARB: fragment shader is null.";
        return 0;
    }
    GLhandleARB program = glCreateProgramObjectARB();
    if (!program) {
        av_log(nullptr, AV_LOG_ERROR, "glCreateProgramObjectARB failed.\n");
        if (error) *error = "glCreateProgramObjectARB failed.";
        return 0;
    }
    glAttachObjectARB(program, shader);
    glLinkProgramARB(program);
    GLint status = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
    if (status) return program;
    const std::string log = InfoLog(program);
    if (log.empty())
        av_log(nullptr, AV_LOG_ERROR, "Program link failed (no log).\n");
    else
        av_log(nullptr, AV_LOG_ERROR, "Program link error:\n%s\n", log.c_str());
    if (error) *error = log.empty() ? "Program link failed (no log)." : "Program link error: " + log;
    glDeleteObjectARB(program);
    return 0;
}

// Logs and clears one pending error without changing the control flow. glGetError reports errors
// left by earlier calls too, so the named call is where the error was noticed and not necessarily
// where it arose.
void CheckGLError(const char* operation, const char* path, const char* call) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        av_log(nullptr, AV_LOG_ERROR, "OpenGL error at %s/%s/%s : 0x%04x\n", operation, path, call, error);
}

}  // namespace

// What UploadPlane needs to know about a plane's texels. bytes_per_texel must agree with format,
// because row and buffer sizes are computed from it.
struct GLRenderState::PlaneKind {
    const char* operation;  // the name in the log
    int bytes_per_texel;
    GLint internal_format;
    GLenum format;
    // Rows are handed over without padding, so this must divide the row size. A luma row of 101
    // bytes would be read as 104 under an alignment of 4, shearing the picture; hence 1 for the
    // one- and two-byte kinds.
    GLint alignment;
};

namespace {
constexpr GLRenderState::PlaneKind kLumaPlane{"UploadLumaPlane", 1, GL_LUMINANCE, GL_LUMINANCE, 1};
constexpr GLRenderState::PlaneKind kUvPlane{"UploadNV12UV", 2, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, 1};
// GL_BGRA describes the byte order in memory, so the shader sees red in r without swapping.
// Four-byte texels make each row a multiple of 4.
constexpr GLRenderState::PlaneKind kBgraPlane{"UploadBGRA", 4, GL_RGBA, GL_BGRA, 4};
}  // namespace

// ---- OpenGL helpers ----

GLhandleARB CompileFragShaderARB(const char* source) {
    return CompileShader(source, nullptr);
}

GLhandleARB LinkProgARB(GLhandleARB shader) {
    return LinkProgram(shader, nullptr);
}

// Creates the texture on first use and leaves it bound on the given unit, which the glTexImage2D
// or glTexSubImage2D call that follows relies on. The non-mipmap minifying filter is required:
// with the default one, a texture that has just level 0 is incomplete and does not sample
// properly.
void EnsureTexture(GLuint* texture, GLenum unit) {
    if (!*texture) glGenTextures(1, texture);
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, *texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Hands out the ring's three buffers in turn, 0, 1, 2, 0, and leaves the chosen one bound for
// mapping. Rotating means the driver may still be reading the previous plane's buffer while the
// next one is filled.
GLuint NextPbo(PboRing* ring, int size) {
    const int index = ring->next;
    ring->next = (ring->next + 1) % 3;
    if (!ring->buffers[index]) glGenBuffers(1, &ring->buffers[index]);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, ring->buffers[index]);
    // Storage is made again just when the size differs. After a change of picture size each of the
    // three buffers is therefore resized on its own next turn.
    if (ring->sizes[index] != size) {
        glBufferData(GL_PIXEL_UNPACK_BUFFER, size, nullptr, GL_STREAM_DRAW);
        ring->sizes[index] = size;
    }
    return ring->buffers[index];
}

void ReleasePboRing(PboRing* ring) {
    for (int i = 0; i < 3; ++i) {
        if (ring->buffers[i]) glDeleteBuffers(1, &ring->buffers[i]);
        ring->buffers[i] = 0;
        // The size must go back to 0 with the name: a new buffer has no storage, and a remembered
        // size would make NextPbo skip glBufferData.
        ring->sizes[i] = 0;
    }
    ring->next = 0;
}

// Unpack settings belong to the context, not to this renderer. A buffer left bound would make a
// later texture upload by other code treat its memory pointer as an offset into that buffer.
void ResetUnpackState() {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (glBindBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

// ---- picture helpers ----

void CopyPlaneRows(const uint8_t* source, int lineSize, int rowBytes, int rows, uint8_t* destination) {
    for (int r = 0; r < rows; ++r)
        std::memcpy(destination + static_cast<std::ptrdiff_t>(r) * rowBytes,
                    source + static_cast<std::ptrdiff_t>(r) * lineSize, static_cast<std::size_t>(rowBytes));
}

// Gives a pointer to rows without padding, copying just when needed. A luma plane 1280 wide with a
// line size of 1280 is returned as it is; one 100 wide with a line size of 128 is packed into
// buffer. The result is valid only as long as both source and buffer are left alone.
const uint8_t* PackPlaneRows(const uint8_t* source, int lineSize, int rowBytes, int rows,
                             std::vector<uint8_t>& buffer) {
    if (lineSize == rowBytes && lineSize > 0) return source;
    buffer.resize(static_cast<std::size_t>(rowBytes) * rows);
    CopyPlaneRows(source, lineSize, rowBytes, rows, buffer.data());
    return buffer.data();
}

// An unknown format has no descriptor and counts as having no alpha.
bool PixFmtHasAlpha(int format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
}

bool PixFmtIsHw(int format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return d && (d->flags & AV_PIX_FMT_FLAG_HWACCEL);
}

// Collects byte 3 of each four-byte BGRA pixel: x = 2 reads byte 11 of the row. The source must be
// BGRA and the destination a one-byte plane of at least the same size.
void ExtractAlphaPlane(const UploadFrame& source, AVFrame* destination) {
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.data[0] + static_cast<std::ptrdiff_t>(y) * source.linesize[0];
        uint8_t* out = destination->data[0] + static_cast<std::ptrdiff_t>(y) * destination->linesize[0];
        for (int x = 0; x < source.width; ++x) out[x] = in[4 * x + 3];
    }
}

// ---- records ----

bool AllocUploadFrame(UploadFrame* record, int width, int height, int format) {
    upload_frame_reset(*record);
    if (width < 1 || height < 1 || format == -1) return false;
    // Line sizes are rounded up to multiples of 32, so a luma row of 100 pixels takes 128 bytes.
    // Readers must step by linesize, not by width.
    if (av_image_alloc(record->data, record->linesize, width, height, static_cast<AVPixelFormat>(format), 32) < 0)
        return false;
    // av_image_alloc makes one block for all planes and data[0] is its start, so this is the
    // single pointer to free; the other planes point inside it.
    record->buffer = record->data[0];
    record->format = format;
    record->width = width;
    record->height = height;
    record->filled = 0;
    return true;
}

// Makes a deep copy, so the frame can be reused or freed as soon as this returns.
bool CopyToUploadFrame(const AVFrame* frame, UploadFrame* record) {
    if (!frame || !AllocUploadFrame(record, frame->width, frame->height, frame->format)) return false;
    for (int plane = 0; plane < 4; ++plane) {
        if (!frame->data[plane] || !record->data[plane]) continue;
        // Planes 1 and 2 are taken as half height, rounded up: a picture 5 rows high has 3 chroma
        // rows. This fits the 4:2:0 and single-plane formats that FrameToUploadFrame passes; plane
        // 3, the alpha of YUVA420P, is full height.
        const int rows = (plane == 1 || plane == 2) ? (frame->height + 1) / 2 : frame->height;
        // The two sides may pad their rows differently, and the smaller line size keeps the copy
        // inside both.
        const int bytes = std::min(std::abs(frame->linesize[plane]), record->linesize[plane]);
        // Row r of the picture lies at data + r x linesize, also when the plane is stored
        // bottom-up (negative line size): the record is always top-down.
        for (int r = 0; r < rows; ++r)
            std::memcpy(record->data[plane] + static_cast<std::ptrdiff_t>(r) * record->linesize[plane],
                        frame->data[plane] + static_cast<std::ptrdiff_t>(r) * frame->linesize[plane],
                        static_cast<std::size_t>(bytes));
    }
    record->pts = frame->pts;
    record->filled = 1;
    return true;
}

// The frame only borrows the record's pixels: no buffer reference is set, so unreferencing the
// frame frees nothing and the record must outlive its use.
void UploadFrameAsAVFrame(const UploadFrame& record, AVFrame* frame) {
    av_frame_unref(frame);
    frame->format = record.format;
    frame->width = record.width;
    frame->height = record.height;
    frame->pts = record.pts;
    for (int i = 0; i < 4; ++i) {
        frame->data[i] = record.data[i];
        frame->linesize[i] = record.linesize[i];
    }
}

// ---- decoder side ----

GLRenderState::~GLRenderState() {
    sws_freeContext(sws);
    av_frame_free(&hw_frame);
    av_frame_free(&yuv420_frame);
    av_frame_free(&bgra_frame);
    av_frame_free(&alpha_frame);
}

// Returns the cached frame with the wanted size and format, making new pixels just when something
// differs, so a steady stream does not allocate per picture. The contents are not cleared. The
// frame stays owned by this object and the next call for the same slot may overwrite it.
AVFrame* GLRenderState::EnsureScratch(AVFrame** frame, int width, int height, AVPixelFormat format) {
    if (!*frame && !(*frame = av_frame_alloc())) return nullptr;
    AVFrame* f = *frame;
    // The buf[0] test matters after a failed av_frame_get_buffer: the size and format then already
    // match, but there are no pixels.
    if (f->width != width || f->height != height || f->format != format || !f->buf[0]) {
        av_frame_unref(f);
        f->width = width;
        f->height = height;
        f->format = format;
        // An alignment of 1 asks for rows without padding.
        if (av_frame_get_buffer(f, 1) < 0) return nullptr;
    }
    return av_frame_make_writable(f) < 0 ? nullptr : f;
}

AVFrame* GLRenderState::EnsureYuv420Frame(int width, int height) {
    return EnsureScratch(&yuv420_frame, width, height, AV_PIX_FMT_YUV420P);
}

AVFrame* GLRenderState::EnsureBgraFrame(int width, int height) {
    return EnsureScratch(&bgra_frame, width, height, AV_PIX_FMT_BGRA);
}

AVFrame* GLRenderState::EnsureGray8Frame(int width, int height) {
    return EnsureScratch(&alpha_frame, width, height, AV_PIX_FMT_GRAY8);
}

// The formats and sizes are read from the two frames, so the destination must have its pixels
// before the call.
bool GLRenderState::Convert(const AVFrame* source, AVFrame* destination) {
    if (!source || !destination) return false;
    // The context is kept while the parameters stay the same and replaced when they change. The
    // old pointer must not be used afterwards, so the result goes straight back into sws.
    sws = sws_getCachedContext(sws, source->width, source->height, static_cast<AVPixelFormat>(source->format),
                               destination->width, destination->height,
                               static_cast<AVPixelFormat>(destination->format), SWS_FAST_BILINEAR, nullptr, nullptr,
                               nullptr);
    if (!sws) return false;
    return sws_scale(sws, source->data, source->linesize, 0, source->height, destination->data,
                     destination->linesize) > 0;
}

bool GLRenderState::ConvertToYuv420(const AVFrame* source, AVFrame* destination) {
    return Convert(source, destination);
}

bool GLRenderState::ConvertToBgra(const AVFrame* source, AVFrame* destination) {
    return Convert(source, destination);
}

// On false the record is left reset. On true it holds YUV420P, NV12, NV21, BGRA or YUVA420P, the
// formats that UploadFrameToTextures accepts.
bool GLRenderState::FrameToUploadFrame(const AVFrame* frame, UploadFrame* out) {
    upload_frame_reset(*out);
    if (!frame || frame->width <= 0 || frame->height <= 0) return false;
    const AVFrame* picture = frame;
    // Pixels of a hardware frame are not in ordinary memory, so the picture used from here on is
    // the one EnsureSWFrame puts in hw_frame.
    if (frame->hw_frames_ctx) {
        if (!hw_frame && !(hw_frame = av_frame_alloc())) return false;
        if (EnsureSWFrame(&hw_frame, frame) < 0) return false;
        picture = hw_frame;
    }
    switch (picture->format) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_NV12:
        case AV_PIX_FMT_NV21:
        case AV_PIX_FMT_BGRA:
        case AV_PIX_FMT_YUVA420P:
            break;
        // Other formats go to BGRA when they have alpha and to YUV420P when not: YUV422P becomes
        // YUV420P, ARGB becomes BGRA.
        default: {
            const bool alpha = picture->format == AV_PIX_FMT_RGBA || PixFmtHasAlpha(picture->format);
            AVFrame* target = alpha ? EnsureBgraFrame(picture->width, picture->height)
                                    : EnsureYuv420Frame(picture->width, picture->height);
            if (!target || !(alpha ? ConvertToBgra(picture, target) : ConvertToYuv420(picture, target))) return false;
            // sws_scale writes just pixels, so the timestamp must be carried over by hand.
            target->pts = picture->pts;
            picture = target;
            break;
        }
    }
    if (picture->width <= 0 || picture->height <= 0 || picture->format == -1) return false;
    return CopyToUploadFrame(picture, out);
}

// ---- host side ----

void GLRenderState::FailSetup(const std::string& reason) {
    DeletePrograms();
    setup_failed = true;
    setup_error = reason;
    av_log(nullptr, AV_LOG_ERROR, "InitGLRenderer: %s\n", reason.c_str());
}

void GLRenderState::DeletePrograms() {
    for (GLhandleARB* p : {&prog_yuv420p, &prog_yuva420p, &prog_nv12, &prog_nv21, &prog_rgb}) {
        if (*p) glDeleteObjectARB(*p);
        *p = 0;
    }
    for (GLhandleARB& s : shaders) {
        if (s) glDeleteObjectARB(s);
        s = 0;
    }
}

bool GLRenderState::InitGLRenderer() {
    if (ready) return true;
    // Tried once: a set-up that failed would fail the same way at every paint.
    if (setup_failed) return false;
    // This pointer stays null until GLEW has loaded the driver's functions, so glewInit is skipped
    // when another user of GLEW has already run it.
    if (!glCreateShaderObjectARB) {
        glewExperimental = GL_TRUE;
        if (const GLenum result = glewInit(); result != GLEW_OK) {
            FailSetup(std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(result)));
            return false;
        }
    }
    if (!HasShaderEntryPoints()) {
        FailSetup("the driver has no shader objects");
        return false;
    }
    // Must keep the order of kBodies, since one index picks both the source and the handle.
    // Handles go straight into the members so that FailSetup can delete those made before an
    // error.
    GLhandleARB* programs[5] = {&prog_yuv420p, &prog_yuva420p, &prog_nv12, &prog_nv21, &prog_rgb};
    for (int i = 0; i < 5; ++i) {
        std::string error;
        const std::string source = std::string(kBt601) + kBodies[i];
        shaders[i] = CompileShader(source.c_str(), &error);
        if (shaders[i]) *programs[i] = LinkProgram(shaders[i], &error);
        if (!*programs[i]) {
            FailSetup(error);
            return false;
        }
    }
    struct Location {
        GLint* location;
        GLhandleARB program;
        const char* name;
    };
    // Copies the program handles, so it has to come after the linking loop.
    const Location locations[13] = {
        {&loc_yuv420p_y, prog_yuv420p, "Ytex"},   {&loc_yuv420p_u, prog_yuv420p, "Utex"},
        {&loc_yuv420p_v, prog_yuv420p, "Vtex"},   {&loc_yuva420p_y, prog_yuva420p, "Ytex"},
        {&loc_yuva420p_u, prog_yuva420p, "Utex"}, {&loc_yuva420p_v, prog_yuva420p, "Vtex"},
        {&loc_yuva420p_a, prog_yuva420p, "Atex"}, {&loc_nv12_y, prog_nv12, "Ytex"},
        {&loc_nv12_uv, prog_nv12, "UVtex"},       {&loc_nv21_y, prog_nv21, "Ytex"},
        {&loc_nv21_uv, prog_nv21, "UVtex"},       {&loc_rgb_rgb, prog_rgb, "RGBtex"},
        {&loc_rgb_a, prog_rgb, "Atex"},
    };
    for (const Location& l : locations) *l.location = glGetUniformLocationARB(l.program, l.name);
    // Just the empty frame is made here; EnsureGray8Frame gives it pixels at the first BGRA
    // upload.
    if (!alpha_frame && !(alpha_frame = av_frame_alloc())) {
        FailSetup("no alpha frame");
        return false;
    }
    // Pixel-unpack buffers mapped by range: OpenGL 2.1 and 3.0, or their extensions.
    const int version = ContextVersion();
    // Both features must be present. A 3.0 context (30) passes both version tests, while 2.1 (21)
    // still needs GL_ARB_map_buffer_range.
    pbo_usable = (version >= 21 || glewGetExtension("GL_ARB_pixel_buffer_object")) &&
                 (version >= 30 || glewGetExtension("GL_ARB_map_buffer_range")) && HasPixelBufferEntryPoints();
    if (!pbo_usable && !direct_logged_) {
        av_log(nullptr, AV_LOG_WARNING, "InitGLRenderer: no pixel-unpack buffers, pictures are uploaded directly.\n");
        direct_logged_ = true;
    }
    ready = true;
    return true;
}

// Uploads one plane and leaves its texture bound on unit. With allocate the texture gets new
// storage; without it the storage must already have this size and format. width counts texels, so
// an interleaved chroma plane of a picture 101 wide has 51 texels and rowBytes is 102.
void GLRenderState::UploadPlane(const PlaneKind& kind, GLuint* texture, PboRing* ring, GLenum unit, int width,
                                int height, const uint8_t* data, int linesize, bool allocate) {
    EnsureTexture(texture, unit);
    glPixelStorei(GL_UNPACK_ALIGNMENT, kind.alignment);
    const int rowBytes = kind.bytes_per_texel * width;
    const int size = rowBytes * height;
    auto upload = [&](const void* pixels) {
        if (allocate)
            glTexImage2D(GL_TEXTURE_2D, 0, kind.internal_format, width, height, 0, kind.format, GL_UNSIGNED_BYTE,
                         pixels);
        else
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, kind.format, GL_UNSIGNED_BYTE, pixels);
    };
    const char* call = allocate ? "glTexImage2D" : "glTexSubImage2D";
    if (pbo_usable) {
        NextPbo(ring, size);
        // Invalidating tells the driver that the old contents are not needed, so it need not
        // preserve them. Each byte is written below.
        const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
        void* mapped = map_buffer ? map_buffer(GL_PIXEL_UNPACK_BUFFER, 0, size, access)
                                  : glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, size, access);
        if (mapped) {
            CopyPlaneRows(data, linesize, rowBytes, height, static_cast<uint8_t*>(mapped));
            // OpenGL does not accept an upload from a buffer that is still mapped, so this comes
            // before upload().
            if (!glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER))
                av_log(nullptr, AV_LOG_WARNING, "%s: glUnmapBuffer returned GL_FALSE.\n", kind.operation);
            upload(nullptr);  // from offset 0 of the bound buffer
            CheckGLError(kind.operation, "PBO", call);
            return;
        }
        av_log(nullptr, AV_LOG_WARNING, "%s: glMapBufferRange failed, fallback to direct upload.\n", kind.operation);
        // With a buffer still bound, the memory pointer passed below would be taken as an offset
        // into it.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    std::vector<uint8_t> packed;
    upload(PackPlaneRows(data, linesize, rowBytes, height, packed));
    CheckGLError(kind.operation, "fallback", call);
}

void GLRenderState::UploadLumaPlane(GLuint* texture, PboRing* ring, GLenum unit, int width, int height,
                                    const uint8_t* data, int linesize, bool allocate) {
    UploadPlane(kLumaPlane, texture, ring, unit, width, height, data, linesize, allocate);
}

void GLRenderState::UploadNV12UV(GLuint* texture, PboRing* ring, int width, int height, const uint8_t* data,
                                 int linesize, bool allocate) {
    UploadPlane(kUvPlane, texture, ring, GL_TEXTURE1, width, height, data, linesize, allocate);
}

void GLRenderState::UploadBGRA(GLuint* texture, PboRing* ring, int width, int height, const uint8_t* data,
                               int linesize, bool allocate) {
    UploadPlane(kBgraPlane, texture, ring, GL_TEXTURE0, width, height, data, linesize, allocate);
}

// Chroma sizes round up, so a 101 x 51 picture has 51 x 26 chroma texels and the last odd column
// and row keep their colour.
bool GLRenderState::UploadYuv420Textures(const UploadFrame& r, bool allocate) {
    const int cw = (r.width + 1) / 2, ch = (r.height + 1) / 2;
    UploadLumaPlane(&tex_y, &ring_y, GL_TEXTURE0, r.width, r.height, r.data[0], r.linesize[0], allocate);
    UploadLumaPlane(&tex_u, &ring_u, GL_TEXTURE1, cw, ch, r.data[1], r.linesize[1], allocate);
    UploadLumaPlane(&tex_v, &ring_v, GL_TEXTURE2, cw, ch, r.data[2], r.linesize[2], allocate);
    return true;
}

bool GLRenderState::UploadNV12Textures(const UploadFrame& r, bool allocate) {
    UploadLumaPlane(&tex_y, &ring_y, GL_TEXTURE0, r.width, r.height, r.data[0], r.linesize[0], allocate);
    UploadNV12UV(&tex_uv, &ring_uv, (r.width + 1) / 2, (r.height + 1) / 2, r.data[1], r.linesize[1], allocate);
    return true;
}

bool GLRenderState::UploadNV21Textures(const UploadFrame& r, bool allocate) {
    // The same planes; the program reads the pair the other way round.
    return UploadNV12Textures(r, allocate);
}

// Reuses the three planes of YUV420P on units 0 to 2 and adds alpha on unit 3.
bool GLRenderState::UploadYuva420Textures(const UploadFrame& r, bool allocate) {
    UploadYuv420Textures(r, allocate);
    UploadLumaPlane(&tex_a, &ring_a, GL_TEXTURE3, r.width, r.height, r.data[3], r.linesize[3], allocate);
    return true;
}

bool GLRenderState::UploadBgraTextures(const UploadFrame& r, bool allocate) {
    // Obtained before any texture is touched, so a failure leaves the last picture whole.
    AVFrame* alpha = EnsureGray8Frame(r.width, r.height);
    if (!alpha) return false;
    ExtractAlphaPlane(r, alpha);
    UploadBGRA(&tex_rgb, &ring_rgb, r.width, r.height, r.data[0], r.linesize[0], allocate);
    UploadLumaPlane(&tex_a, &ring_a, GL_TEXTURE1, r.width, r.height, alpha->data[0], alpha->linesize[0], allocate);
    return true;
}

// False means that nothing was taken over: the type and size of the last good upload stay, and
// BindUploadProgram goes on using them.
bool GLRenderState::UploadFrameToTextures(const UploadFrame& record) {
    if (!record.filled || record.width < 1 || record.height < 1 || !InitGLRenderer()) return false;
    int type = kUploadNothing;
    switch (record.format) {
        case AV_PIX_FMT_YUV420P: type = kUploadYuv420p; break;
        case AV_PIX_FMT_NV12: type = kUploadNv12; break;
        case AV_PIX_FMT_NV21: type = kUploadNv21; break;
        case AV_PIX_FMT_YUVA420P: type = kUploadYuva420p; break;
        case AV_PIX_FMT_BGRA: type = kUploadBgra; break;
        default: return false;
    }
    // Textures are shared between formats, tex_a by YUVA420P and BGRA for instance, so a new type
    // forces new storage even at the same size. A second 1280 x 720 NV12 record in a row just
    // overwrites the first.
    const bool allocate = type != upload_type || record.width != upload_width || record.height != upload_height;
    bool done = false;
    switch (type) {
        case kUploadYuv420p: done = UploadYuv420Textures(record, allocate); break;
        case kUploadNv12: done = UploadNV12Textures(record, allocate); break;
        case kUploadNv21: done = UploadNV21Textures(record, allocate); break;
        case kUploadYuva420p: done = UploadYuva420Textures(record, allocate); break;
        case kUploadBgra: done = UploadBgraTextures(record, allocate); break;
    }
    // Done on failure too, so the caller finds the unpack state and active unit as expected.
    ResetUnpackState();
    glActiveTexture(GL_TEXTURE0);
    if (!done) return false;
    upload_type = type;
    upload_width = record.width;
    upload_height = record.height;
    shown_pts = record.pts;
    ++uploads;
    return true;
}

// Binds the program and textures for the last good upload. The units must match those used when
// uploading. Before the first upload it returns without touching OpenGL.
void GLRenderState::BindUploadProgram() {
    struct Sampler {
        GLint location;
        GLenum unit;
        GLuint texture;
    };
    GLhandleARB program = 0;
    std::vector<Sampler> samplers;
    switch (upload_type) {
        case kUploadYuv420p:
            program = prog_yuv420p;
            samplers = {{loc_yuv420p_y, GL_TEXTURE0, tex_y},
                        {loc_yuv420p_u, GL_TEXTURE1, tex_u},
                        {loc_yuv420p_v, GL_TEXTURE2, tex_v}};
            break;
        case kUploadNv12:
            program = prog_nv12;
            samplers = {{loc_nv12_y, GL_TEXTURE0, tex_y}, {loc_nv12_uv, GL_TEXTURE1, tex_uv}};
            break;
        case kUploadNv21:
            program = prog_nv21;
            samplers = {{loc_nv21_y, GL_TEXTURE0, tex_y}, {loc_nv21_uv, GL_TEXTURE1, tex_uv}};
            break;
        case kUploadYuva420p:
            program = prog_yuva420p;
            samplers = {{loc_yuva420p_y, GL_TEXTURE0, tex_y},
                        {loc_yuva420p_u, GL_TEXTURE1, tex_u},
                        {loc_yuva420p_v, GL_TEXTURE2, tex_v},
                        {loc_yuva420p_a, GL_TEXTURE3, tex_a}};
            break;
        case kUploadBgra:
            program = prog_rgb;
            samplers = {{loc_rgb_rgb, GL_TEXTURE0, tex_rgb}, {loc_rgb_a, GL_TEXTURE1, tex_a}};
            break;
        default:
            return;
    }
    // glUniform1iARB writes to the program in use, so this has to come first. A sampler takes the
    // unit's index and not its enum: GL_TEXTURE2 becomes 2.
    glUseProgramObjectARB(program);
    for (const Sampler& s : samplers) glUniform1iARB(s.location, static_cast<GLint>(s.unit - GL_TEXTURE0));
    for (const Sampler& s : samplers) {
        glActiveTexture(s.unit);
        glBindTexture(GL_TEXTURE_2D, s.texture);
    }
    glActiveTexture(GL_TEXTURE0);
}

// Prepares drawing but issues no geometry; the caller draws while the program is bound. True means
// that set-up works, not that there is a picture. When set-up fails the queue is left untouched.
bool GLRenderState::RenderGLFrame(UploadFrameQueue& queue) {
    if (!InitGLRenderer()) return false;
    UploadFrame newest;
    if (upload_queue_pop_latest(queue, newest)) UploadFrameToTextures(newest);
    // Also without a new record: the last picture is drawn again.
    BindUploadProgram();
    upload_frame_reset(newest);
    return true;
}

// Frees the scratch frames and sws without a lock, so no FrameToUploadFrame may be running on this
// object. After a set-up that worked, InitGLRenderer can build everything again; setup_failed is
// not cleared, so a failed one stays failed.
void GLRenderState::ReleaseGLRenderer() {
    sws_freeContext(sws);
    sws = nullptr;
    av_frame_free(&hw_frame);
    av_frame_free(&yuv420_frame);
    av_frame_free(&bgra_frame);
    av_frame_free(&alpha_frame);
    for (GLuint* t : {&tex_y, &tex_u, &tex_v, &tex_uv, &tex_a, &tex_rgb}) {
        if (*t) glDeleteTextures(1, t);
        *t = 0;
    }
    for (PboRing* r : {&ring_y, &ring_u, &ring_v, &ring_uv, &ring_a, &ring_rgb}) ReleasePboRing(r);
    DeletePrograms();
    // Forgetting the type makes the next upload allocate storage, which the newly created textures
    // need.
    upload_type = kUploadNothing;
    upload_width = 0;
    upload_height = 0;
    ready = false;
}

// Runs the whole set-up on a throwaway object in the current context and leaves no programs
// behind. reason may be null and is written just on failure.
bool zvCheckGLRendererPrograms(std::string* reason) {
    GLRenderState probe;
    const bool ok = probe.InitGLRenderer();
    if (!ok && reason) *reason = probe.setup_error;
    probe.ReleaseGLRenderer();
    return ok;
}
