// CDXFont: the render device's debug font. The printable characters 32 to
// 126 are rasterised once into one A4R4G4B4 texture (white, with the
// glyph's coverage in the top four alpha bits) and drawn as textured
// quads through one dynamic vertex buffer, with the render states applied
// and restored through two recorded state blocks.
//
// Glyphs come from Liberation Sans (Bold for flag 1) through CGlyphFont, with
// GDI's metrics: the em height is MulDiv(points x scale, 96, 72) pixels, a
// character's cell is its advance wide and the font's cell height (ascent
// plus descent) high, and the glyph spacing is ceil(0.3 x the cell height).
//
// Life: Build (texture, kept over a device reset: managed) → Restore (the
// vertex buffer and the state blocks: default-pool objects, which the layer
// refuses to reset over) → Print ... → Invalidate (before a reset) → Restore
// ... → Release. Main thread only.
#pragma once

#include "platform/d3d9/d3d9_types.h"

#include <cstdint>

class CGlyphFont;
class IDirect3DDevice9;
class IDirect3DStateBlock9;
class IDirect3DTexture9;
class IDirect3DVertexBuffer9;

// Font flags.
enum EDXFontFlags : uint32_t { DXFONT_BOLD = 1, DXFONT_ITALIC = 2, DXFONT_ZENABLE = 4 };
// Text flags of Print and Print3D.
enum EDXTextFlags : uint32_t {
    DXTEXT_CENTERED_X = 1,
    DXTEXT_CENTERED_Y = 2,
    DXTEXT_TWOSIDED = 4,
    DXTEXT_FILTERED = 8,
};

class CDXFont {
public:
    // Characters with texture coordinates: 32 to 127.
    static constexpr int kFirstChar = 32;
    static constexpr int kCharCount = 96;
    // The vertex buffer: 300 vertices, drawn whenever 100 triangles are pending.
    static constexpr int kMaxVertices = 300;
    static constexpr int kMaxTriangles = 100;

    // `face` is kept for the record (at most 79 characters); the glyphs are Liberation Sans.
    // Italic (flag 2) has no face of its own here and draws upright.
    CDXFont(const char* face, int points, uint32_t flags);
    ~CDXFont();
    CDXFont(const CDXFont&) = delete;
    CDXFont& operator=(const CDXFont&) = delete;

    // Rasterises the alphabet into the glyph texture for the device → S_OK, or the failure
    // (E_FAIL without the system font).
    HRESULT Build(IDirect3DDevice9* device);
    // The vertex buffer and the two state blocks → S_OK, or the failure.
    HRESULT Restore();
    // Releases the vertex buffer and the state blocks → S_OK.
    HRESULT Invalidate();
    // Invalidate, then the glyph texture → S_OK.
    HRESULT Release();

    // Draws the text (newlines start new rows) at the pixel position in the ARGB colour with
    // EDXTextFlags (centring in the viewport, filtering) → S_OK, or the failure; E_FAIL before
    // Restore.
    HRESULT Print(float x, float y, uint32_t colour, const char* text, uint32_t flags);
    // Draws the text as geometry at the current transforms, one unit per ten pixels, centred on
    // the origin by the flags, both faces with DXTEXT_TWOSIDED → S_OK, or the failure.
    HRESULT Print3D(const char* text, uint32_t colour, uint32_t flags);
    // Width of the widest line and height of all rows in texels → S_OK; E_FAIL for a null text or
    // output.
    HRESULT MeasureText(const char* text, int* width, int* height) const;

    int GetTextureWidth() const { return m_texture_width; }
    int GetTextureHeight() const { return m_texture_height; }
    int GetSpacing() const { return m_spacing; }
    float GetTextScale() const { return m_scale; }
    // Texture coordinates (left, top, right, bottom) of a character 32..127.
    const float* GetTexCoords(int character) const { return m_tex_coords[character - kFirstChar]; }
    IDirect3DTexture9* GetTexture() const { return m_texture; }

private:
    // Lays the alphabet out on a texture of the size (drawing it into `coverage` when given) →
    // S_OK, or D3DERR_MOREDATA when it does not fit.
    HRESULT LayoutAlphabet(CGlyphFont& font, uint8_t* coverage);
    HRESULT RecordStateBlock(bool blending, IDirect3DStateBlock9** block);
    // Width and height in pixels of a character's quad at the current scale.
    float GlyphWidth(int character) const;
    float GlyphHeight(int character) const;
    // Unlocks the buffer and draws the pending triangles; then, with `vertices`, locks it again
    // (discarding) at its start.
    HRESULT Flush(uint8_t** vertices, int* triangles);
    // Both print forms: the text's glyph quads from the pen position (pixels, or object space at a
    // tenth of the pixel size with y upwards) under the text state block.
    HRESULT DrawGlyphs(const char* text, uint32_t colour, uint32_t flags, float x, float y, bool object_space);

    char m_face[80] = {};
    int m_points;
    uint32_t m_flags;
    IDirect3DDevice9* m_device = nullptr;
    IDirect3DTexture9* m_texture = nullptr;
    IDirect3DVertexBuffer9* m_vertices = nullptr;
    int m_texture_width = 0, m_texture_height = 0;
    float m_scale = 1.0f;
    float m_tex_coords[kCharCount][4] = {};
    int m_spacing = 0;
    IDirect3DStateBlock9* m_saved_state = nullptr;
    IDirect3DStateBlock9* m_text_state = nullptr;
};
