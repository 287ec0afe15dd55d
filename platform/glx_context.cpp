#include "platform/glx_context.h"

#include <GL/glx.h>

namespace plat {

const void* CurrentGLContext() {
    return glXGetCurrentContext();
}

}  // namespace plat
