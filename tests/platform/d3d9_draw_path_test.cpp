// What the draw path keeps from draw to draw: vertex arrays shared by the
// programs of one vertex input, index buffers bound to them, GL names that
// come back for new buffers, and the uniform values each program holds.
#include "d3d9_fixture.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr D3DCOLOR kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

class D3D9DrawPathTest : public D3D9Test {
protected:
    void SetUp() override
    {
        // Mesa hands out fresh GL names unless asked to reuse them, as other
        // implementations do; a released buffer's name then comes back at once.
        setenv("force_gl_names_reuse", "true", 0);
        D3D9Test::SetUp();
        if (m_device) {
            ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
        }
    }
    void TearDown() override
    {
        for (CD3DUnknown* object : m_objects)
            object->Release();
        D3D9Test::TearDown();
    }

    // Binds a shader pair whose vertex shader declares `declarations` and
    // passes `colour` (an expression of them) on; released with the fixture.
    void UseColourShader(const std::string& declarations, const std::string& colour)
    {
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        const std::string vertex = "#version 330 core\n"
                                   "in vec4 in_POSITION0;\n" +
                                   declarations +
                                   "out vec4 colour;\n"
                                   "void main() {\n"
                                   "  colour = " +
                                   colour +
                                   ";\n"
                                   "  gl_Position = d3d_clip_to_gl(vec4(in_POSITION0.xyz, 1.0));\n"
                                   "}\n";
        ASSERT_EQ(m_device->CreateVertexShader(vertex.c_str(), &vs), D3D_OK);
        ASSERT_EQ(m_device->CreatePixelShader("#version 330 core\n"
                                              "in vec4 colour;\n"
                                              "out vec4 o_color;\n"
                                              "void main() { o_color = colour; }\n",
                                              &ps),
                  D3D_OK);
        m_objects.push_back(vs);
        m_objects.push_back(ps);
        m_device->SetVertexShader(vs);
        m_device->SetPixelShader(ps);
    }

    // A vertex buffer of `bytes` from `data`; released with the fixture unless `keep` is false.
    IDirect3DVertexBuffer9* VertexBuffer(const void* data, UINT bytes, bool keep = true)
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(m_device->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
        void* locked = nullptr;
        buffer->Lock(0, 0, &locked, 0);
        std::memcpy(locked, data, bytes);
        buffer->Unlock();
        if (keep)
            m_objects.push_back(buffer);
        return buffer;
    }

    IDirect3DIndexBuffer9* IndexBuffer(std::initializer_list<WORD> indices)
    {
        IDirect3DIndexBuffer9* buffer = nullptr;
        EXPECT_EQ(m_device->CreateIndexBuffer(UINT(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer),
                  D3D_OK);
        void* locked = nullptr;
        buffer->Lock(0, 0, &locked, 0);
        std::memcpy(locked, indices.begin(), indices.size() * 2);
        buffer->Unlock();
        return buffer;
    }

    IDirect3DVertexDeclaration9* Declaration(std::initializer_list<D3DVERTEXELEMENT9> elements)
    {
        std::vector<D3DVERTEXELEMENT9> list(elements);
        list.push_back(D3DDECL_END());
        IDirect3DVertexDeclaration9* declaration = nullptr;
        EXPECT_EQ(m_device->CreateVertexDeclaration(list.data(), &declaration), D3D_OK);
        m_objects.push_back(declaration);
        return declaration;
    }

    std::vector<CD3DUnknown*> m_objects;
};

// Clip-space positions and a colour per vertex: three side-by-side columns of
// the target, the left, middle and right third.
struct t_vertex {
    float x, y, z;
    float colour[4];
};
void Column(int column, const float colour[4], t_vertex out[4])
{
    const float x0 = -1.0f + float(column) * 2.0f / 3.0f, x1 = x0 + 2.0f / 3.0f;
    const float corners[4][2] = {{x0, 1}, {x1, 1}, {x0, -1}, {x1, -1}};
    for (int i = 0; i < 4; ++i) {
        out[i] = {corners[i][0], corners[i][1], 0.5f, {}};
        std::memcpy(out[i].colour, colour, sizeof out[i].colour);
    }
}
constexpr int kColumnX[3] = {10, 32, 53};

TEST_P(D3D9DrawPathTest, ProgramsOnOneInputReadTheirInputsAtTheirPlacesAndDefaultsForTheRest)
{
    // A tangent has no fixed attribute place: its program gets vertex arrays of its own.
    const float green[4] = {0, 1, 0, 1};
    t_vertex columns[12];
    for (int c = 0; c < 3; ++c)
        Column(c, green, columns + 4 * c);
    m_device->SetStreamSource(0, VertexBuffer(columns, sizeof columns), 0, sizeof(t_vertex));
    m_device->SetVertexDeclaration(Declaration({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                                {0, 12, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TANGENT, 0}}));
    UseColourShader("in vec4 in_TANGENT0;\n", "in_TANGENT0");
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // The input lacks a diffuse colour: it reads as white, the coordinate set as (0, 0, 0, 1).
    UseColourShader("in vec4 in_COLOR0;\n", "in_COLOR0");
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    UseColourShader("in vec4 in_TEXCOORD0;\n", "in_TEXCOORD0 + vec4(0.0, 0.0, 1.0, 0.0)");
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 8, 2), D3D_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, kColumnX[0], 32, kGreen);
    EXPECT_PIXEL(pixels, kColumnX[1], 32, 0xFFFFFFFFu);
    EXPECT_PIXEL(pixels, kColumnX[2], 32, kBlue);

    // The same again in the other order, and the tangent program last.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 8, 2), D3D_OK);
    UseColourShader("in vec4 in_COLOR0;\n", "in_COLOR0");
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    UseColourShader("in vec4 in_TANGENT0;\n", "in_TANGENT0");
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, kColumnX[0], 32, kGreen);
    EXPECT_PIXEL(pixels, kColumnX[1], 32, 0xFFFFFFFFu);
    EXPECT_PIXEL(pixels, kColumnX[2], 32, kBlue);
}

