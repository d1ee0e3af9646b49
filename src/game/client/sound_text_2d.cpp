// The text operations with which the sound system's debug list of heard
// sounds (DrawHearableSounds) draws, on the render device's 2-D layer. The
// sound library cannot reach the layer itself: this adapter offers it as the
// sound system's ISoundText2D and is installed when the program starts.
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"
#include "sound/sound_imports.h"

namespace {

class CSoundText2DOnGFX2D : public ISoundText2D {
public:
    void SetResolution(CRendDevice* device, float width, float height) override
    {
        if (CGFX2D* gfx = Layer(device))
            gfx->SetResolution(int(width), int(height));
    }
    void BeginTextRendering(CRendDevice* device) override
    {
        if (CGFX2D* gfx = Layer(device))
            gfx->BeginTextRendering(CGFX2D::kDefaultFont);
    }
    void Print(CRendDevice* device, uint32_t colour, float x, float y, float glyph_width, float glyph_height,
               const char* text) override
    {
        if (CGFX2D* gfx = Layer(device))
            gfx->Print(colour, x, y, glyph_width, glyph_height, "%s", text);
    }
    void PrintWithShadow(CRendDevice* device, uint32_t colour, uint32_t shadow, float x, float y, float glyph_width,
                         float glyph_height, const char* text) override
    {
        if (CGFX2D* gfx = Layer(device))
            gfx->PrintWithShadow(colour, shadow, x, y, glyph_width, glyph_height, "%s", text);
    }
    void EndTextRendering(CRendDevice* device) override
    {
        if (CGFX2D* gfx = Layer(device))
            gfx->EndTextRendering();
    }
    void Commit(CRendDevice* device) override
    {
        if (CGFX2D* gfx = Layer(device))
            gfx->Commit();
    }

private:
    static CGFX2D* Layer(CRendDevice* device) { return device ? device->GetGFX2D() : nullptr; }
};

CSoundText2DOnGFX2D g_sound_text;
[[maybe_unused]] const bool g_sound_text_installed = (SetSoundText2D(&g_sound_text), true);

}  // namespace
