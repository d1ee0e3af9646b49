// The 2-D layer's text: fonts, the text states, building the glyph quads of
// 8-bit and 16-bit texts, drawing and measuring them.
#include "render/gfx2d/gfx2d.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/format_args.h"
#include "render/rend_device.h"

#include <cstring>

namespace {

// Loads fonts, turns strings into textured glyph quads and measures them. The printing methods
// format into a stack buffer and end in DrawString, which resolves the font, scales to output
// pixels, has BuildText fill the shared vertex memory and draws it with the fixed indices. Outside
// a batch, DrawString binds the texture and pushes and pops the text states around its draw;
// between BeginTextRendering and EndTextRendering it relies on what the batch set. Since the
// vertex memory is reused, a built text must be drawn before the next one is built.
constexpr const char* kGfx2dTextGroup = "GFX2D";

// The character code of an 8-bit or 16-bit character.
uint32_t CodeOf(char c) { return uint8_t(c); }
// Each 16-bit unit is looked up by itself, so a surrogate pair takes two glyphs.
uint32_t CodeOf(char16_t c) { return c; }

// Neither overload accepts null; a caller that may hold a null text has to test it first, as
// Print3 does.
int LengthOf(const char* text) { return int(std::strlen(text)); }
int LengthOf(const char16_t* text) { return int(StrLenW(text)); }

} // namespace

// The result is null when the default font was not loaded or the caller passed null, so it must be
// tested before use.
const t_font* CGFX2D::ResolveFont(const t_font* font) const
{
    return font == kDefaultFont ? m_default_font : font;
}

// ---- fonts ----

t_font* CGFX2D::LoadFont(const char* texture, const char* charset)
{
    CEngineCore* core = m_device->GetCore();
    const TexHandle handle =
        texture ? m_device->LoadTexture(texture, TXF_NO_SIZE_LIMIT | TXF_NO_DXT1_DXT5 | TXF_ALWAYS_LOAD) : 0;
    // The texture comes first; without it the charset is not opened and there is nothing to
    // release.
    if (!handle)
        return nullptr;
    std::unique_ptr<CIStream> stream = core && charset ? core->CreateIStream(charset, 0, 0) : nullptr;
    auto font = std::make_unique<t_font>();
    // ReadFontCharset takes its tokens from the stream's current lexer, so the text lexer has to
    // be in place before it runs.
    if (stream)
        stream->PushLexer(&g_TextLexer);
    if (!stream || !ReadFontCharset(stream.get(), font.get())) {
        // From here on a failure must hand the texture back, because the font does not hold the
        // handle yet and its destruction would not release it.
        m_device->ReleaseTexture(handle);
        return nullptr;
    }
    font->texture = handle;
    // Ownership passes to the caller as a raw pointer; FreeFont is its counterpart and also gives
    // up the texture.
    return font.release();
}

// Takes null or a pointer from LoadFont. The kDefaultFont marker must not come here, since it
// points at no font.
void CGFX2D::FreeFont(t_font* font)
{
    if (!font)
        return;
    m_device->ReleaseTexture(font->texture);
    delete font;
}

// ---- text states and batches ----

void CGFX2D::PushTextRenderingRS()
{
    CV_PERF_MONITOR("CGFX2D_PushTextRenderingRS", kGfx2dTextGroup);
    m_device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
    m_device->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_SRCALPHA);
    m_device->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_INVSRCALPHA);
    // Glyph alpha is the texture's alpha times the vertex colour's, so a text colour with alpha
    // 0x80 draws at about half strength while the glyph's shape still comes from the texture.
    m_device->PushStageAlphaOp(0, STAGEOP_MODULATE);
    m_device->PushSamplerState(0, SAMPLER_ALPHAARG2, TEXARG_DIFFUSE);
    m_device->PushSamplerState(0, SAMPLER_ALPHAARG1, TEXARG_TEXTURE);
}

void CGFX2D::PopTextRenderingRS()
{
    CV_PERF_MONITOR("CGFX2D_PopTextRenderingRS", kGfx2dTextGroup);
    // Mirrors PushTextRenderingRS in reverse; a state added there needs its pop here.
    m_device->PopSamplerState(0, SAMPLER_ALPHAARG1);
    m_device->PopSamplerState(0, SAMPLER_ALPHAARG2);
    m_device->PopStageAlphaOp(0);
    m_device->PopRenderState(RENDERSTATE_DESTBLEND);
    m_device->PopRenderState(RENDERSTATE_SRCBLEND);
    m_device->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
}

