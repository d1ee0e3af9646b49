/*
 * Draws text as textured quads cut from one texture that holds the whole alphabet. Build lays out
 * and rasterises the glyphs and records their texture coordinates; Restore then creates the vertex
 * buffer and two state blocks, and the print calls fail until both have succeeded. Printing turns
 * each character into two triangles, sends them in batches and puts the recorded device states
 * back afterwards. Invalidate drops what must not outlive a device reset while the managed texture
 * stays, so a Restore is enough after the reset.
 */
#include "render/framework/dx_font.h"

#include "platform/d3d9/d3d9.h"
#include "platform/font/glyph_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The tilde, the last printable ASCII character.
constexpr int kLastLaidOut = 126;
// Vertices already in screen coordinates, which skip transformation; the object form below goes
// through the device's matrices instead.
constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kObjectFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct t_screen_vertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// The struct is copied raw into the vertex buffer, so its size must match the stride implied by
// the vertex format, with no padding.
static_assert(sizeof(t_screen_vertex) == 28);

struct t_object_vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(t_object_vertex) == 24);

// The six corners of a character's two triangles, from its top-left (left, top) and bottom-right
// (right, bottom) corners in the order both print forms use.
template <class Vertex, class Make>
uint8_t* EmitQuad(uint8_t* out, const float* tex, Make make)
{
    // The first two arguments of make are 0 or 1 flags for the right and bottom edge; tex holds
    // left, top, right, bottom. Both triangles run clockwise on screen (bottom-left, top-left,
    // bottom-right, then top-right, bottom-right, top-left), so D3DCULL_CCW keeps them.
    const Vertex corners[6] = {make(0, 1, tex[0], tex[3]), make(0, 0, tex[0], tex[1]), make(1, 1, tex[2], tex[3]),
                               make(1, 0, tex[2], tex[1]), make(1, 1, tex[2], tex[3]), make(0, 0, tex[0], tex[1])};
    std::memcpy(out, corners, sizeof corners);
    return out + sizeof corners;
}

// Takes an unsigned char because a plain char above 127 may be negative. It guards the coordinate
// table against characters it has no entry for.
bool Printable(unsigned char c)
{
    return c >= CDXFont::kFirstChar && c < CDXFont::kFirstChar + CDXFont::kCharCount;
}

