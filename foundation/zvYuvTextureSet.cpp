/*
 * Converts planar YUV pictures to an RGB texture on the GPU. Each plane is uploaded to its own
 * texture unit, a fragment program shared through process-wide state draws one quad into a
 * frame-buffer object, and the object's colour texture is the result. The frame-buffer object
 * picks a multisampled or a plain layout from what the driver offers, and its Bind and Unbind
 * calls nest by suspending and resuming the target that was bound before. A current GL context is
 * needed throughout, and the texture set must be created before it is updated.
 */
#include "foundation/zvYuvTextureSet.h"

#include <GL/glu.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/zvLog.h"
#include "platform/glx_context.h"
#include "platform/text.h"

namespace {

// Process-wide state of these classes.
zvFrameBufferObject* g_current = nullptr;
GLuint g_currentName = 0;
bool g_glewReady = false;

// Filled only after compiling and linking have both succeeded, so ready never stands for a
// half-built program. The context is kept to notice a switch to another one, which makes
// zvInitYuvProgram build again.
struct YuvProgram {
    GLhandleARB program = 0;
    GLhandleARB shader = 0;
    bool ready = false;
    const void* context = nullptr;  // objects are not shared between contexts
};
YuvProgram g_yuv;

// BT.601 limited range, the same conversion as the engine's renderer.
const char* const kYuvShader = R"(uniform sampler2D Ytex;
uniform sampler2D Utex;
uniform sampler2D Vtex;
void main(void) {
    vec2 at = gl_TexCoord[0].xy;
    float y = 1.1643 * (texture2D(Ytex, at).r - 0.0625);
    float u = texture2D(Utex, at).r - 0.5;
    float v = texture2D(Vtex, at).r - 0.5;
    gl_FragColor = vec4(y + 1.5958 * v, y - 0.39173 * u - 0.81290 * v, y + 2.017 * u, 1.0);
}
)";

// GLEW leaves the pointer of an entry point null when the driver lacks it, so this has to run
// after glewInit. The renderbuffer and blit calls are asked for only with multisampling, because
// the plain layout keeps its depth in a texture and needs no resolve.
bool HasFramebufferEntryPoints(bool multisample, bool coverage) {
    if (!glGenFramebuffersEXT || !glBindFramebufferEXT || !glDeleteFramebuffersEXT || !glFramebufferTexture2DEXT ||
        !glCheckFramebufferStatusEXT || !glGenerateMipmapEXT || !glActiveTexture)
        return false;
    if (multisample &&
        (!glGenRenderbuffersEXT || !glBindRenderbufferEXT || !glDeleteRenderbuffersEXT ||
         !glFramebufferRenderbufferEXT || !glGetRenderbufferParameterivEXT || !glRenderbufferStorageMultisampleEXT ||
         !glBlitFramebufferEXT))
        return false;
    return !coverage || glRenderbufferStorageMultisampleCoverageNV;
}

bool HasShaderEntryPoints() {
    return glCreateProgramObjectARB && glCreateShaderObjectARB && glShaderSourceARB && glCompileShaderARB &&
           glAttachObjectARB && glLinkProgramARB && glUseProgramObjectARB && glGetUniformLocationARB &&
           glUniform1iARB && glGetObjectParameterivARB && glGetInfoLogARB && glDeleteObjectARB;
}

// Turns the compile or link log of a shader or program object into wide text for the error log. It
// must be called before the object is deleted.
std::wstring InfoLog(GLhandleARB object) {
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // The reported length counts the terminating zero, so 1 means an empty log and 0 means none at
    // all.
    if (length < 2) return L"(no log)";
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    glGetInfoLogARB(object, length, nullptr, text.data());
    return plat::Utf8ToWide(text.data());
}

void GenerateMipmap() {
    // The core entry point where the driver has it, the extension's otherwise.
    if (glGenerateMipmap)
        glGenerateMipmap(GL_TEXTURE_2D);
    else
        glGenerateMipmapEXT(GL_TEXTURE_2D);
}