void CGFX2D::BeginTextRendering(const t_font* font)
{
    CV_PERF_MONITOR("CGFX2D_BeginTextRendering", kGfx2dTextGroup);
    // Batches do not nest. A second call keeps the first font, and a single EndTextRendering
    // closes the batch.
    if (m_text_batch)
        return;
    font = ResolveFont(font);
    m_text_batch = 1;
    PushTextRenderingRS();
    SelectFormat(m_text_format);
    // Without a font the states are still pushed, so EndTextRendering finds its matching entries.
    if (font)
        m_device->SetTextureAndCoords(0, m_device->GetCachedBitmap(font->texture), 0);
}

void CGFX2D::EndTextRendering()
{
    CV_PERF_MONITOR("CGFX2D_EndTextRendering", kGfx2dTextGroup);
    // An end without a begin is ignored, which keeps the pops from outnumbering the pushes.
    if (!m_text_batch)
        return;
    m_text_batch = 0;
    PopTextRenderingRS();
}

// ---- building and drawing ----

template <typename TChar>
int CGFX2D::BuildText(const t_font* font, const TChar* text, int length, float x, float y, float glyph_width,
                      float glyph_height, uint32_t colour)
{
    // The vertex memory holds kMaxTextQuads characters, so a text of 1000 is cut to its first 767.
    const int count = std::min(length, kMaxTextQuads);
    float pen = x;
    for (int i = 0; i < count; ++i) {
        // 8-bit characters become codes 0-255 even where char is signed. Line breaks get no
        // special handling: their code is looked up like any other, and the text stays on one
        // line.
        const t_glyph& glyph = FontGlyph(*font, CodeOf(text[i]));
        // The advance is a fraction of the glyph width. With a width of 16, a start at 100 and
        // advances of 0.5 and 0.75, the quads cover 100-108 and 108-120.
        const float right = pen + glyph_width * glyph.advance, bottom = y + glyph_height;
        t_text_vertex* quad = &m_text_vertices[size_t(i) * 4];
        quad[0] = {pen, y, 0.0f, 1.0f, colour, glyph.u0, glyph.v0};
        quad[1] = {right, y, 0.0f, 1.0f, colour, glyph.u1, glyph.v0};
        quad[2] = {right, bottom, 0.0f, 1.0f, colour, glyph.u1, glyph.v1};
        quad[3] = {pen, bottom, 0.0f, 1.0f, colour, glyph.u0, glyph.v1};
        pen = right;
    }
    return count;
}

// Expects a resolved, non-null font and sizes already in output pixels, both of which DrawString
// provides. The returned count decides how many quads are drawn, so an override must fill that
// many.
int CGFX2D::SetupFontVBProportional2(const t_font* font, const char* text, int length, float x, float y,
                                     float glyph_width, float glyph_height, uint32_t colour)
{
    CV_PERF_MONITOR("CGFX2D_SetupFontVBProportional2", kGfx2dTextGroup);
    return BuildText(font, text, length, x, y, glyph_width, glyph_height, colour);
}

// The 16-bit counterpart writes to the same vertex memory, so it replaces a text built by the
// 8-bit method.
int CGFX2D::SetupFontVBProportional(const t_font* font, const char16_t* text, int length, float x, float y,
                                    float glyph_width, float glyph_height, uint32_t colour)
{
    CV_PERF_MONITOR("CGFX2D_SetupFontVBProportional", kGfx2dTextGroup);
    return BuildText(font, text, length, x, y, glyph_width, glyph_height, colour);
}

template <typename TChar>
void CGFX2D::DrawString(const t_font* font, uint32_t colour, float x, float y, float glyph_width,
                        float glyph_height, const TChar* text, int length)
{
    font = ResolveFont(font);
    // Stops before touching device state, so a missing font or an empty text leaves everything as
    // it was.
    if (!font || length <= 0)
        return;
    // Glyph sizes are scaled along with the position, so text keeps its proportion to rectangles
    // drawn in the same virtual units.
    x *= m_scale_x;
    y *= m_scale_y;
    glyph_width *= m_scale_x;
    glyph_height *= m_scale_y;
    int count;
    if constexpr (sizeof(TChar) == 1)
        count = SetupFontVBProportional2(font, text, length, x, y, glyph_width, glyph_height, colour);
    else
        count = SetupFontVBProportional(font, text, length, x, y, glyph_width, glyph_height, colour);
    // In a batch the states and the texture are set; a rectangle drawn in between may have
    // selected its own vertex format, which the text takes back.
    SelectFormat(m_text_format);
    // In a batch, the glyph rectangles come from the font passed here but the texture is the one
    // bound by BeginTextRendering. Calls inside a batch should therefore use its font and leave
    // the texture of stage 0 alone.
    if (!m_text_batch) {
        m_device->SetTextureAndCoords(0, m_device->GetCachedBitmap(font->texture), 0);
        PushTextRenderingRS();
    }
    // Ten characters send 40 vertices and 60 indices, which make 20 triangles.
    m_device->DrawIndexedPrimitiveUP(PRIMITIVE_TRIANGLELIST, m_text_format, m_text_vertices.data(), count * 4,
                                     m_text_indices.data(), count * 6, 0);
    if (!m_text_batch)
        PopTextRenderingRS();
}