template <class T>
void ReleaseRef(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

CDXFont::CDXFont(const char* face, int points, uint32_t flags) : m_points(points), m_flags(flags)
{
    // A null name is stored as an empty string and a long one is cut to fit the field.
    std::snprintf(m_face, sizeof m_face, "%s", face ? face : "");
}

CDXFont::~CDXFont()
{
    Release();
}

// The width includes the spacing on both sides of the glyph, since the texture coordinates do.
// Dividing by the scale undoes the shrinking done in Build: a cell 20 texels wide at scale 0.5 is
// drawn 40 pixels wide.
float CDXFont::GlyphWidth(int character) const
{
    const float* tex = GetTexCoords(character);
    return (tex[2] - tex[0]) * float(m_texture_width) / m_scale;
}

float CDXFont::GlyphHeight(int character) const
{
    const float* tex = GetTexCoords(character);
    return (tex[3] - tex[1]) * float(m_texture_height) / m_scale;
}

// Serves as both measuring and drawing pass. With null coverage it only finds out whether the
// alphabet fits the current texture size, answering D3DERR_MOREDATA if not; with a buffer it also
// draws the glyphs and stores their coordinates. Both passes set m_spacing.
HRESULT CDXFont::LayoutAlphabet(CGlyphFont& font, uint8_t* coverage)
{
    const int height = font.GetCellHeight();
    // Room on each side for strokes that reach beyond the advance width. A cell height of 16 gives
    // 4.8, rounded up to 5.
    m_spacing = int(std::ceil(0.3 * height));
    const t_coverage_target target = {coverage, m_texture_width, m_texture_height, m_texture_width};
    int x = m_spacing, y = 0;
    for (int c = kFirstChar; c <= kLastLaidOut; ++c) {
        const int width = font.GetAdvance(char32_t(c));
        // Starts a new row when the glyph and its right-hand spacing would cross the edge; the
        // extra texel keeps the rows apart.
        if (x + width + m_spacing > m_texture_width) {
            x = m_spacing;
            y += height + 1;
        }
        if (y + height > m_texture_height)
            return D3DERR_MOREDATA;
        if (coverage) {
            const char text[2] = {char(c), 0};
            font.DrawText(target, x, y, text);
            float* tex = m_tex_coords[c - kFirstChar];
            // The stored cell is wider than the glyph by the spacing on each side. In a 128-texel
            // texture with spacing 5, a glyph 9 wide at x = 5 covers texels 0 to 19, and the next
            // one starts at 24, its cell beginning at 19.
            tex[0] = float(x - m_spacing) / float(m_texture_width);
            tex[1] = float(y) / float(m_texture_height);
            tex[2] = float(x + width + m_spacing) / float(m_texture_width);
            tex[3] = float(y + height) / float(m_texture_height);
        }
        x += width + 2 * m_spacing;
    }
    return S_OK;
}

HRESULT CDXFont::Build(IDirect3DDevice9* device)
{
    Release();
    m_device = device;
    m_scale = 1.0f;
    const EFontWeight weight = (m_flags & DXFONT_BOLD) ? EFontWeight::BOLD : EFontWeight::REGULAR;
    // Reads m_scale at each call, so calling it again after a change opens a smaller font. At
    // scale 1, 12 points become 12 * 96 / 72 = 16 pixels.
    auto open = [&] { return CGlyphFont::OpenSans(weight, MulDiv(int(float(m_points) * m_scale), 96, 72)); };
    std::unique_ptr<CGlyphFont> font = open();
    if (!font)
        return E_FAIL;
    m_texture_width = m_texture_height = 128;
    // Doubles a square texture from 128 until the measuring pass succeeds.
    while (LayoutAlphabet(*font, nullptr) == D3DERR_MOREDATA) {
        m_texture_width *= 2;
        m_texture_height *= 2;
    }
    D3DCAPS9 caps = {};
    HRESULT hr = device->GetDeviceCaps(&caps);
    if (FAILED(hr))
        return hr;
    const int maximum = int(caps.MaxTextureWidth);
    if (m_texture_width > maximum) {
        // Too large for the device: shrink the font until the alphabet fits the largest texture.
        m_scale = float(maximum) / float(m_texture_width);
        // If 512 texels were needed and the device allows 256, the scale starts at 0.5. Glyph
        // sizes are rounded, so the alphabet may still not fit, and each further try takes off
        // another tenth.
        m_texture_width = m_texture_height = maximum;
        for (font = open(); font && LayoutAlphabet(*font, nullptr) == D3DERR_MOREDATA; font = open())
            m_scale *= 0.9f;
        if (!font)
            return E_FAIL;
    }
    // The managed pool lets the texture survive a device reset, so Invalidate need not release it.
    hr = device->CreateTexture(UINT(m_texture_width), UINT(m_texture_height), 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                               &m_texture);
    if (FAILED(hr))
        return hr;
    std::vector<uint8_t> coverage(size_t(m_texture_width) * size_t(m_texture_height));
    // Repeats the layout that has just been measured with the same font and size, this time with a
    // buffer, so it fits.
    LayoutAlphabet(*font, coverage.data());
    D3DLOCKED_RECT locked;
    hr = m_texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr))
        return hr;
    for (int y = 0; y < m_texture_height; ++y) {
        // Rows are stepped by the pitch, which may exceed the width in bytes.
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < m_texture_width; ++x) {
            // Reduces 8-bit coverage to the 4 bits of the format: 255 becomes 15 and gives 0xFFFF,
            // 128 becomes 8 and gives 0x8FFF, and anything below 16 becomes fully transparent.
            // Colour is kept white so that modulating with the vertex colour yields exactly that
            // colour.
            const uint16_t alpha = coverage[size_t(y) * size_t(m_texture_width) + size_t(x)] >> 4;
            row[x] = alpha ? uint16_t(alpha << 12 | 0x0FFF) : 0;
        }
    }
    return m_texture->UnlockRect(0);
}

// Between BeginStateBlock and EndStateBlock the device records these settings instead of applying
// them. The texture must already exist, as the block refers to it.
HRESULT CDXFont::RecordStateBlock(bool blending, IDirect3DStateBlock9** block)
{
    IDirect3DDevice9* d = m_device;
    d->BeginStateBlock();
    d->SetTexture(0, m_texture);
    d->SetRenderState(D3DRS_ZENABLE, (m_flags & DXFONT_ZENABLE) ? 1 : 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, blending ? 1 : 0);
    if (blending) {
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    // Rejects the empty texels around a glyph: zero coverage gives alpha 0, while the faintest
    // stored step is 17 of 255 and passes with an opaque vertex colour. Without blending this test
    // alone cuts out the letters.
    d->SetRenderState(D3DRS_ALPHAREF, 0x08);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_STENCILENABLE, 0);
    d->SetRenderState(D3DRS_CLIPPING, 1);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    d->SetRenderState(D3DRS_VERTEXBLEND, 0);  // D3DVBF_DISABLE
    d->SetRenderState(D3DRS_FOGENABLE, 0);
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    return d->EndStateBlock(block);
}

