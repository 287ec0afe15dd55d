// The view's OpenGL side: the canvas over the view's window, its GLX context, the checkerboard
// under transparent pictures, the per-tick drawing of the player's picture and the on-screen text.
#pragma once

#include <functional>
#include <string>

// What the set-up asks outside itself, replaceable by tests. Empty members use the real thing.
struct KivoGLSeams {
    std::function<unsigned()> glewInit;              // GLEW's initialisation result (0: fine)
    std::function<bool()> hasCreateContext;          // GLX_ARB_create_context is there
    std::function<void(const std::wstring&)> showMessage;  // a message box of the set-up
};
KivoGLSeams& KivoGLTestSeams();

// The set-up's message box texts.
inline constexpr const wchar_t* kGlewFailedText = L"GLEW could not be initialized!";
inline constexpr const wchar_t* kOldContextText =
    L"GL 3.2 Context not possible. Using old style context. (GL 2.1 and before)";

// The process-wide 64 x 64 RGBA checkerboard: squares of 32 pixels, white and 200 grey.
const unsigned char* KivoCheckerImage();

class IKivoEngine;
// Called on the UI thread after each swap of the view's OpenGL drawing, with the player drawn (or
// null); for measurements, empty otherwise.
using KivoGLSwapHook = void (*)(IKivoEngine* engine);
extern KivoGLSwapHook g_kivoGLSwapHook;