// The uniform is written to the program in use, so g_yuv.program has to be made current first. A
// name the linked program does not have gives location -1, which GL ignores without an error.
void SetSampler(const char* name, GLint unit) {
    glUniform1iARB(glGetUniformLocationARB(g_yuv.program, name), unit);
}

}  // namespace

// Loads the GL entry points once per process. Only success is remembered, so a call that failed,
// for example with no context current, is tried again the next time.
bool zvInitGlewOnce() {
    if (g_glewReady) return true;
    // Has to be set before glewInit: it makes GLEW look up entry points even for extensions that
    // the driver does not list.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result != GLEW_OK) {
        zvLogError(L"zvInitGlewOnce - glewInit failed: %s",
                   plat::Utf8ToWide(reinterpret_cast<const char*>(glewGetErrorString(result))));
        return false;
    }
    g_glewReady = true;
    return true;
}

// Makes g_yuv usable in the current context. The usual call returns at the first test; a new
// context, or an earlier failure, runs the whole build again.
bool zvInitYuvProgram() {
    const void* context = plat::CurrentGLContext();
    if (g_yuv.ready && g_yuv.context == context) return true;
    // A program of another context cannot be used here, nor deleted from here.
    g_yuv = YuvProgram{};
    if (!zvInitGlewOnce()) return false;
    if (!HasShaderEntryPoints()) {
        zvLogError(L"zvInitYuvProgram - the driver has no shader objects");
        return false;
    }
    GLhandleARB program = glCreateProgramObjectARB();
    GLhandleARB shader = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    if (!program || !shader) {
        zvLogError(L"zvInitYuvProgram - no program or shader object");
        if (program) glDeleteObjectARB(program);
        if (shader) glDeleteObjectARB(shader);
        return false;
    }
    const GLcharARB* source = kYuvShader;
    glShaderSourceARB(shader, 1, &source, nullptr);
    glCompileShaderARB(shader);
    // One variable carries both results: linking is tried only after a good compile and then
    // overwrites status, so the single test below catches either failure. The logs are read before
    // the objects are deleted.
    GLint status = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (status) {
        glAttachObjectARB(program, shader);
        glLinkProgramARB(program);
        glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
        if (!status) zvLogError(L"zvInitYuvProgram - link failed: %s", InfoLog(program));
    } else {
        zvLogError(L"zvInitYuvProgram - compile failed: %s", InfoLog(shader));
    }
    if (!status) {
        glDeleteObjectARB(program);
        glDeleteObjectARB(shader);
        return false;
    }
    g_yuv.program = program;
    g_yuv.shader = shader;
    g_yuv.context = context;
    g_yuv.ready = true;
    return true;
}

// ---- frame-buffer object ----

zvFrameBufferObject* zvFrameBufferObject::Current() {
    return g_current;
}

GLuint zvFrameBufferObject::CurrentFramebuffer() {
    return g_currentName;
}

// Only records the wishes; no GL call is made until Create. Create lowers or raises the two sample
// counts in place, so Init has to be called again to ask for the original numbers.
void zvFrameBufferObject::Init(int colorFormat, int depthFormat, int redBits, int depthBits, int samples,
                               int coverageSamples) {
    m_colorFormat = colorFormat;
    m_depthFormat = depthFormat;
    m_redBits = redBits;
    m_depthBits = depthBits;
    m_colorSamples = samples;
    m_coverageSamples = coverageSamples;
}

// Maps a GL status to the library's own code by searching the table. A complete framebuffer gives
// 0 and a null message, a status not in the table gives 100000009 and "Unknown", and message
// itself may be null when only the code is wanted.
int zvFrameBufferObject::StatusCode(GLenum status, const char** message) {
    struct Entry {
        GLenum status;
        int code;
        const char* message;
    };
    static const Entry kTable[] = {
        {GL_FRAMEBUFFER_COMPLETE_EXT, 0, nullptr},
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, 100000004, "Framebuffer incomplete, duplicate attachment\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, 100000003, "Framebuffer incomplete, missing attachment\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, 100000005,
         "Framebuffer incomplete, attached images must have same dimensions\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, 100000006,
         "Framebuffer incomplete, attached images must have same format\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, 100000007, "Framebuffer incomplete, missing draw buffer\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, 100000008, "Framebuffer incomplete, missing read buffer\n"},
        {GL_FRAMEBUFFER_UNSUPPORTED_EXT, 100000002, "Unsupported framebuffer format\n"},
    };
    for (const Entry& e : kTable) {
        if (e.status == status) {
            if (message) *message = e.message;
            return e.code;
        }
    }
    if (message) *message = "Unknown";
    return 100000009;
}

