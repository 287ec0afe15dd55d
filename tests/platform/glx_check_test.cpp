// Whether a display can show OpenGL: the test's X server has GLX, one started without it has none.
#include <gtest/gtest.h>

#include "common/private_x_server.h"
#include "common/scoped_env.h"
#include "platform/glx_context.h"

TEST(GLXCheck, DisplayWithAndWithoutTheExtension) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    EXPECT_TRUE(plat::DisplayHasGLX(nullptr));

    kptest::PrivateXServer plain;
    if (!plain.Start({"-extension", "GLX"})) GTEST_SKIP() << "needs Xvfb";
    {
        kptest::ScopedEnv display("DISPLAY", plain.display().c_str());
        EXPECT_FALSE(plat::DisplayHasGLX(nullptr));
    }
    kptest::ScopedEnv none("DISPLAY", ":65000");
    EXPECT_FALSE(plat::DisplayHasGLX(nullptr));  // no server there
}
