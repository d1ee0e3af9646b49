// CCustomGame: the loading screen and the press-fire screen, on the virtual
// screen of the 2-D layer (1024 x 768): the UI's loading picture, the
// mission title, and a pulsing "loading" line or the press-fire line.
#include "gameplay/custom_game.h"

#include "foundation/strings/wide_text.h"
#include "game/console/gfx2d_printer.h"
#include "game/ui/ui_mgr.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr float kLoadingGlyphWidth = 18.0f;
constexpr float kLoadingGlyphHeight = 20.0f;
constexpr float kLoadingTitleY = 99.0f;
constexpr float kLoadingLineY = 685.0f;
constexpr uint32_t kLoadingTextColour = 0xFFBEBDB2u;

// The text centred on the virtual screen's width at the height.
void PrintCentred(IGFX2DConsole* gfx, uint32_t colour, float y, const std::string& text)
{
    // Half of the width the text leaves free goes to its left: on a width of 1024 a text 424 wide
    // starts at x 300. The glyph width measured here must be the one PrintText gets, or the line
    // is off centre.
    const float x = (gfx->GetWidth() - gfx->TextWidth(kLoadingGlyphWidth, text.c_str())) * 0.5f;
    gfx->PrintText(colour, x, y, kLoadingGlyphWidth, kLoadingGlyphHeight, text.c_str());
}

}  // namespace

// With own_frame the function opens, clears and presents a whole frame itself; without it, it only
// draws, into whatever frame the caller has open. Every path returns 1, also the one without a UI.
int CCustomGame::DrawLoadingScreen(int own_frame)
{
    if (!m_ui)
        return 1;
    CRendDevice* device = GetRenderDevice();
    // Declared outside the branch because gfx may point at this printer until Commit. With neither
    // an overlay nor a 2-D layer gfx stays null, and the picture and the text lines are left out.
    std::unique_ptr<CGFX2DPrinter> printer;
    IGFX2DConsole* gfx = GetOverlay2D();
    if (!gfx && device && device->GetGFX2D()) {
        printer = std::make_unique<CGFX2DPrinter>(device->GetGFX2D());
        gfx = printer.get();
    }
    if (own_frame && device) {
        device->BeginScene();
        device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 61, 85, 55, 255, 1.0f, 0);
        device->Begin2D();
    }
    if (gfx) {
        gfx->SetResolution(0, 0);
        if (const uint32_t picture = m_ui->GetLoadingScreenTexture(); picture && device) {
            device->SetTexture(0, device->GetCachedBitmap(picture));
            gfx->TexRect(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, CGFX2D::kVirtualWidth, CGFX2D::kVirtualHeight,
                         0xFFFFFFFFu);
        }
        const char16_t* first = m_ui->LookupString(m_ui->GetLoadingScreenText(0));
        const char16_t* second = m_ui->LookupString(m_ui->GetLoadingScreenText(1));
        if (first)
            PrintCentred(gfx, kLoadingTextColour, kLoadingTitleY,
                         second ? WideToUtf8(first) + " - " + WideToUtf8(second) : WideToUtf8(first));
        if (m_request == REQUEST_PRESS_FIRE) {
            PrintCentred(gfx, kLoadingTextColour, kLoadingLineY, WideToUtf8(m_ui->Localize("STR_PRESS_FIRE")));
        } else {
            // The alpha pulses between 149 and 254 over the line's colour.
            const float pulse = std::clamp(200.0f - 50.0f * std::cos(GetRealTime()), 150.0f, 255.0f);
            // The subtraction borrows one from the alpha byte and leaves BEBDB2, the title's
            // colour, below it: a pulse of 150 gives 0x95BEBDB2, alpha 149, and the cosine's peak
            // of 250 gives alpha 249.
            const uint32_t colour = uint32_t(int32_t(pulse)) * 0x01000000u - 0x41424Eu;
            PrintCentred(gfx, colour, kLoadingLineY, WideToUtf8(m_ui->Localize("STR_LOADING")));
        }
        gfx->Commit();
    }
    if (m_ui->GetStoryIndex() != -1)
        m_ui->Render(GetRealTime());
    if (own_frame && device) {
        device->End2D();
        device->EndScene(0);
        device->Present(nullptr);
    }
    return 1;
}