// Examines whichever framebuffer is bound at the moment, so the one in question must be bound
// before the call. A complete one logs nothing, since its message is null.
int zvFrameBufferObject::CheckStatus() {
    const char* message = nullptr;
    const int code = StatusCode(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), &message);
    if (message) zvLogDebug(L"%s", message);
    return code;
}

// Objects generated so far keep their names in the members. The colour texture is among them, so
// the next Create sees it and releases the lot before starting over; Release does the same on
// request.
int zvFrameBufferObject::Fail(int code) {
    // A half-made target must not stay the one drawn into.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return code;
}

// Builds the target in one of two layouts. With multisampling, drawing goes into renderbuffers and
// a second framebuffer holds the colour texture to resolve into; without it, the colour and depth
// textures are attached directly. Returns 0 or an error code, and leaves framebuffer 0 bound once
// it has begun to build.
int zvFrameBufferObject::Create(int width, int height, int width2, int height2) {
    if (!g_glewReady && !zvInitGlewOnce()) return kZvFboUnsupported;
    if (m_colorTexture) Release();

    // How many samples the driver gives; none without the multisample pair.
    if (glewGetExtension("GL_EXT_framebuffer_blit") && glewGetExtension("GL_EXT_framebuffer_multisample")) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES_EXT, &most);
        m_colorSamples = std::min<int>(m_colorSamples, most);
        if (glewGetExtension("GL_NV_framebuffer_multisample_coverage")) {
            GLint modes = 0;
            glGetIntegerv(GL_MAX_MULTISAMPLE_COVERAGE_MODES_NV, &modes);
            if (modes > 0) {
                std::vector<GLint> pairs(static_cast<std::size_t>(modes) * 2, 0);  // coverage, colour
                glGetIntegerv(GL_MULTISAMPLE_COVERAGE_MODES_NV, pairs.data());
                // Takes the largest coverage count that goes with the chosen colour count and does
                // not exceed the wish. With 4 colour samples, a wish of 12 and the modes 4/4, 8/4
                // and 16/4, the result is 8. No match gives 0, which selects plain multisampling
                // below.
                int best = 0;
                for (GLint i = 0; i < modes; ++i) {
                    const int coverage = pairs[2 * i], color = pairs[2 * i + 1];
                    if (color == m_colorSamples && coverage <= m_coverageSamples) best = std::max(best, coverage);
                }
                m_coverageSamples = best;
            }
        } else {
            m_coverageSamples = 0;
        }
    } else {
        m_colorSamples = 0;
        m_coverageSamples = 0;
    }
    const bool multisample = m_colorSamples >= 1;
    // Coverage sampling is used only when it adds something: 4 colour and 8 coverage samples take
    // that path, while 4 and 4, or 4 and 0, do not.
    const bool coverage = m_colorSamples < m_coverageSamples;
    if (!HasFramebufferEntryPoints(multisample, coverage)) {
        zvLogError(L"zvFrameBufferObject::Create - the driver has no framebuffer objects");
        return kZvFboUnsupported;
    }

    glGenFramebuffersEXT(1, &m_framebuffer);
    glGenTextures(1, &m_colorTexture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_colorTexture);
    // The null pointer only reserves storage; the pixels come from drawing later. Generating
    // mipmaps straight away creates the smaller levels too, without which the mipmapped minifying
    // filter would find the texture incomplete.
    glTexImage2D(GL_TEXTURE_2D, 0, m_colorFormat, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenerateMipmapEXT(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    int code = 0;
    if (multisample) {
        glGenRenderbuffersEXT(1, &m_depthRenderbuffer);
        glGenRenderbuffersEXT(1, &m_colorRenderbuffer);
        glGenFramebuffersEXT(1, &m_resolveFramebuffer);
        // The resolve framebuffer is checked on its own first, so a colour format that cannot be
        // rendered to is reported before any renderbuffer storage is reserved.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_resolveFramebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_colorTexture, 0);
        if ((code = CheckStatus()) != 0) return Fail(code);

        // The counts the driver actually gave, where they are more than asked for.
        auto keepCounts = [&] {
            GLint samples = 0;
            if (coverage) {
                GLint coverageCount = 0;
                glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_COVERAGE_SAMPLES_NV,
                                                &coverageCount);
                glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_COLOR_SAMPLES_NV, &samples);
                m_coverageSamples = std::max<int>(m_coverageSamples, coverageCount);
            } else {
                glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_SAMPLES_EXT, &samples);
            }
            m_colorSamples = std::max<int>(m_colorSamples, samples);
        };

        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_colorRenderbuffer);
        if (coverage)
            glRenderbufferStorageMultisampleCoverageNV(GL_RENDERBUFFER_EXT, m_coverageSamples, m_colorSamples,
                                                       m_colorFormat, width, height);
        else
            glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, m_colorSamples, m_colorFormat, width, height);
        // Must follow the colour storage and come before the depth storage: if 3 samples were
        // asked for and the driver gave 4, the depth buffer is then requested with 4 as well.
        // Attachments with different sample counts would make the framebuffer incomplete.
        keepCounts();
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                     m_colorRenderbuffer);
        if ((code = CheckStatus()) != 0) return Fail(code);

        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_depthRenderbuffer);
        if (coverage) {
            glRenderbufferStorageMultisampleCoverageNV(GL_RENDERBUFFER_EXT, m_coverageSamples, m_colorSamples,
                                                       m_depthFormat, width, height);
        } else {
            glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, m_colorSamples, m_depthFormat, width, height);
            // A combined depth and stencil buffer is what the target ends with.
            glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, m_colorSamples, GL_DEPTH24_STENCIL8_EXT, width,
                                                height);
        }
        keepCounts();
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                     m_depthRenderbuffer);
        // Depth and stencil share the one renderbuffer, so it is attached at both points.
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                     m_depthRenderbuffer);
    } else {
        // With a single sample the depth goes into a texture that can be read back in a shader,
        // where its value appears as grey because of the luminance mode.
        glGenTextures(1, &m_depthTexture);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_colorTexture, 0);
        glBindTexture(GL_TEXTURE_2D, m_depthTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, m_depthFormat, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, m_depthTexture, 0);
    }

    // This checks the finished drawing framebuffer in both layouts. The sizes are stored whatever
    // the outcome, so the caller has to go by the returned code.
    code = CheckStatus();
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    m_width = width;
    m_height = height;
    m_width2 = width2;
    m_height2 = height2;
    return code;
}

