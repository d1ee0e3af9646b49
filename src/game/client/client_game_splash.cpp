// The client game's splash screen: a picture faded in, held and faded out on
// the real clock, ended at once by the Escape key.
#include "game/client/client_game.h"

#include "foundation/os/timer.h"
#include "foundation/os/ui.h"
#include "game/input/input_system.h"
#include "render/gfx2d/gfx2d.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kEscapeKey = 1;

// Draws the texture over the rectangle with every colour byte equal to the level.
void DrawSplashPicture(CRendDevice* device, TexHandle texture, const float rect[4], int level)
{
    // Without a 2-D interface nothing is drawn, but ShowSplash still runs its full time.
    CGFX2D* gfx = device->GetGFX2D();
    if (!gfx)
        return;
    device->SetTexture(0, device->GetCachedBitmap(texture));
    // The multiplication copies the level into all four bytes, alpha included: 128 (0x80) becomes
    // 0x80808080. The level must stay within 0 to 255, or it spills into the next byte.
    gfx->TexRect(rect[0], rect[1], 0.0f, 0.0f, 1.0f, 1.0f, rect[2], rect[3], uint32_t(level) * 0x01010101u);
    gfx->Flush();
}

}  // namespace

int CClientGame::ShowSplash(const char* name, float fade_in, float show, float fade_out, int width, int height)
{
    if (!m_device)
        return 0;
    CInputSystem* input = GetInputSystem();
    const int input_was_on = input ? input->IsActive() : 0;
    const TexHandle texture = m_device->LoadTexture((std::string("DATA\\TEXTURES\\") + name).c_str(), 0);
    CGFX2D* gfx = m_device->GetGFX2D();
    const float screen_width = gfx ? gfx->GetWidth() : CGFX2D::kVirtualWidth;
    const float screen_height = gfx ? gfx->GetHeight() : CGFX2D::kVirtualHeight;
    float rect[4] = {0.0f, 0.0f, screen_width, screen_height};
    // Either value other than -1 selects the centred rectangle, so give both. A 512 x 384 picture
    // on a 1024 x 768 screen starts at 256, 192.
    if (width != -1 || height != -1) {
        rect[2] = float(width);
        rect[3] = float(height);
        rect[0] = (screen_width - rect[2]) * 0.5f;
        rect[1] = (screen_height - rect[3]) * 0.5f;
    }
    CGUIWindow* window = m_device->GetWindow();
    // All times zero means one full-brightness picture with no loop and no Present of its own. It
    // returns before the input is switched on, so there is nothing to restore.
    if (fade_in == 0.0f && show == 0.0f && fade_out == 0.0f) {
        m_device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0, 0, 0, 255, 1.0f, 0);
        DrawSplashPicture(m_device, texture, rect, 255);
        m_device->ReleaseTexture(texture);
        PumpMessages(window);
        return 1;
    }
    if (input)
        input->SetActive(1);
    int result = 0;
    const float durations[3] = {fade_in, show, fade_out};
    // Testing result here is what ends the remaining phases, as the break on Escape leaves only
    // the inner loop.
    for (int phase = 0; phase < 3 && !result; ++phase) {
        const float duration = durations[phase];
        // Skips an unused phase and also keeps the fades below from dividing by zero.
        if (duration <= 0.0f)
            continue;
        const double start = GetTimeSec();
        for (;;) {
            // Subtracted as doubles and only then narrowed, so a large clock value does not cost
            // the fade its precision.
            const float elapsed = float(GetTimeSec() - start);
            if (elapsed >= duration)
                break;
            float level = 255.0f;
            if (phase == 0)
                level = std::min(elapsed / duration, 1.0f) * 255.0f;
            else if (phase == 2)
                level = (1.0f - elapsed / duration) * 255.0f;
            m_device->BeginScene();
            m_device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0, 0, 0, 255, 1.0f, 0);
            DrawSplashPicture(m_device, texture, rect, int(level));
            m_device->EndScene(0);
            m_device->Present(nullptr);
            // This loop blocks the caller, so it has to serve the window's messages itself.
            PumpMessages(window);
            if (input) {
                input->Update();
                // Queued events are dropped so that keys pressed during the splash do not reach
                // the game afterwards. Escape is read from the key state instead.
                input->FlushEvents();
                if (input->GetKey(kEscapeKey)) {
                    result = 1;
                    break;
                }
            }
        }
    }
    if (input)
        input->SetActive(input_was_on);
    // Pending 2-D drawing is flushed before the texture it may use is released.
    if (gfx)
        gfx->Flush();
    m_device->ReleaseTexture(texture);
    return result;
}