void CGFX2D::Print4(const t_font* font, uint32_t colour, float x, float y, float glyph_width, float glyph_height,
                    const char* format, ...)
{
    CV_PERF_MONITOR("CGFX2D_Print4", kGfx2dTextGroup);
    char text[2048];
    CV_FORMAT_ARGS(text, format);
    DrawString(font, colour, x, y, glyph_width, glyph_height, text, LengthOf(text));
}

// The text is drawn as given, without formatting, so percent signs stay literal.
void CGFX2D::Print3(const t_font* font, uint32_t colour, float x, float y, float glyph_width, float glyph_height,
                    const char16_t* text)
{
    CV_PERF_MONITOR("CGFX2D_Print3", kGfx2dTextGroup);
    if (text)
        DrawString(font, colour, x, y, glyph_width, glyph_height, text, LengthOf(text));
}

void CGFX2D::Print(uint32_t colour, float x, float y, float glyph_width, float glyph_height, const char* format, ...)
{
    CV_PERF_MONITOR("CGFX2D_Print", kGfx2dTextGroup);
    char text[1024];
    CV_FORMAT_ARGS(text, format);
    DrawString(kDefaultFont, colour, x, y, glyph_width, glyph_height, text, LengthOf(text));
}

void CGFX2D::Print2(uint32_t colour, float x, float y, float glyph_width, float glyph_height,
                    const char16_t* format, ...)
{
    CV_PERF_MONITOR("CGFX2D_Print2", kGfx2dTextGroup);
    char16_t text[2048];
    CV_FORMAT_ARGS(text, format);
    DrawString(kDefaultFont, colour, x, y, glyph_width, glyph_height, text, LengthOf(text));
}

template <typename TChar>
void CGFX2D::DrawWithShadow(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width,
                            float glyph_height, const TChar* text)
{
    const int length = LengthOf(text);
    // The shadow goes first so that the text covers it. Glyphs of 20 x 30 at (100, 200) put the
    // shadow at (102, 203). Outside a batch both draws set up and undo the text states; a
    // surrounding batch avoids that.
    DrawString(kDefaultFont, shadow, x + 0.1f * glyph_width, y + 0.1f * glyph_height, glyph_width, glyph_height,
               text, length);
    DrawString(kDefaultFont, colour, x, y, glyph_width, glyph_height, text, length);
}

void CGFX2D::PrintWithShadow(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width,
                             float glyph_height, const char* format, ...)
{
    CV_PERF_MONITOR("CGFX2D_PrintWithShadow", kGfx2dTextGroup);
    // The buffer holds 1023 characters and the terminator, half the room of the 16-bit variant.
    // The text is formatted once and serves both draws.
    char text[1024];
    CV_FORMAT_ARGS(text, format);
    DrawWithShadow(colour, shadow, x, y, glyph_width, glyph_height, text);
}

void CGFX2D::PrintWithShadow2(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width,
                              float glyph_height, const char16_t* format, ...)
{
    CV_PERF_MONITOR("CGFX2D_PrintWithShadow2", kGfx2dTextGroup);
    char16_t text[2048];
    CV_FORMAT_ARGS(text, format);
    DrawWithShadow(colour, shadow, x, y, glyph_width, glyph_height, text);
}

// ---- measuring ----

template <typename TChar>
float CGFX2D::MeasureText(const t_font* font, float size, const TChar* text)
{
    font = ResolveFont(font);
    if (!font || !text)
        return 0.0f;
    float width = 0.0f;
    // The sum is in the unit of the size and is not scaled to the output, so passing the glyph
    // width gives the drawn width in virtual units. A size of 10 with advances of 0.5 and 0.6
    // gives 11. The whole text is counted, including characters past kMaxTextQuads that would not
    // be drawn.
    for (; *text; ++text)
        width += size * FontGlyph(*font, CodeOf(*text)).advance;
    return width;
}

float CGFX2D::GetTextWidth2(const t_font* font, float size, const char* text)
{
    CV_PERF_MONITOR("CGFX2D_GetTextWidth2", kGfx2dTextGroup);
    return MeasureText(font, size, text);
}

float CGFX2D::GetTextWidth(const t_font* font, float size, const char16_t* text)
{
    CV_PERF_MONITOR("CGFX2D_GetTextWidth", kGfx2dTextGroup);
    return MeasureText(font, size, text);
}