// Deletes what exists and zeroes each name, so it can be called twice or on a half-made target.
// The context that owns the objects must be current.
void zvFrameBufferObject::Release() {
    auto framebuffer = [](GLuint& name) {
        if (name) glDeleteFramebuffersEXT(1, &name);
        name = 0;
    };
    auto renderbuffer = [](GLuint& name) {
        if (name) glDeleteRenderbuffersEXT(1, &name);
        name = 0;
    };
    auto texture = [](GLuint& name) {
        if (name) glDeleteTextures(1, &name);
        name = 0;
    };
    framebuffer(m_framebuffer);
    framebuffer(m_resolveFramebuffer);
    renderbuffer(m_colorRenderbuffer);
    renderbuffer(m_depthRenderbuffer);
    texture(m_colorTexture);
    texture(m_depthTexture);
}

// Makes this the target being drawn into and remembers the one it displaces. Each object has room
// for one predecessor, so calls have to nest: A.Bind, B.Bind, B.Unbind, A.Unbind. Binding the
// object that is already current leaves its predecessor untouched.
int zvFrameBufferObject::Bind() {
    if (g_current && g_current != this) {
        m_previous = g_current;
        g_current->Suspend();
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    m_bindState = kBound;
    g_current = this;
    g_currentName = m_framebuffer;
    return 0;
}

int zvFrameBufferObject::Unbind(int mode) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    m_bindState = kUnbound;
    g_currentName = 0;
    // Only a multisampled target has a resolve framebuffer. The blit averages its samples into the
    // colour texture, which holds nothing of the drawing before that; a plain target was drawn
    // straight into its texture and skips this.
    if (m_resolveFramebuffer) {
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_framebuffer);
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_resolveFramebuffer);
        // Source and destination rectangles are the same size, as GL demands when it resolves
        // samples. Depth is not copied.
        glBlitFramebufferEXT(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Chooses what stays bound after the resolve: 1 the multisampled framebuffer, 2 the
        // resolve one, anything else the window's own. When a predecessor exists, its Resume below
        // binds over this choice.
        switch (mode) {
            case 1:
                glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
                break;
            case 2:
                glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_resolveFramebuffer);
                break;
            default:
                glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
                break;
        }
    }
    if (m_previous) {
        m_previous->Resume();
        g_current = m_previous;
        m_previous = nullptr;
    } else {
        g_current = nullptr;
    }
    return 0;
}

