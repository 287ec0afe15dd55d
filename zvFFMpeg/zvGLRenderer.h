// The OpenGL renderer of a player: pictures made into UploadFrame records on the decoder side, and
// on the host's thread (its OpenGL context current) their upload into textures through rings of
// pixel-unpack buffers and the fragment program that draws their layout.
//
// Five layouts are uploaded as they are (YUV420P, NV12, NV21, YUVA420P, BGRA); every other
// picture is converted to YUV420P, or to BGRA when it carries alpha. The programs convert YUV with
// fixed BT.601 limited-range coefficients.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zvFFMpeg/zvFFMpegQueue.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

// Three pixel-unpack buffers used in turn for one texture.
struct PboRing {
    GLuint buffers[3] = {0, 0, 0};  // 0: not made yet
    int32_t sizes[3] = {0, 0, 0};   // bytes of storage, 0: none yet
    int32_t next = 0;
};

// What the textures hold now.
enum GLUploadType {
    kUploadNothing = 0,
    kUploadYuv420p = 1,
    kUploadNv12 = 2,
    kUploadNv21 = 3,
    kUploadYuva420p = 4,
    kUploadBgra = 5,
};

// The renderer's state. The decoder side (FrameToUploadFrame and what it converts with) belongs
// to the decoder thread; everything that touches OpenGL to the host's thread with its context
// current. The two meet only in an UploadFrameQueue.
struct GLRenderState {
    GLRenderState() = default;
    ~GLRenderState();  // frees the frames and the converter; OpenGL objects go in ReleaseGLRenderer
    GLRenderState(const GLRenderState&) = delete;
    GLRenderState& operator=(const GLRenderState&) = delete;

    int32_t upload_type = kUploadNothing;
    int32_t upload_width = 0, upload_height = 0;
    GLuint tex_y = 0, tex_u = 0, tex_v = 0, tex_uv = 0, tex_a = 0, tex_rgb = 0;
    PboRing ring_y, ring_u, ring_v, ring_uv, ring_a, ring_rgb;
    GLhandleARB prog_yuv420p = 0, prog_yuva420p = 0, prog_nv12 = 0, prog_nv21 = 0, prog_rgb = 0;
    GLint loc_yuv420p_y = -1, loc_yuv420p_u = -1, loc_yuv420p_v = -1;
    GLint loc_yuva420p_y = -1, loc_yuva420p_u = -1, loc_yuva420p_v = -1, loc_yuva420p_a = -1;
    GLint loc_nv12_y = -1, loc_nv12_uv = -1;
    GLint loc_nv21_y = -1, loc_nv21_uv = -1;
    GLint loc_rgb_rgb = -1, loc_rgb_a = -1;
    bool ready = false;
    AVFrame* hw_frame = nullptr;      // hardware-transfer target (decoder side)
    AVFrame* yuv420_frame = nullptr;  // YUV420P conversion target (decoder side)
    AVFrame* bgra_frame = nullptr;    // BGRA conversion target (decoder side)
    AVFrame* alpha_frame = nullptr;   // the alpha plane of a BGRA picture (host side)
    SwsContext* sws = nullptr;        // both conversions (decoder side)

    // The fragment shaders of the five programs, deleted with them.
    GLhandleARB shaders[5] = {0, 0, 0, 0, 0};
    // A failed set-up is not tried again; its reason (compile log, missing entry point).
    bool setup_failed = false;
    std::string setup_error;
    // Pixel-unpack buffers with glMapBufferRange are there; without them every upload is direct.
    bool pbo_usable = false;
    // Pictures uploaded so far (the host skips redraws when nothing is new).
    uint64_t uploads = 0;
    // The timestamp of the picture the textures hold.
    int64_t shown_pts = AV_NOPTS_VALUE;
    // Maps a pixel-unpack buffer (null: glMapBufferRange); a seam for tests of the fallback.
    void* (*map_buffer)(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) = nullptr;

