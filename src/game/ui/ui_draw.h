// IUIDraw: the render device and its 2-D layer as the UI draws with them -
// sampler and colour-write state, the virtual screen, solid and textured
// quads, text batches, texts drawn as they stand (never as formats), text
// widths, user fonts and GUI textures. CUIDeviceDraw answers it over the
// render device (CRendDevice, CGFX2D); tests put a recorder in its place.
#pragma once

#include "render/gfx2d/gfx2d_font.h"

#include <cstdint>

class CRendDevice;

class IUIDraw {
public:
    virtual ~IUIDraw() = default;
    // Sampler 0's state of the kind pushed with the value, and popped.
    virtual void PushSamplerState(int kind, intptr_t value) = 0;
    virtual void PopSamplerState(int kind) = 0;
    // The colour-write mask pushed (7: red, green and blue) and popped.
    virtual void PushColorWrite(intptr_t mask) = 0;
    virtual void PopColorWrite() = 0;
    // The 2-D layer's output size (0, 0: the device's) and its commit.
    virtual void SetResolution(int width, int height) = 0;
    virtual void Commit() = 0;
    // One quad: blend mode 4 with the texture (0: solid), coordinates (u0, v0)-(u1, v1), undone after.
    virtual void DrawQuad(uint32_t texture, float u0, float v0, float u1, float v1, float x, float y, float width,
                          float height, uint32_t colour) = 0;
    // One plain rectangle without texture in the blend state in force (texture operation 5).
    virtual void DrawSolidRect(float x, float y, float width, float height, uint32_t colour) = 0;
    // A text batch with the font (null: the built-in font).
    virtual void BeginTextRendering(const t_font* font) = 0;
    virtual void EndTextRendering() = 0;
    // Text as it stands with the font (null: the built-in font).
    virtual void PrintText(const t_font* font, uint32_t colour, float x, float y, float width, float height,
                           const char* text) = 0;
    virtual void PrintTextW(const t_font* font, uint32_t colour, float x, float y, float width, float height,
                            const char16_t* text) = 0;
    // Text with a shadow in the built-in font.
    virtual void PrintShadow(uint32_t colour, uint32_t shadow, float x, float y, float width, float height,
                             const char* text) = 0;
    virtual void PrintShadowW(uint32_t colour, uint32_t shadow, float x, float y, float width, float height,
                              const char16_t* text) = 0;
    // Text widths at the character width with the font (null: the built-in font).
    virtual float TextWidth(const t_font* font, float width, const char* text) = 0;
    virtual float TextWidthW(const t_font* font, float width, const char16_t* text) = 0;
    // A user font (null when it does not load), freed with FreeFont.
    virtual t_font* LoadFont(const char* texture, const char* charset) = 0;
    virtual void FreeFont(t_font* font) = 0;
    // A texture of the texture server (0 when it does not load) and its release.
    virtual uint32_t LoadTexture(const char* name, uint32_t flags) = 0;
    virtual void ReleaseTexture(uint32_t texture) = 0;
};

class CUIDeviceDraw final : public IUIDraw {
public:
    explicit CUIDeviceDraw(CRendDevice* device) : m_device(device) {}
    void PushSamplerState(int kind, intptr_t value) override;
    void PopSamplerState(int kind) override;
    void PushColorWrite(intptr_t mask) override;
    void PopColorWrite() override;
    void SetResolution(int width, int height) override;
    void Commit() override;
    void DrawQuad(uint32_t texture, float u0, float v0, float u1, float v1, float x, float y, float width,
                  float height, uint32_t colour) override;
    void DrawSolidRect(float x, float y, float width, float height, uint32_t colour) override;
    void BeginTextRendering(const t_font* font) override;
    void EndTextRendering() override;
    void PrintText(const t_font* font, uint32_t colour, float x, float y, float width, float height,
                   const char* text) override;
    void PrintTextW(const t_font* font, uint32_t colour, float x, float y, float width, float height,
                    const char16_t* text) override;
    void PrintShadow(uint32_t colour, uint32_t shadow, float x, float y, float width, float height,
                     const char* text) override;
    void PrintShadowW(uint32_t colour, uint32_t shadow, float x, float y, float width, float height,
                      const char16_t* text) override;
    float TextWidth(const t_font* font, float width, const char* text) override;
    float TextWidthW(const t_font* font, float width, const char16_t* text) override;
    t_font* LoadFont(const char* texture, const char* charset) override;
    void FreeFont(t_font* font) override;
    uint32_t LoadTexture(const char* name, uint32_t flags) override;
    void ReleaseTexture(uint32_t texture) override;

private:
    CRendDevice* m_device;
};