// Steps aside for a nested target without resolving, so the drawing done so far reaches the colour
// texture only at this object's own Unbind. The state test makes it do nothing on an object that
// is not bound.
void zvFrameBufferObject::Suspend() {
    if (m_bindState != kBound || !m_framebuffer) return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    m_bindState = kSuspended;
}

// The counterpart of Suspend; it acts only on a suspended object whose framebuffer still exists,
// so one released in the meantime is not bound again.
void zvFrameBufferObject::Resume() {
    if (m_bindState != kSuspended || !m_framebuffer) return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    m_bindState = kBound;
}

// ---- YUV texture set ----

void zvYuvTextureSet::LoadPlane(GLuint texture, GLenum unit, const char* sampler, int width, int height,
                                const uint8_t* plane, bool define) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Plane rows are packed: no row padding to skip.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The first upload sets the filters and reserves storage; later ones overwrite the same
    // storage, which is cheaper but requires the width and height to be unchanged.
    if (define) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, plane);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_LUMINANCE, GL_UNSIGNED_BYTE, plane);
    }
    // An upload changes only the top level, so the smaller ones must be rebuilt each time or a
    // reduced picture would show the previous frame.
    GenerateMipmap();
    // A sampler wants the plain unit index, not the enum: GL_TEXTURE2 - GL_TEXTURE0 gives 2.
    SetSampler(sampler, static_cast<GLint>(unit - GL_TEXTURE0));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Sets up program, target and plane textures in that order and converts the first picture at once.
// Any failure is returned before plane textures are generated.
int zvYuvTextureSet::Create(int width, int height, const uint8_t* y, const uint8_t* u, const uint8_t* v) {
    if (!zvInitYuvProgram()) return kZvFboUnsupported;
    if (!m_pFbo) m_pFbo = std::make_unique<zvFrameBufferObject>();
    // Init runs before every Create because Create changes the counts. One colour sample already
    // selects the multisampled layout where the driver supports it, so the picture usually reaches
    // the colour texture through the resolve in Unbind.
    m_pFbo->Init(GL_RGBA8, GL_DEPTH_COMPONENT24, 8, 32, 1, 2);
    if (const int code = m_pFbo->Create(width, height, width, height); code != 0) return code;
    m_pFbo->Bind();

    glEnable(GL_TEXTURE_2D);
    glUseProgramObjectARB(g_yuv.program);
    GLuint names[3] = {0, 0, 0};
    glGenTextures(3, names);
    m_texU = names[0];
    m_texV = names[1];
    m_texY = names[2];
    m_width = width;
    m_height = height;
    // The chroma planes have half the size in both directions, rounded down: a 1920 x 1080 picture
    // needs 960 x 540 bytes each for u and v.
    LoadPlane(m_texU, GL_TEXTURE1, "Utex", width / 2, height / 2, u, true);
    LoadPlane(m_texV, GL_TEXTURE2, "Vtex", width / 2, height / 2, v, true);
    // Y comes last so that unit 0 is left active. DrawQuad pushes the texture matrix of the active
    // unit and later pops that of unit 0, and the two must be the same.
    LoadPlane(m_texY, GL_TEXTURE0, "Ytex", width, height, y, true);
    Finish();
    return 0;
}

