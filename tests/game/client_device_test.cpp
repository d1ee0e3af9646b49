// The client game on the Direct3D device (headless): a device that stays
// lost keeps the loop in its 333 ms wait, then is reset, with the status
// lines of the wait and the cursor lock put back.
#include "render/render_fixture.h"

#include "foundation/os/timer.h"
#include "foundation/os/ui.h"
#include "game/client/client_game.h"

#include <chrono>

namespace render_test {
namespace {

class ClientDeviceTest : public RenderDeviceTest {};

TEST_P(ClientDeviceTest, ALostDeviceIsWaitedForThenResetWithTheCursorLockBack)
{
    CClientGame game(m_core.get());
    ASSERT_EQ(game.AttachDevice(m_device.get()), 1);
    SetCursorLock(CURSOR_LOCK_MAIN_WINDOW_RECT);
    TakeLines();
    // Lost for the readiness test and two reset tests: two waits.
    D3D()->SimulateDeviceLoss(4);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(game.Iteration(), 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(2 * 333));
    const std::string lines = TakeLines();
    const size_t lost = lines.find("Device lost - waiting for reset\n");
    const size_t attempt = lines.find("Attempting to reset device\n");
    const size_t reset = lines.find("Device reseted\n");
    ASSERT_NE(lost, std::string::npos) << lines;
    ASSERT_NE(attempt, std::string::npos) << lines;
    ASSERT_NE(reset, std::string::npos) << lines;
    EXPECT_LT(lost, attempt);
    EXPECT_LT(attempt, reset);
    EXPECT_EQ(m_device->IsDeviceReady(), 1);
    EXPECT_EQ(game.IsDeviceLost(), 0);
    EXPECT_EQ(GetCursorLock(), CURSOR_LOCK_MAIN_WINDOW_RECT);
    SetCursorLock(CURSOR_UNLOCK);
    game.DetachDevice(m_device.get());
}

INSTANTIATE_TEST_SUITE_P(Backends, ClientDeviceTest, testing::Values(Backend::kHeadless), BackendName);

}  // namespace
}  // namespace render_test
