// An off-screen OpenGL render target (a frame-buffer object, multisampled where the driver can)
// and, on top of it, a YUV texture set that turns a planar 4:2:0 picture into one RGBA texture by
// drawing it through a YUV-to-RGB fragment program into the target.
//
// Every call needs a current OpenGL context on the calling thread. GLEW is set up on first use.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <memory>

// Results of Create besides 0: the framebuffer status codes (CheckStatus), 100000002 also when the
// driver lacks the entry points or the YUV program cannot be built.
inline constexpr int kZvFboUnsupported = 100000002;

// Sets GLEW up once per process; false (logged) when glewInit fails.
bool zvInitGlewOnce();
// Builds the YUV program for the current context (once per context); false (logged) when the
// driver lacks shader objects or the program does not compile or link.
bool zvInitYuvProgram();

class zvFrameTexture {
  public:
    virtual ~zvFrameTexture() = default;
    virtual int Create(int width, int height, int width2, int height2) = 0;
    virtual void Release() = 0;
    virtual int Bind() = 0;
    virtual int Unbind(int mode) = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual GLuint GetFramebuffer() = 0;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

  protected:
    int32_t m_width = 1024, m_height = 1024;
    // Stored by Create, otherwise unused.
    int32_t m_width2 = 1024, m_height2 = 1024;
    GLuint m_colorTexture = 0;
};

class zvFrameBufferObject : public zvFrameTexture {
  public:
    enum BindState { kUnbound = 0, kBound = 1, kSuspended = 2 };

    int Create(int width, int height, int width2, int height2) override;
    void Release() override;
    int Bind() override;
    // After a multisampled target is resolved: 0 binds no framebuffer, 1 this one, 2 the resolve
    // framebuffer.
    int Unbind(int mode) override;
    void Suspend() override;
    void Resume() override;
    GLuint GetFramebuffer() override { return m_framebuffer; }
    virtual GLuint GetColorTexture() { return m_colorTexture; }
    virtual GLuint GetResolveFramebuffer() { return m_resolveFramebuffer; }

    void Init(int colorFormat, int depthFormat, int redBits, int depthBits, int samples, int coverageSamples);
    // The status of the bound framebuffer as a code (0 complete), its message to the debug log.
    static int CheckStatus();
    // The code and message of a framebuffer status (message null for a complete one).
    static int StatusCode(GLenum status, const char** message);

    int GetBindState() const { return m_bindState; }
    int GetColorSamples() const { return m_colorSamples; }
    int GetCoverageSamples() const { return m_coverageSamples; }
    GLuint GetDepthTexture() const { return m_depthTexture; }
    // The target bound now (null when none) and the name of its framebuffer.
    static zvFrameBufferObject* Current();
    static GLuint CurrentFramebuffer();

  private:
    int Fail(int code);

    GLuint m_depthTexture = 0;
    GLuint m_framebuffer = 0;
    GLuint m_resolveFramebuffer = 0;
    GLuint m_colorRenderbuffer = 0, m_depthRenderbuffer = 0;
    int m_colorFormat = GL_RGBA8, m_depthFormat = GL_DEPTH_COMPONENT24;
    int m_redBits = 8, m_depthBits = 32;  // for the caller's information
    int m_colorSamples = 4, m_coverageSamples = 8;
    int m_bindState = kUnbound;
    zvFrameBufferObject* m_previous = nullptr;
};

class zvYuvTextureSet {
  public:
    zvYuvTextureSet() = default;
    ~zvYuvTextureSet() = default;  // frees no OpenGL object: Release does
    zvYuvTextureSet(const zvYuvTextureSet&) = delete;
    zvYuvTextureSet& operator=(const zvYuvTextureSet&) = delete;

    // Planes are packed rows: Y of width x height bytes, U and V of (width / 2) x (height / 2).
    // 0, or the failing code of the target's Create (nothing is drawn then).
    int Create(int width, int height, const uint8_t* y, const uint8_t* u, const uint8_t* v);
    void Update(const uint8_t* y, const uint8_t* u, const uint8_t* v);
    // The result on texture unit 0.
    void BindResult();
    void Release();
    void DrawQuad();

    zvFrameBufferObject* GetFrameBufferObject() const { return m_pFbo.get(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

  private:
    void LoadPlane(GLuint texture, GLenum unit, const char* sampler, int width, int height, const uint8_t* plane,
                   bool define);
    void Finish();

    std::unique_ptr<zvFrameBufferObject> m_pFbo;
    GLuint m_texU = 0, m_texV = 0, m_texY = 0;
    int32_t m_width = 0, m_height = 0;
};