HRESULT CDXFont::Restore()
{
    if (!m_device || !m_texture)
        return E_FAIL;
    // Makes a repeated Restore harmless by releasing the earlier buffer and blocks before their
    // pointers are overwritten.
    Invalidate();
    // Sized for the larger of the two vertex types, 28 bytes against 24, so the same buffer serves
    // screen and object text. Being in the default pool, it has to be released before a device
    // reset.
    HRESULT hr = m_device->CreateVertexBuffer(kMaxVertices * sizeof(t_screen_vertex),
                                              D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &m_vertices);
    if (FAILED(hr))
        return hr;
    // Blending into the back buffer's format, as the adapter answers it.
    IDirect3D9* d3d = nullptr;
    D3DDEVICE_CREATION_PARAMETERS creation = {};
    D3DDISPLAYMODE mode = {};
    IDirect3DSurface9* back_buffer = nullptr;
    D3DSURFACE_DESC desc = {};
    bool blending = false;
    // The first failing query ends the chain and leaves blending off, so text is still drawn, with
    // the alpha test only.
    if (SUCCEEDED(m_device->GetDirect3D(&d3d)) && SUCCEEDED(m_device->GetCreationParameters(&creation)) &&
        SUCCEEDED(m_device->GetDisplayMode(0, &mode)) &&
        SUCCEEDED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer)) &&
        SUCCEEDED(back_buffer->GetDesc(&desc)))
        blending = SUCCEEDED(d3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format,
                                                    D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_SURFACE,
                                                    desc.Format));
    // GetBackBuffer and GetDirect3D each add a reference, which must be given back or the device
    // could not be reset or freed cleanly.
    ReleaseRef(back_buffer);
    ReleaseRef(d3d);
    // Both blocks record the same set of states, so capturing the first before applying the second
    // saves each state the second one changes.
    hr = RecordStateBlock(blending, &m_saved_state);
    if (SUCCEEDED(hr))
        hr = RecordStateBlock(blending, &m_text_state);
    if (FAILED(hr))
        Invalidate();
    return hr;
}

HRESULT CDXFont::Invalidate()
{
    ReleaseRef(m_vertices);
    ReleaseRef(m_saved_state);
    ReleaseRef(m_text_state);
    return S_OK;
}

HRESULT CDXFont::Release()
{
    Invalidate();
    ReleaseRef(m_texture);
    return S_OK;
}

// Draws the batch collected so far, then locks the buffer for the next one. Null vertices mark the
// last batch and leave the buffer unlocked. A count of zero draws nothing but still unlocks.
HRESULT CDXFont::Flush(uint8_t** vertices, int* triangles)
{
    m_vertices->Unlock();
    const HRESULT hr = *triangles > 0 ? m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(*triangles)) : S_OK;
    *triangles = 0;
    if (!vertices || FAILED(hr))
        return hr;
    void* data = nullptr;
    // Discarding hands out fresh memory, so the draw just issued can go on reading the old
    // contents.
    const HRESULT lock = m_vertices->Lock(0, 0, &data, D3DLOCK_DISCARD);
    *vertices = static_cast<uint8_t*>(data);
    return lock;
}

