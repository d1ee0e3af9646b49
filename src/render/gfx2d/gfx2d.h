// CGFX2D: the 2-D drawing layer. Everything flat on the screen - filled and
// textured rectangles, proportional text with an optional shadow, batched
// textured quads and camera-facing thick lines in 3-D - is drawn through it.
// Callers work in a virtual screen of 1024 x 768 units that the layer scales
// to the output size: they start with SetResolution(0, 0) (the back
// buffer's size) and end with Commit. Colours are 0xAARRGGBB.
//
// Text comes from preallocated vertex and index memory, one indexed draw per
// call (at most kMaxTextQuads characters); between BeginTextRendering and
// EndTextRendering the text states are set once for many calls. Quads are
// queued (at most kMaxQuads) and drawn sorted by texture by FlushQuads, with
// the device's current transforms. A vertex format is selected only when it
// changes. The render device creates the one layer in CreateServers; the
// layer loads its default font (the core's font_bitmap and font_charset) at
// construction. As the foundation's IGFX2DText it draws the performance
// report. Main thread only.
#pragma once

#include "foundation/foundation_imports.h"
#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "render/gfx2d/gfx2d_font.h"
#include "render/render_types.h"

#include <cstdint>
#include <memory>
#include <vector>

class CRendDevice;
class IDirect3DBaseTexture9;

class CGFX2D : public CBaseObject, public IGFX2DText {
public:
    static constexpr float kVirtualWidth = 1024.0f;
    static constexpr float kVirtualHeight = 768.0f;
    static constexpr int kMaxTextQuads = 767;
    static constexpr int kMaxQuads = 512;
    // Open PushTexOp entries.
    static constexpr int kMaxBlendPushes = 15;
    // The font argument that names the default font.
    static const t_font* const kDefaultFont;

    // One vertex of each engine vertex format the layer draws.
    struct t_rect_vertex {    // 17: screen position, reciprocal w, colour
        float x, y, z, rhw;
        uint32_t colour;
    };
    struct t_text_vertex {    // 1041: with one coordinate set
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    struct t_texrect_vertex { // 3089: with two coordinate sets
        float x, y, z, rhw;
        uint32_t colour;
        float u0, v0, u1, v1;
    };
    struct t_quad_vertex {    // 1033: world position, colour, one coordinate set
        float x, y, z;
        uint32_t colour;
        float u, v;
    };

    // Asks the device for the vertex formats, fills the text indices and loads the default font
    // (none without a core or when it cannot be loaded: text then draws nothing).
    explicit CGFX2D(CRendDevice* device);
    // Frees the default font.
    ~CGFX2D() override;
    CGFX2D(const CGFX2D&) = delete;
    CGFX2D& operator=(const CGFX2D&) = delete;

    // The device's loss and return: nothing to do → 1.
    virtual int OnDeviceLost() { return 1; }
    virtual int OnDeviceRestored() { return 1; }
    // Build the text vertices of 8-bit or 16-bit characters (output pixels) → the characters built
    // (at most kMaxTextQuads).
    virtual int SetupFontVBProportional2(const t_font* font, const char* text, int length, float x, float y,
                                         float glyph_width, float glyph_height, uint32_t colour);
    virtual int SetupFontVBProportional(const t_font* font, const char16_t* text, int length, float x, float y,
                                        float glyph_width, float glyph_height, uint32_t colour);

    // The output size (0, 0: the device's screen size) and the scales; the blend stack and the
    // remembered vertex format are reset.
    void SetResolution(int width, int height);
    float GetWidth() const { return m_virtual_width; }
    float GetHeight() const { return m_virtual_height; }
    float GetScaleX() const { return m_scale_x; }
    float GetScaleY() const { return m_scale_y; }

    // Rectangles in virtual units, depth writes off.
    void Rect(float x, float y, float width, float height, uint32_t colour);
    // Corner colours top left, top right, bottom right, bottom left.
    void RectRGB(float x, float y, float width, float height, uint32_t top_left, uint32_t top_right,
                 uint32_t bottom_right, uint32_t bottom_left);
    // With the bound texture: coordinate set 0 from (u0, v0) to (u1, v1); set 1 the same unless a
    // window (offset u, offset v, scale u, scale v) moves and scales it. With blend, alpha blending
    // with the vertex alpha; with keep_format, the caller's vertex format stays.
    void TexRect(float x, float y, float u0, float v0, float u1, float v1, float width, float height,
                 uint32_t colour, int blend = 0, int keep_format = 0, const float* window = nullptr, float z = 0.0f);
    // Saves the blend states, sets the mode's blending (0 additive, 1 source x destination colour,
    // 2 multiply, 3 double multiply, 4 alpha; others leave it) and binds the texture → 1; 0 with a
    // log line when kMaxBlendPushes are open.
    int PushTexOp(int mode, TexHandle texture);
    // Restores the saved blend states → 1; 0 with a log line when none is open.
    int PopTexOp();

    // The view matrix and its inverse for thick lines.
    void Begin3D(const Matrix44& view);
    void End3D() {}
    // Queues a quad from p0 to p1 facing the camera, widths w0 and w1, colours and coordinates
    // running from p0 to p1; a full queue is drawn first.
    void DrawThickLine(const Vec3& p0, const Vec3& p1, uint32_t colour0, uint32_t colour1, float width0,
                       float width1, IDirect3DBaseTexture9* texture);
    void FlushQuads();
    int GetQueuedQuads() const { return m_quad_count; }
    // The device's 2-D and 3-D lines, then the quads.
    void Flush() override;
    // Flush → 1.
    int Commit();

