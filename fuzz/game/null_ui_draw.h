// A UI draw layer for fuzz targets: draws nothing; texts are as wide as their
// glyph width, fonts load as none and textures as counting numbers.
#pragma once

#include "game/ui/ui_draw.h"

#include <cstdint>

// Stands in for a renderer behind the UI draw interface: drawing and state calls drop their
// arguments, so here pushes and pops need not balance and calls may come in any order. The one
// state the class adds is its texture counter, kept per object.
class CNullUIDraw : public IUIDraw {
public:
    void PushSamplerState(int, intptr_t) override {}
    void PopSamplerState(int) override {}
    void PushColorWrite(intptr_t) override {}
    void PopColorWrite() override {}
    void SetResolution(int, int) override {}
    void Commit() override {}
    void DrawQuad(uint32_t, float, float, float, float, float, float, float, float, uint32_t) override {}
    void DrawSolidRect(float, float, float, float, uint32_t) override {}
    void BeginTextRendering(const t_font*) override {}
    void EndTextRendering() override {}
    void PrintText(const t_font*, uint32_t, float, float, float, float, const char*) override {}
    void PrintTextW(const t_font*, uint32_t, float, float, float, float, const char16_t*) override {}
    void PrintShadow(uint32_t, uint32_t, float, float, float, float, const char*) override {}
    void PrintShadowW(uint32_t, uint32_t, float, float, float, float, const char16_t*) override {}
    // Neither font nor text is read, so the null from LoadFont can be passed here, and with width
    // 8 an empty text and a long one both measure 8.
    float TextWidth(const t_font*, float width, const char*) override { return width; }
    float TextWidthW(const t_font*, float width, const char16_t*) override { return width; }
    t_font* LoadFont(const char*, const char*) override { return nullptr; }
    void FreeFont(t_font*) override {}
    // Counting before returning makes the first number 1, so 0 is not handed out until the counter
    // wraps; loading one name twice gives two numbers, and ReleaseTexture gives none back.
    uint32_t LoadTexture(const char*, uint32_t) override { return ++m_textures; }
    void ReleaseTexture(uint32_t) override {}
    uint32_t m_textures = 0;
};