TEST_P(D3D9DrawPathTest, NewBuffersOnTheNamesOfReleasedOnesAreDrawnFrom)
{
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    m_device->SetVertexDeclaration(Declaration({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                                {0, 12, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_COLOR, 0}}));
    UseColourShader("in vec4 in_COLOR0;\n", "in_COLOR0");
    // A red vertex buffer drawn and released; a green one in its place.
    t_vertex column[4];
    Column(0, red, column);
    IDirect3DVertexBuffer9* first = VertexBuffer(column, sizeof column, false);
    m_device->SetStreamSource(0, first, 0, sizeof(t_vertex));
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    first->Release();
    Column(1, green, column);
    IDirect3DVertexBuffer9* second = VertexBuffer(column, sizeof column);
    m_device->SetStreamSource(0, second, 0, sizeof(t_vertex));
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);

    // An index buffer drawn and released; one with other indices in its place, on the same vertices.
    IDirect3DIndexBuffer9* indices = IndexBuffer({0, 1, 2});  // the upper left half of the column
    m_device->SetIndices(indices);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 25, 5, kGreen);
    EXPECT_PIXEL(pixels, 39, 58, kBlack);
    indices->Release();
    indices = IndexBuffer({2, 1, 3});  // the lower right half
    m_device->SetIndices(indices);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);
    // Indices from user memory between draws from index buffers keep both apart.
    const WORD upper[3] = {0, 1, 2};
    Column(2, red, column);
    ASSERT_EQ(m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, upper, D3DFMT_INDEX16, column,
                                               sizeof(t_vertex)),
              D3D_OK);
    m_device->SetStreamSource(0, second, 0, sizeof(t_vertex));
    m_device->SetIndices(indices);
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);
    pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 25, 5, kBlack);
    EXPECT_PIXEL(pixels, 39, 58, kGreen);
    EXPECT_PIXEL(pixels, 46, 5, kRed);
    EXPECT_PIXEL(pixels, 60, 58, kBlack);
    indices->Release();
}

TEST_P(D3D9DrawPathTest, EachProgramGetsTheRegistersWrittenSinceItsLastDraw)
{
    // Two programs read register 0; one of them also register 1.
    t_vertex columns[12];
    const float unused[4] = {};
    for (int c = 0; c < 3; ++c)
        Column(c, unused, columns + 4 * c);
    m_device->SetStreamSource(0, VertexBuffer(columns, sizeof columns), 0, sizeof(t_vertex));
    m_device->SetVertexDeclaration(Declaration({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}}));
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    IDirect3DVertexShader9* shaders[2];
    IDirect3DPixelShader9* pixel_shaders[2];
    for (int which = 0; which < 2; ++which) {
        UseColourShader("uniform vec4 vs_c[2];\n", which == 0 ? "vs_c[0]" : "vs_c[0] + vs_c[1]");
        m_device->GetVertexShader(&shaders[which]);
        m_device->GetPixelShader(&pixel_shaders[which]);
        shaders[which]->Release();
        pixel_shaders[which]->Release();
    }
    auto draw = [&](int which, int column) {
        m_device->SetVertexShader(shaders[which]);
        m_device->SetPixelShader(pixel_shaders[which]);
        ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, UINT(4 * column), 2), D3D_OK);
    };
    const float zero[4] = {0, 0, 0, 1};
    m_device->SetVertexShaderConstantF(1, zero, 1);
    m_device->SetVertexShaderConstantF(0, red, 1);
    draw(0, 0);
    m_device->SetVertexShaderConstantF(0, green, 1);
    draw(1, 1);
    draw(0, 2);  // the first program's register 0 changed since its draw
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, kColumnX[0], 32, kRed);
    EXPECT_PIXEL(pixels, kColumnX[1], 32, kGreen);
    EXPECT_PIXEL(pixels, kColumnX[2], 32, kGreen);

    // A state block that writes the registers is a write like any other.
    ASSERT_EQ(m_device->BeginStateBlock(), D3D_OK);
    m_device->SetVertexShaderConstantF(1, blue, 1);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(m_device->EndStateBlock(&block), D3D_OK);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    draw(1, 0);
    ASSERT_EQ(block->Apply(), D3D_OK);
    draw(1, 1);
    m_device->SetVertexShaderConstantF(0, zero, 1);
    draw(1, 2);
    pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, kColumnX[0], 32, kGreen);
    EXPECT_PIXEL(pixels, kColumnX[1], 32, 0xFF00FFFFu);
    EXPECT_PIXEL(pixels, kColumnX[2], 32, kBlue);
    block->Release();
}