    // ---- decoder side ----
    bool FrameToUploadFrame(const AVFrame* frame, UploadFrame* out);
    AVFrame* EnsureYuv420Frame(int width, int height);
    AVFrame* EnsureBgraFrame(int width, int height);
    AVFrame* EnsureGray8Frame(int width, int height);
    bool ConvertToYuv420(const AVFrame* source, AVFrame* destination);
    bool ConvertToBgra(const AVFrame* source, AVFrame* destination);

    // ---- host side, the view's context current ----
    // Sets up once, uploads the newest queued picture and binds the program and textures of the
    // last uploaded one; false only when the set-up fails.
    bool RenderGLFrame(UploadFrameQueue& queue);
    bool InitGLRenderer();
    bool UploadFrameToTextures(const UploadFrame& record);
    void BindUploadProgram();
    // Frees the OpenGL objects (none were made: no OpenGL call) and the frames.
    void ReleaseGLRenderer();
    // The textures hold a picture without alpha (YUV420P, NV12, NV21).
    bool IsOpaque() const { return upload_type >= kUploadYuv420p && upload_type <= kUploadNv21; }

    bool UploadYuv420Textures(const UploadFrame& record, bool allocate);
    bool UploadNV12Textures(const UploadFrame& record, bool allocate);
    bool UploadNV21Textures(const UploadFrame& record, bool allocate);
    bool UploadYuva420Textures(const UploadFrame& record, bool allocate);
    bool UploadBgraTextures(const UploadFrame& record, bool allocate);
    void UploadLumaPlane(GLuint* texture, PboRing* ring, GLenum unit, int width, int height, const uint8_t* data,
                         int linesize, bool allocate);
    // Unit 1; width and height count UV pairs.
    void UploadNV12UV(GLuint* texture, PboRing* ring, int width, int height, const uint8_t* data, int linesize,
                      bool allocate);
    // Unit 0.
    void UploadBGRA(GLuint* texture, PboRing* ring, int width, int height, const uint8_t* data, int linesize,
                    bool allocate);

    // How one kind of plane goes into its texture.
    struct PlaneKind;

  private:
    void UploadPlane(const PlaneKind& kind, GLuint* texture, PboRing* ring, GLenum unit, int width, int height,
                     const uint8_t* data, int linesize, bool allocate);
    AVFrame* EnsureScratch(AVFrame** frame, int width, int height, AVPixelFormat format);
    bool Convert(const AVFrame* source, AVFrame* destination);
    void FailSetup(const std::string& reason);
    void DeletePrograms();
    bool direct_logged_ = false;
};

// ---- OpenGL helpers ----
GLhandleARB CompileFragShaderARB(const char* source);
GLhandleARB LinkProgARB(GLhandleARB shader);
void EnsureTexture(GLuint* texture, GLenum unit);
// The ring's next buffer, bound for unpacking with storage of that size.
GLuint NextPbo(PboRing* ring, int size);
void ReleasePboRing(PboRing* ring);
void ResetUnpackState();

// ---- picture helpers ----
// Copies `rows` rows of `rowBytes` in picture order (row r at source + r x lineSize, also for a
// negative line size) into packed rows at destination.
void CopyPlaneRows(const uint8_t* source, int lineSize, int rowBytes, int rows, uint8_t* destination);
// The plane itself when its rows are packed already, else a packed copy in `buffer`.
const uint8_t* PackPlaneRows(const uint8_t* source, int lineSize, int rowBytes, int rows,
                             std::vector<uint8_t>& buffer);
bool PixFmtHasAlpha(int format);
bool PixFmtIsHw(int format);
// The alpha bytes of a BGRA record, row by row, into a GRAY8 frame of its size.
void ExtractAlphaPlane(const UploadFrame& source, AVFrame* destination);

// ---- records without conversion ----
bool AllocUploadFrame(UploadFrame* record, int width, int height, int format);
bool CopyToUploadFrame(const AVFrame* frame, UploadFrame* record);
// A frame that points at the record's planes (nothing copied, nothing owned).
void UploadFrameAsAVFrame(const UploadFrame& record, AVFrame* frame);

// Whether the current context compiles and links the renderer's five programs (the reason in
// `reason` when not); what it made is deleted again.
bool zvCheckGLRendererPrograms(std::string* reason);