// Converts another picture of the size given to Create, reusing its textures and program. It does
// nothing before Create or after Release, when there is no target.
void zvYuvTextureSet::Update(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
    if (!m_pFbo) return;
    m_pFbo->Bind();
    glEnable(GL_TEXTURE_2D);
    glUseProgramObjectARB(g_yuv.program);
    LoadPlane(m_texU, GL_TEXTURE1, "Utex", m_width / 2, m_height / 2, u, false);
    LoadPlane(m_texV, GL_TEXTURE2, "Vtex", m_width / 2, m_height / 2, v, false);
    LoadPlane(m_texY, GL_TEXTURE0, "Ytex", m_width, m_height, y, false);
    Finish();
}

// Draws the planes into the target and leaves the result bound with its mipmaps.
void zvYuvTextureSet::Finish() {
    DrawQuad();
    // Has to precede the mipmaps at the end: Unbind is what resolves the samples into the colour
    // texture, and the smaller levels are computed from that.
    m_pFbo->Unbind(0);
    glUseProgramObjectARB(0);
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1, GL_TEXTURE2}) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    BindResult();
    GenerateMipmap();
}

// Leaves the converted picture on unit 0 for the caller to draw with. The wrap mode is set to
// repeat here, replacing the edge clamping chosen when the target was created.
void zvYuvTextureSet::BindResult() {
    if (!m_pFbo) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_pFbo->GetColorTexture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void zvYuvTextureSet::Release() {
    m_width = 0;
    m_height = 0;
    // The three names are generated together, so m_texU stands for all of them.
    if (m_texU) {
        GLuint names[3] = {m_texU, m_texV, m_texY};
        glDeleteTextures(3, names);
        m_texU = m_texV = m_texY = 0;
    }
    if (m_pFbo) {
        m_pFbo->Release();
        m_pFbo.reset();
    }
}

// Fills the whole target with one quad, letting the fragment program compute every pixel. The
// caller must have bound the target, the program and the three planes.
void zvYuvTextureSet::DrawQuad() {
    // Attributes include the matrix mode but not the matrices themselves, so each of the three
    // stacks is pushed separately and popped again at the end.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    glViewport(0, 0, m_width, m_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-100, 100, -100, 100, 1, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 100, 0, 0, 0, 0, 1, 0);
    // The eye sits at z = 100 and the quad moves to z = -3, a distance of 103, which lies inside
    // the near and far limits of 1 and 200.
    glTranslatef(0, 0, -3);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (GLenum cap : {GL_TEXTURE_1D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q,
                       GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE, GL_STENCIL_TEST, GL_NORMALIZE, GL_BLEND})
        glDisable(cap);
    glShadeModel(GL_FLAT);
    glFrontFace(GL_CW);
    // Corners at 25 times 4 land at 100, exactly the edge of the projection, so the quad covers
    // the viewport completely.
    glScalef(4, 4, 4);
    glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Flips the picture vertically: t runs from 0 at the top to -1 at the bottom, and the planes'
    // default repeat wrapping turns -0.25 into 0.75. The first plane row thus ends at the bottom
    // of the target, which is t = 0 of the result texture.
    glScalef(1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    struct Corner {
        float x, y, s, t;
    };
    static const Corner kCorners[6] = {{-25, 25, 0, 0}, {25, 25, 1, 0},  {25, -25, 1, 1},
                                       {-25, 25, 0, 0}, {25, -25, 1, 1}, {-25, -25, 0, 1}};
    glBegin(GL_TRIANGLES);
    for (const Corner& c : kCorners) {
        glTexCoord2f(c.s, c.t);
        // The vertex colour has no effect on the result, because the fragment program never reads
        // it.
        glColor3f(0, 0, 0);
        glVertex3f(c.x, c.y, 0);
    }
    glEnd();

    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Comes after the matrix pops since it also restores the caller's matrix mode, which those
    // pops change.
    glPopAttrib();
    glFlush();
}