TEST_P(D3D9DrawPathTest, FixedFunctionProgramsOfManyKeysInTurnAreEachBuiltOnceAndDrawTheirOwnStages)
{
    // Six stage setups, more than the draw path keeps at hand, in orders that
    // find each program at every age and after it was pushed out.
    constexpr D3DCOLOR kDiffuse = 0xFF408000, kFactor = 0xFF204080;
    struct t_setup {
        DWORD op, arg1, arg2;
        D3DCOLOR expected;
    };
    const t_setup setups[] = {
        {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TFACTOR, kDiffuse},
        {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, kFactor},
        {D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0xFF60C080},
        {D3DTOP_SUBTRACT, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0xFF204000},
        {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0xFF082000},
        {D3DTOP_SELECTARG2, D3DTA_DIFFUSE, D3DTA_TFACTOR, kFactor},
    };
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    const t_d3d_program_cache_stats before = m_device->ProgramCacheStats();
    for (int which : {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 2, 4, 1, 3, 5, 0, 5}) {
        const t_setup& setup = setups[which];
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, setup.op);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, setup.arg1);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, setup.arg2);
        DrawQuad(0, 0, float(kWidth), float(kHeight), kDiffuse);
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        SCOPED_TRACE(which);
        EXPECT_PIXEL(pixels, 32, 32, setup.expected);
    }
    EXPECT_EQ(m_device->ProgramCacheStats().misses - before.misses, 6u);
}