    // Text batch: the text states and the font's texture set once (font kDefaultFont: the default).
    void BeginTextRendering(const t_font* font);
    void EndTextRendering();
    int IsTextBatch() const { return m_text_batch; }
    void PushTextRenderingRS();
    void PopTextRenderingRS();

    // The width of a text at the size (size x the advances); 0 for a null or empty text or no font.
    float GetTextWidth2(const t_font* font, float size, const char* text);
    float GetTextWidth(const t_font* font, float size, const char16_t* text);
    float TextWidth(float size, const char* text) { return GetTextWidth2(kDefaultFont, size, text); }
    float TextWidthW(float size, const char16_t* text) { return GetTextWidth(kDefaultFont, size, text); }

    // Text at (x, y) with glyphs of the size given, virtual units. Print4 formats into 2047
    // characters; Print into 1023 and Print2 into 2047 wide characters, drawn with the default
    // font; the first kMaxTextQuads characters are drawn.
    void Print4(const t_font* font, uint32_t colour, float x, float y, float glyph_width, float glyph_height,
                const char* format, ...) __attribute__((format(printf, 8, 9)));
    void Print3(const t_font* font, uint32_t colour, float x, float y, float glyph_width, float glyph_height,
                const char16_t* text);
    void Print(uint32_t colour, float x, float y, float glyph_width, float glyph_height, const char* format, ...)
        __attribute__((format(printf, 7, 8)));
    void Print2(uint32_t colour, float x, float y, float glyph_width, float glyph_height, const char16_t* format, ...);
    // Formats once, draws in the shadow colour at (x + 0.1 glyph width, y + 0.1 glyph height), then
    // in the colour at (x, y).
    void PrintWithShadow(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width, float glyph_height,
                         const char* format, ...) __attribute__((format(printf, 8, 9)));
    void PrintWithShadow2(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width,
                          float glyph_height, const char16_t* format, ...);

    // A font from its texture (requested with TXF_NO_SIZE_LIMIT, TXF_NO_DXT1_DXT5, TXF_ALWAYS_LOAD)
    // and its charset (engine paths) → the font (free with FreeFont), or null.
    t_font* LoadFont(const char* texture, const char* charset);
    void FreeFont(t_font* font);
    const t_font* GetDefaultFont() const { return m_default_font; }

    // ---- IGFX2DText, for the performance report ----
    void BeginText() override {}
    // Begins a text batch with the default font (the report passes -2).
    void SetDrawMode(int mode) override;
    void DrawText(int x, int y, uint32_t argb, int width, int height, const char* format, ...) override
        __attribute__((format(printf, 7, 8)));
    void EndText() override { EndTextRendering(); }

private:
    struct t_quad {
        t_quad_vertex vertices[4];
        IDirect3DBaseTexture9* texture;
    };
    struct t_blend_entry {
        RSValue enable, source, dest;
    };

    // The font a caller named (kDefaultFont: the default font, which may be none).
    const t_font* ResolveFont(const t_font* font) const;
    // Selects the vertex format unless it is the current one.
    void SelectFormat(uint32_t fvf);
    // Draws the text of an 8-bit or 16-bit string in output pixels (x, y already scaled).
    template <typename TChar>
    void DrawString(const t_font* font, uint32_t colour, float x, float y, float glyph_width, float glyph_height,
                    const TChar* text, int length);
    // The text in the shadow colour a tenth of a glyph right and down, then in the colour.
    template <typename TChar>
    void DrawWithShadow(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width, float glyph_height,
                        const TChar* text);
    template <typename TChar>
    int BuildText(const t_font* font, const TChar* text, int length, float x, float y, float glyph_width,
                  float glyph_height, uint32_t colour);
    template <typename TChar>
    float MeasureText(const t_font* font, float size, const TChar* text);
    // The four screen corners of a rectangle in virtual units.
    void RectCorners(float x, float y, float width, float height, float corners[4][2]) const;
    void DrawRect(const uint32_t colours[4], float x, float y, float width, float height);

    CRendDevice* m_device;
    t_font* m_default_font = nullptr;
    Matrix44 m_view, m_inverse_view;
    float m_virtual_width = kVirtualWidth, m_virtual_height = kVirtualHeight;
    float m_output_width = 0.0f, m_output_height = 0.0f;
    float m_inverse_virtual_width = 1.0f / kVirtualWidth, m_inverse_virtual_height = 1.0f / kVirtualHeight;
    float m_scale_x = 0.0f, m_scale_y = 0.0f;
    t_blend_entry m_blend_stack[kMaxBlendPushes] = {};
    int m_blend_depth = 0;  // open pushes
    std::vector<t_quad> m_quads;
    int m_quad_count = 0;
    std::vector<t_quad*> m_sorted;
    // Direct3D FVF codes of the engine formats 1041, 3089, 17 and 1033.
    uint32_t m_text_format = 0, m_texrect_format = 0, m_rect_format = 0, m_quad_format = 0;
    std::vector<t_text_vertex> m_text_vertices;
    std::vector<uint16_t> m_text_indices;
    int m_text_batch = 0;
    uint32_t m_current_format = 0;  // 0: none remembered
};