HRESULT CDXFont::DrawGlyphs(const char* text, uint32_t colour, uint32_t flags, float x, float y, bool object_space)
{
    if (!m_vertices || !m_text_state || !text)
        return E_FAIL;
    // The capture must come before the text states are applied, or it would save those instead of
    // the caller's.
    m_saved_state->Capture();
    m_text_state->Apply();
    m_device->SetFVF(object_space ? kObjectFVF : kScreenFVF);
    m_device->SetStreamSource(0, m_vertices, 0, object_space ? sizeof(t_object_vertex) : sizeof(t_screen_vertex));
    // Filter and cull mode are overridden after the text block; both belong to the recorded set,
    // so the final Apply restores them too.
    if (flags & DXTEXT_FILTERED) {
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    if (object_space && (flags & DXTEXT_TWOSIDED))
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Object space is a tenth of the pixel size, with y upwards.
    const float unit = object_space ? 10.0f : 1.0f;
    // A row of 16 pixels moves y by +16 on screen and by -1.6 in object space.
    const float row_step = (object_space ? -1.0f : 1.0f) * GlyphHeight(' ') / unit;
    const float spacing = float(m_spacing) / unit;
    // The quad begins one spacing to the left of its glyph, so shifting the start puts the first
    // letter itself at x. Later rows return to this shifted position.
    x -= spacing;
    const float start_x = x;
    void* data = nullptr;
    HRESULT hr = m_vertices->Lock(0, 0, &data, D3DLOCK_DISCARD);
    auto* out = static_cast<uint8_t*>(data);
    int triangles = 0;
    for (const char* c = text; *c && SUCCEEDED(hr); ++c) {
        const auto character = static_cast<unsigned char>(*c);
        if (character == '\n') {
            x = start_x;
            y += row_step;
            continue;
        }
        if (!Printable(character))
            continue;
        const float w = GlyphWidth(character) / unit, h = GlyphHeight(character) / unit;
        if (character != ' ') {
            const float* tex = GetTexCoords(character);
            if (object_space)
                out = EmitQuad<t_object_vertex>(out, tex, [&](int right, int bottom, float u, float v) {
                    // Here y is the lower edge of the row and the top corners are raised by the
                    // height, whereas on screen y is the upper edge.
                    return t_object_vertex{x + float(right) * w, y + float(1 - bottom) * h, 0.0f, colour, u, v};
                });
            else
                out = EmitQuad<t_screen_vertex>(out, tex, [&](int right, int bottom, float u, float v) {
                    // Direct3D 9 places pixel centres on whole coordinates, so the half-pixel
                    // shift maps texels onto pixels one to one and keeps point-sampled text sharp.
                    return t_screen_vertex{x + float(right) * w - 0.5f, y + float(bottom) * h - 0.5f, 0.9f, 1.0f,
                                           colour, u, v};
                });
            triangles += 2;
            // The count grows by two, so this equality relies on kMaxTriangles being even. Flush
            // resets the count and moves out to the start of the new lock.
            if (triangles == kMaxTriangles)
                hr = Flush(&out, &triangles);
        }
        // Takes both spacings off the cell width so that neighbouring quads overlap and letters
        // stand at their natural distance: a cell of 19 with spacing 5 advances by 9. A space
        // advances too, though it has no quad.
        x += w - 2.0f * spacing;
    }
    // Sends the remainder and unlocks the buffer even if a full batch has just gone out. An
    // earlier failure takes precedence over this result.
    const HRESULT last = Flush(nullptr, &triangles);
    m_saved_state->Apply();
    return FAILED(hr) ? hr : last;
}

// Centring replaces the passed coordinate. Only the first line is measured, and further lines
// start at the same x; vertically one row height is used.
HRESULT CDXFont::Print(float x, float y, uint32_t colour, const char* text, uint32_t flags)
{
    if (text && m_device && (flags & (DXTEXT_CENTERED_X | DXTEXT_CENTERED_Y))) {
        D3DVIEWPORT9 viewport = {};
        m_device->GetViewport(&viewport);
        if (flags & DXTEXT_CENTERED_X) {
            float width = 0.0f;
            for (const char* c = text; *c && *c != '\n'; ++c)
                if (Printable(static_cast<unsigned char>(*c)))
                    width += GlyphWidth(static_cast<unsigned char>(*c)) - 2.0f * float(m_spacing);
            // A 100-pixel line in a viewport 640 wide starts at 270.
            x = (float(viewport.Width) - width) / 2.0f;
        }
        if (flags & DXTEXT_CENTERED_Y)
            y = (float(viewport.Height) - GlyphHeight(' ')) / 2.0f;
    }
    return DrawGlyphs(text, colour, flags, x, y, false);
}

// Measures in pixels, then converts to object units at a tenth of that: text 120 pixels wide is 12
// units, so centring starts it at -6. Without the centring flags it starts at the origin.
HRESULT CDXFont::Print3D(const char* text, uint32_t colour, uint32_t flags)
{
    int width = 0, height = 0;
    if (FAILED(MeasureText(text, &width, &height)))
        return E_FAIL;
    const float x = (flags & DXTEXT_CENTERED_X) ? -float(width) / 10.0f / 2.0f : 0.0f;
    const float y = (flags & DXTEXT_CENTERED_Y) ? -float(height) / 10.0f / 2.0f : 0.0f;
    return DrawGlyphs(text, colour, flags, x, y, true);
}

// Gives the widest line and the sum of the row heights, cut to whole numbers. Empty text has width
// 0 and the height of one row, and a trailing newline adds another row.
HRESULT CDXFont::MeasureText(const char* text, int* width, int* height) const
{
    if (!text || !width || !height)
        return E_FAIL;
    const float* space = GetTexCoords(' ');
    const float row_height = (space[3] - space[1]) * float(m_texture_height);
    float row_width = 0.0f, widest = 0.0f, total_height = row_height;
    for (const char* c = text; *c; ++c) {
        const auto character = static_cast<unsigned char>(*c);
        if (character == '\n') {
            row_width = 0.0f;
            total_height += row_height;
            continue;
        }
        if (!Printable(character))
            continue;
        const float* tex = GetTexCoords(character);
        row_width += (tex[2] - tex[0]) * float(m_texture_width) - 2.0f * float(m_spacing);
        widest = std::max(widest, row_width);
    }
    *width = int(widest);
    *height = int(total_height);
    return S_OK;
}
