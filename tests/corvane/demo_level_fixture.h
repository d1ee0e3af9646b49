// The fixture of the test program that looks at the demo level's pixels: one
// engine on the demo level for the whole program (tests/support/demo/
// demo_engine.h), started before the first case and shut down after the
// last, the renderer's settings put back after every case, and a frame
// rendered from a camera and read back.
#pragma once

#include "foundation/math/vec3.h"
#include "rbackend/renderer/hlsl_renderer.h"
#include "support/demo/demo_engine.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane_test {

class DemoLevelTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The engine the program started (null before its environment ran).
    static CDemoEngine* Engine();
    // One frame from eye to target → its pixels.
    static std::vector<uint32_t> Frame(const Vec3& eye, const Vec3& target);
    // The mean brightness (r + g + b) of the 5 x 5 pixels around the screen place of the world
    // point for the game's camera; -1 off screen.
    static int Brightness(const std::vector<uint32_t>& pixels, const Vec3& point);

    CHLSL_Renderer* m_renderer = nullptr;
    CHLSL_Renderer::t_settings m_saved;
};

}  // namespace corvane_test
