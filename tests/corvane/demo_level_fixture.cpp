/*
 * Holds one engine in a file-level pointer, which a gtest environment fills before the first case
 * and empties after the last, and turns its frames into brightness values. Frame points the game's
 * camera, advances the shared clock and returns the pixels. Brightness projects a world point
 * through the camera as it stands when called, so its pixels must come from that same view.
 */
#include "demo_level_fixture.h"

#include "game/camera/camera.h"
#include "game/client/client_game.h"

#include <cmath>
#include <memory>

namespace corvane_test {
namespace {

constexpr float kStep = 1.0f / 60.0f;

// The engine of the program, with the game time its frames have reached.
std::unique_ptr<CDemoEngine> g_engine;
// Runs on from case to case, so a later case's frames never go back in time.
float g_time = 0.0f;

class CDemoEnvironment : public testing::Environment {
public:
    void SetUp() override { g_engine = std::make_unique<CDemoEngine>(CORVANE_DEMO_DIR); }
    void TearDown() override { g_engine.reset(); }
};

// gtest owns and deletes the environment; this static initializer registers it before the tests
// run.
[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new CDemoEnvironment);

}  // namespace

CDemoEngine* DemoLevelTest::Engine() { return g_engine.get(); }

void DemoLevelTest::SetUp()
{
    ASSERT_NE(Engine(), nullptr);
    ASSERT_NE(Engine()->Game(), nullptr) << "the engine did not start on the demo level";
    m_renderer = Engine()->Renderer();
    ASSERT_NE(m_renderer, nullptr);
    m_saved = m_renderer->Settings();
}

void DemoLevelTest::TearDown()
{
    // gtest calls TearDown even after a fatal failure in SetUp, where m_renderer can still be null
    // and m_saved holds nothing to restore.
    if (m_renderer)
        m_renderer->Settings() = m_saved;
}

std::vector<uint32_t> DemoLevelTest::Frame(const Vec3& eye, const Vec3& target)
{
    CClientGame* game = Engine()->Game();
    game->SetCamera(eye, target, 0.0f);
    g_time += kStep;
    game->Render(Engine()->StartTime() + g_time, kStep);
    Engine()->Finish();
    return Engine()->Pixels();
}

int DemoLevelTest::Brightness(const std::vector<uint32_t>& pixels, const Vec3& point)
{
    CCamera* camera = Engine()->Game()->GetCamera();
    Vec3 right, up, forward;
    camera->GetAxes(right, up, forward);
    const Vec3 eye = camera->GetPosition();
    const Vec3 d(point.x - eye.x, point.y - eye.y, point.z - eye.z);
    const float x = d.x * right.x + d.y * right.y + d.z * right.z;
    const float y = d.x * up.x + d.y * up.y + d.z * up.z;
    const float z = d.x * forward.x + d.y * forward.y + d.z * forward.z;
    // Half the field of view in radians: 90 degrees gives tan(45°) = 1.
    const float tx = std::tan(camera->GetFovX() * 3.14159265f / 360.0f);
    const float ty = std::tan(camera->GetFovY() * 3.14159265f / 360.0f);
    if (pixels.size() != size_t(CDemoEngine::kWidth) * CDemoEngine::kHeight || z <= 0.0f)
        return -1;
    // A point straight ahead (x = 0) lands at half the width, one at x = z * tx on the right edge.
    // The row's sign is flipped because rows count downward.
    const int column = int((0.5f + 0.5f * x / (z * tx)) * CDemoEngine::kWidth);
    const int row = int((0.5f - 0.5f * y / (z * ty)) * CDemoEngine::kHeight);
    // Two pixels of margin keep the 5 x 5 block inside the frame.
    if (column < 2 || row < 2 || column >= CDemoEngine::kWidth - 2 || row >= CDemoEngine::kHeight - 2)
        return -1;
    int sum = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const uint32_t p = pixels[size_t(row + dy) * CDemoEngine::kWidth + size_t(column + dx)];
            sum += int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
        }
    return sum / 25;
}

}  // namespace corvane_test