// A draw works out the fixed-function key, the raster state and the u_ffp
// values again only for the kinds of state written since the draw before
// (the u_ffp values: since the program's own last draw). For each kind, a
// change through a Set call, through a device reset and through a recorded
// state block reaches the next draw, and a change recorded into a block does
// not; and each way reaches a program that another program drew in between.
TEST_P(D3D9DrawPathTest, EveryKindOfStateWriteReachesTheNextDraw)
{
    constexpr D3DCOLOR kClear = 0xFF0000FF;
    constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;
    struct t_lit_vertex {
        float x, y, z, nx, ny, nz;
        D3DCOLOR color;
    };
    // The whole target, clockwise as Direct3D's default culling keeps it, with the identity transforms.
    const t_lit_vertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, kGreen},
                                  {1, 1, 0.5f, 0, 0, -1, kGreen},
                                  {-1, -1, 0.5f, 0, 0, -1, kGreen},
                                  {1, -1, 0.5f, 0, 0, -1, kGreen}};
    IDirect3DDevice9* device = m_device;
    auto unlit = [device] { device->SetRenderState(D3DRS_LIGHTING, 0); };
    auto select = [device](DWORD argument) {
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, argument);
    };
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    const float keep_all[4] = {0, 0, 0, 1}, keep_none[4] = {0, 0, 0, -1};
    D3DMATRIX aside = {};
    for (int i = 0; i < 4; ++i)
        aside.m[i][i] = 1.0f;
    aside.m[3][0] = 10.0f;  // moves the quad off the target
    D3DMATERIAL9 red_ambient = {};
    red_ambient.Ambient = {1, 0, 0, 1};
    // Binding a texture writes no part: the key compares the texture kinds of its stages itself.
    IDirect3DTexture9* red_texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &red_texture), D3D_OK);
    m_objects.push_back(red_texture);
    D3DLOCKED_RECT texels;
    ASSERT_EQ(red_texture->LockRect(0, &texels, nullptr, 0), D3D_OK);
    for (int i = 0; i < 64; ++i)
        static_cast<uint32_t*>(texels.pBits)[i] = kRed;
    red_texture->UnlockRect(0);
    // What a case sets besides the state it changes (again after a reset),
    // the change, and the colour at the centre before and after it.
    struct t_case {
        const char* kind;
        std::function<void()> base, change;
        D3DCOLOR before, after;
    };
    const t_case cases[] = {
        {"fixed-function key", [] {}, [device] { device->SetRenderState(D3DRS_LIGHTING, 0); }, kBlack, kGreen},
        {"raster state", unlit, [device] { device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW); }, kGreen, kClear},
        {"blending",
         [device] {
             device->SetRenderState(D3DRS_LIGHTING, 0);
             device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
             device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
         },
         [device] { device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1); }, kGreen, kClear},
        {"matrices", unlit, [device, &aside] { device->SetTransform(D3DTS_WORLD, &aside); }, kGreen, kClear},
        {"values", [select] { select(D3DTA_TFACTOR); },
         [device] { device->SetRenderState(D3DRS_TEXTUREFACTOR, kRed); }, 0xFFFFFFFF, kRed},
        {"material", [device] { device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF); },
         [device, &red_ambient] { device->SetMaterial(&red_ambient); }, kBlack, kRed},
        {"clip planes",
         [device, &keep_all] {
             device->SetRenderState(D3DRS_LIGHTING, 0);
             device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
             device->SetClipPlane(0, keep_all);
         },
         [device, &keep_none] { device->SetClipPlane(0, keep_none); }, kGreen, kClear},
        {"lights", [device, &light] { device->SetLight(0, &light); },
         [device] { device->LightEnable(0, 1); }, kBlack, kGreen},
        {"stage values", [select] { select(D3DTA_CONSTANT); },
         [device] { device->SetTextureStageState(0, D3DTSS_CONSTANT, kRed); }, 0xFF000000, kRed},
        {"texture kind", [select] { select(D3DTA_TEXTURE); },
         [device, red_texture] { device->SetTexture(0, red_texture); }, 0xFFFFFFFF, kRed},
    };
    // Read back into a surface kept throughout: releasing one between
    // draws would make the draw path look at its vertex input again.
    IDirect3DSurface9* copy = nullptr;
    auto centre = [&] {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->SetFVF(kFvf), D3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(t_lit_vertex)), D3D_OK);
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
        back->Release();
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint32_t pixel = static_cast<const uint32_t*>(locked.pBits)[32 * UINT(locked.Pitch) / 4 + 32];
        copy->UnlockRect();
        return pixel;
    };
    ASSERT_EQ(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
    m_objects.push_back(copy);
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(device->Reset(&m_pp), D3D_OK);
        c.base();
        EXPECT_EQ(centre(), c.before);
        c.change();
        EXPECT_EQ(centre(), c.after) << "through its Set call";
        ASSERT_EQ(device->Reset(&m_pp), D3D_OK);
        EXPECT_EQ(centre(), kBlack) << "through a reset";  // lit without lights, as the default state draws
        c.base();
        EXPECT_EQ(centre(), c.before);
        ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
        c.change();
        IDirect3DStateBlock9* block = nullptr;
        ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
        EXPECT_EQ(centre(), c.before) << "while recorded";
        ASSERT_EQ(block->Apply(), D3D_OK);
        EXPECT_EQ(centre(), c.after) << "through a state block";
        block->Release();

        // The same ways while another program draws: a second stage that
        // passes the colour on changes nothing here but makes another
        // program, and switching to it writes only the fixed-function key.
        // The first program draws again after.
        const struct {
            const char* way;
            std::function<void()> before_change, change;
            D3DCOLOR expected;
        } ways[] = {
            {"a Set call", c.base, c.change, c.after},
            {"a state block", c.base,
             [&c, device] {
                 IDirect3DStateBlock9* recorded = nullptr;
                 ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
                 c.change();
                 ASSERT_EQ(device->EndStateBlock(&recorded), D3D_OK);
                 ASSERT_EQ(recorded->Apply(), D3D_OK);
                 recorded->Release();
             },
             c.after},
            {"a reset", [&c] { c.base(), c.change(); },
             [&c, device, this] {
                 ASSERT_EQ(device->Reset(&m_pp), D3D_OK);
                 c.base();
             },
             c.before},
        };
        for (const auto& way : ways) {
            SCOPED_TRACE(way.way);
            ASSERT_EQ(device->Reset(&m_pp), D3D_OK);
            way.before_change();
            const D3DCOLOR first = centre();
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            EXPECT_EQ(centre(), first) << "the other program";
            way.change();
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            EXPECT_EQ(centre(), way.expected) << "the other program, changed";
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            EXPECT_EQ(centre(), way.expected) << "the first program again";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Headless, D3D9DrawPathTest, testing::Values(D3D9Backend::kHeadless), D3D9BackendName);

}  // namespace
