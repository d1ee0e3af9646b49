/*
 * Stands in for a graphics device by keeping state in CPU memory and writing calls as text lines
 * to m_journal through Note. Setters store into members and maps that the matching getters read,
 * with a default for what was not set. Buffers are byte vectors keyed by their record's address.
 * Draw calls meet in RecordDraw, which updates the statistics and appends to m_draws; immediate
 * draws then add their vertex bytes to that last entry. Scenes, world matrices, pixel shaders and
 * saved stage states nest, so each pop, end or restore needs an earlier counterpart.
 */
#include "support/render/recording_rend_device.h"

#include "foundation/kernel/assert.h"
#include "foundation/math/matrix_utils.h"
#include "platform/d3d9/d3d9_vertex_input.h"
#include "render/caps/caps_record.h"
#include "render/device/rend_geometry.h"
#include "render/dx8/state_map.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSource = "recording_rend_device";
constexpr int kWorldStackSize = 64;
constexpr int kPixelShaderStackSize = 8;
constexpr int kSavedStageStates = 8;
constexpr uint32_t kPolygonFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Default stage operations of Direct3D: stage 0 modulates and selects the texture's alpha.
int DefaultStageOp(int stage, int alpha)
{
    // Stages above 0 start out disabled for both colour and alpha.
    if (stage != 0)
        return STAGEOP_DISABLE;
    return alpha ? STAGEOP_SELECTARG1 : STAGEOP_MODULATE;
}

} // namespace

CRecordingRendDevice::CRecordingRendDevice(CEngineCore* core) : CRendDevice(core), m_caps(DefaultCaps())
{
    // All four material colours start as opaque white, the emissive one included.
    for (auto& row : m_material)
        row[0] = row[1] = row[2] = row[3] = 1.0f;
    m_viewport = {0.0f, 0.0f, float(m_width), float(m_height), 0.0f, 1.0f};
}

CRecordingRendDevice::~CRecordingRendDevice()
{
    // Inside a destructor this resolves to this class's own Shutdown. It runs even if the owner
    // has already shut the device down, so the steps in there have to bear a second run.
    Shutdown();
}

t_caps CRecordingRendDevice::DefaultCaps()
{
    // Starts from zeroed Direct3D caps and lets FillCapsRecord derive the engine's record, so a
    // capability is changed here by its Direct3D field.
    D3DCAPS9 d3d = {};
    d3d.Caps2 = D3DCAPS2_FULLSCREENGAMMA;
    d3d.CursorCaps = D3DCURSORCAPS_COLOR;
    d3d.DevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_TEXTUREVIDEOMEMORY;
    d3d.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET;
    d3d.PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                            D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_SEPARATEALPHABLEND;
    d3d.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGTABLE |
                     D3DPRASTERCAPS_DEPTHBIAS | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS;
    d3d.ZCmpCaps = d3d.AlphaCmpCaps = 0xFF;
    d3d.SrcBlendCaps = d3d.DestBlendCaps = 0x1FFF;
    d3d.StencilCaps = 0xFF;
    d3d.TextureOpCaps = D3DTEXOPCAPS_ALL;
    d3d.TextureCaps = D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    d3d.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                            D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
    d3d.MaxTextureWidth = d3d.MaxTextureHeight = 4096;
    d3d.MaxAnisotropy = 16;
    d3d.MaxTextureBlendStages = d3d.MaxSimultaneousTextures = 8;
    d3d.MaxActiveLights = 8;
    d3d.MaxUserClipPlanes = 6;
    d3d.MaxPrimitiveCount = 0xFFFFF;
    d3d.MaxVertexIndex = 0xFFFFFF;
    d3d.MaxStreams = 16;
    d3d.MaxStreamStride = 255;
    d3d.VertexShaderVersion = D3DVS_VERSION(3, 0);
    d3d.PixelShaderVersion = D3DPS_VERSION(3, 0);
    d3d.MaxVertexShaderConst = 256;
    d3d.PixelShader1xMaxValue = 65504.0f;
    d3d.NumSimultaneousRTs = 4;
    t_caps caps;
    FillCapsRecord(d3d, &caps);
    // Direct3D's caps structure has no field for occlusion queries or DXT formats, so these are
    // set by hand, after the fill so that it cannot overwrite them.
    caps.occlusion_query = 1;
    for (int32_t& dxt : caps.dxt)
        dxt = 1;
    return caps;
}

std::vector<std::string> CRecordingRendDevice::Lines(const std::string& prefix) const
{
    std::vector<std::string> lines;
    for (const std::string& line : m_journal) {
        // rfind with position 0 tests only the start of the line. "SetTexture" therefore also
        // collects SetTextureAndCoords and SetTextureStageOperation lines; "SetTexture " with a
        // trailing space does not. An empty prefix matches every line.
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

void CRecordingRendDevice::Note(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // Cuts the text at 511 characters, so a longer line is kept shortened.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_journal.emplace_back(line);
}

int CRecordingRendDevice::CheckIndex(int index, int limit)
{
    // Hands the index back so that the check can sit inside a subscript. With a limit of 8 the
    // valid values are 0 to 7.
    if (index < 0 || index >= limit)
        AssertFailed(kSource, __LINE__);
    return index;
}

uint8_t* CRecordingRendDevice::GetBufferMemory(const void* record)
{
    // A record that was released or not made by this device has no entry and gives null.
    auto found = m_buffer_memory.find(record);
    return found == m_buffer_memory.end() ? nullptr : found->second.data();
}

// ---- set-up, window and presentation state ----

int CRecordingRendDevice::Init(int width, int height, int, uint32_t flags, CGUIWindow* window, CGUIWindow*)
{
    if (flags & DEVICE_INIT_UNSUPPORTED)
        AssertFailed(kSource, __LINE__);
    // Custom values set before Init are lost here.
    for (int32_t& value : m_custom_values)
        value = 0;
    m_width = width;
    m_height = height;
    m_init_flags = flags;
    m_window = window;
    m_viewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
    Note("Init %d %d 0x%X", width, height, flags);
    // Comes last, so the size, flags and window are already stored when the servers are made, and
    // its result is Init's result.
    return CreateServers();
}

int CRecordingRendDevice::SetFullscreen(int fullscreen, int width, int height, int format, int refresh)
{
    // Compares only on against off, so going from 1 to 2 toggles nothing. The size arguments take
    // effect only through the toggle; when the mode already matches they are ignored.
    if ((fullscreen != 0) != (m_fullscreen != 0))
        ToggleFullscreen(width, height, format, refresh);
    m_fullscreen = fullscreen;
    return 1;
}

int CRecordingRendDevice::ToggleFullscreen(int width, int height, int format, int refresh)
{
    // Stores the new size but leaves m_fullscreen to SetFullscreen, which sets it after this call.
    Note("ToggleFullscreen %d %d %d %d", width, height, format, refresh);
    m_width = width;
    m_height = height;
    return 1;
}

int CRecordingRendDevice::SetGamma(float gamma)
{
    // Clearing fullscreen_gamma in m_caps makes the call fail without a journal line.
    if (!m_caps.fullscreen_gamma)
        return 0;
    // The ramp needs its 256 entries before BuildGammaRamp writes through the raw pointer.
    m_gamma_ramp.assign(256, 0);
    BuildGammaRamp(gamma, m_gamma_ramp.data());
    Note("SetGamma %g", double(gamma));
    return 1;
}

void CRecordingRendDevice::Shutdown()
{
    DestroyServers();
    SetWindowEventHandler(nullptr, 0);
    // The window is only forgotten, not deleted: the device does not own it.
    m_window = nullptr;
}

int CRecordingRendDevice::ShowWindow(int show)
{
    Note("ShowWindow %d", show);
    return 1;
}

void CRecordingRendDevice::SetCustomValue(int index, int32_t value)
{
    m_custom_values[CheckIndex(index, 8)] = value;
}

int32_t CRecordingRendDevice::GetCustomValue(int index)
{
    return m_custom_values[CheckIndex(index, 8)];
}

int CRecordingRendDevice::SetWindowParent(CGUIWindow*)
{
    // Answers 1 only while the device has a window, that is after an Init with one and before
    // Shutdown.
    return m_window ? 1 : 0;
}

void CRecordingRendDevice::GetScreenSize(int* width, int* height)
{
    *width = m_width;
    *height = m_height;
}

int CRecordingRendDevice::QueryRenderTargetSize(int* width, int* height)
{
    GetScreenSize(width, height);
    return 1;
}

int CRecordingRendDevice::GetBufferBits(int kind)
{
    switch (kind) {
    case BUFFER_COLOR:
        return 32;
    case BUFFER_DEPTH:
        return 24;
    case BUFFER_STENCIL:
        return 8;
    default:
        return 0;
    }
}

int CRecordingRendDevice::FillCaps(t_caps* caps)
{
    *caps = m_caps;
    return 1;
}

// ---- vertex and index buffers: CPU memory ----

void* CRecordingRendDevice::LockMemory(const void* record, int first, int last, int size)
{
    // Shared by the vertex and index locks. The pointer leads straight into the stored bytes, so
    // what the caller writes is kept without any copy at unlock.
    auto found = m_buffer_memory.find(record);
    if (found == m_buffer_memory.end())
        return nullptr;
    std::vector<uint8_t>& memory = found->second;
    // A negative first asks for the whole buffer; the two "All" locks pass -1 for this.
    if (first < 0)
        return memory.data();
    // last is inclusive. With 12-byte elements and a buffer of 120 bytes, elements 2 to 9 end at
    // (9 + 1) * 12 = 120 and fit, giving a pointer to byte 24; a last of 10 would need 132 bytes
    // and gives null.
    if (last < first || size_t(last + 1) * size_t(size) > memory.size())
        return nullptr;
    return memory.data() + size_t(first) * size_t(size);
}

t_vb_record* CRecordingRendDevice::CreateVertexBuffer(int count, uint32_t engine_format, uint32_t flags)
{
    auto* record = new t_vb_record;
    record->vertex_count = count;
    record->fvf = GetD3DVertexFormat(engine_format);
    // Size and stride both follow from the converted Direct3D format, so the record and the memory
    // below agree on the bytes per vertex.
    record->vertex_size = record->stride = int32_t(D3DFvfVertexSize(record->fvf));
    record->usage = ((flags & BUFFER_DYNAMIC) ? D3DUSAGE_DYNAMIC : 0) | ((flags & BUFFER_WRITEONLY) ? D3DUSAGE_WRITEONLY : 0);
    // The managed flag wins when both pool flags are set; with neither, the default pool is
    // recorded.
    record->pool = (flags & BUFFER_MANAGED) ? D3DPOOL_MANAGED
                   : (flags & BUFFER_VB_SYSTEMMEM) ? D3DPOOL_SYSTEMMEM
                                                   : D3DPOOL_DEFAULT;
    // Memory starts zeroed. A negative count is taken as 0, since converting it to size_t would
    // ask for an enormous block.
    m_buffer_memory[record].assign(size_t(count > 0 ? count : 0) * size_t(record->vertex_size), 0);
    Note("CreateVertexBuffer %d 0x%X 0x%X", count, engine_format, flags);
    return record;
}

void CRecordingRendDevice::ReleaseVertexBuffer(t_vb_record* record)
{
    // The entry is keyed by the record's address, which a later allocation may reuse, so it has to
    // go together with the record. A null record passes through both steps without effect.
    m_buffer_memory.erase(record);
    delete record;
}

void* CRecordingRendDevice::LockVertexBuffer(t_vb_record* record, int first, int last, int, int, int)
{
    return LockMemory(record, first, last, record->vertex_size);
}

void* CRecordingRendDevice::LockVertexBufferAll(t_vb_record* record, int, int)
{
    return LockMemory(record, -1, -1, record->vertex_size);
}

int CRecordingRendDevice::UnlockVertexBuffer(t_vb_record* record)
{
    // Only tells whether the record still has memory; there is no lock count to close.
    return m_buffer_memory.count(record) ? 1 : 0;
}

t_ib_record* CRecordingRendDevice::CreateIndexBuffer(int count, uint32_t flags)
{
    auto* record = new t_ib_record;
    record->index_count = count;
    record->is_32bit = (flags & BUFFER_IB_32BIT) ? 1 : 0;
    record->usage = ((flags & BUFFER_DYNAMIC) ? D3DUSAGE_DYNAMIC : 0) | ((flags & BUFFER_WRITEONLY) ? D3DUSAGE_WRITEONLY : 0);
    // Six 16-bit indices take 12 bytes, six 32-bit ones 24. LockIndexBuffer picks its element size
    // from the same is_32bit field.
    m_buffer_memory[record].assign(size_t(count > 0 ? count : 0) * (record->is_32bit ? 4u : 2u), 0);
    Note("CreateIndexBuffer %d 0x%X", count, flags);
    return record;
}

int CRecordingRendDevice::ReleaseIndexBuffer(t_ib_record* record)
{
    m_buffer_memory.erase(record);
    delete record;
    return 1;
}

void* CRecordingRendDevice::LockIndexBuffer(t_ib_record* record, int first, int last, int, int, int)
{
    return LockMemory(record, first, last, record->is_32bit ? 4 : 2);
}

void* CRecordingRendDevice::LockIndexBufferAll(t_ib_record* record, int, int)
{
    return LockMemory(record, -1, -1, record->is_32bit ? 4 : 2);
}

int CRecordingRendDevice::UnlockIndexBuffer(t_ib_record* record)
{
    return m_buffer_memory.count(record) ? 1 : 0;
}

// ---- frame, presentation, debug text and lines ----

int CRecordingRendDevice::LockBuffer(int, int* pitch, void** bits)
{
    *pitch = -1;
    *bits = nullptr;
    // There is no frame buffer to hand out, so the outputs are set to -1 and null and the call
    // fails.
    return 0;
}

int CRecordingRendDevice::UnlockBuffer(int)
{
    return 0;
}

int CRecordingRendDevice::Clear(uint32_t flags, int red, int green, int blue, int alpha, float depth, int stencil)
{
    Note("Clear 0x%X %d %d %d %d %g %d", flags, red, green, blue, alpha, double(depth), stencil);
    return 1;
}

int CRecordingRendDevice::Present(int* lost)
{
    // Both ways of presenting leave the same "Present" line in the journal.
    return PresentBackBuffer(lost);
}

int CRecordingRendDevice::PresentBackBuffer(int* lost)
{
    // The statistics cover one frame: read them before presenting. The journal, the draw records
    // and the lines are not cleared here.
    ResetStats(&m_stats);
    // The caller may pass null when it does not care about a lost device.
    if (lost)
        *lost = 0;
    Note("Present");
    return 1;
}

int CRecordingRendDevice::DrawText(int x, int y, int red, int green, int blue, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Packs the colour as opaque ARGB: 255, 128, 0 becomes 0xFFFF8000. The channels are added
    // without clamping, so a value above 255 would carry into the next one. Note shortens the
    // whole line further, to 511 characters.
    Note("DrawText %d %d 0x%08X %s", x, y, 0xFF000000u + (uint32_t(red) << 16) + (uint32_t(green) << 8) + uint32_t(blue),
         text);
    return 1;
}

int CRecordingRendDevice::DrawText3D(int red, int green, int blue, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Note("DrawText3D 0x%08X %s", 0xFF000000u + (uint32_t(red) << 16) + (uint32_t(green) << 8) + uint32_t(blue), text);
    return 1;
}

int CRecordingRendDevice::FlushLines2D()
{
    // Only noted: m_lines is not emptied, so the collected lines can still be read afterwards.
    Note("FlushLines2D");
    return 1;
}

int CRecordingRendDevice::FlushLines3D()
{
    Note("FlushLines3D");
    return 1;
}

void CRecordingRendDevice::AddLine2D(float x1, float y1, float x2, float y2, uint32_t colour)
{
    // 2-D and 3-D lines share m_lines in call order; the last field, 0 here and 1 in AddLine3D,
    // tells them apart. Neither kind is written to the journal.
    m_lines.push_back({Vec3(x1, y1, 0.0f), Vec3(x2, y2, 0.0f), colour, 0});
}

void CRecordingRendDevice::AddLine3D(const Vec3& from, const Vec3& to, uint32_t colour)
{
    m_lines.push_back({from, to, colour, 1});
}

int CRecordingRendDevice::BeginScene()
{
    CRendDevice::BeginScene();
    ++m_scene_nesting;
    Note("BeginScene");
    return 1;
}

int CRecordingRendDevice::EndScene(int show_stats)
{
    // An EndScene without an open BeginScene is a caller's error and is reported before the
    // counter could go below zero.
    if (m_scene_nesting <= 0)
        AssertFailed(kSource, __LINE__);
    --m_scene_nesting;
    Note("EndScene %d", show_stats);
    return 1;
}

// ---- transforms ----

int CRecordingRendDevice::SetPerspective(float fov_x, float fov_y, float z_near, float z_far)
{
    // Counted and noted only. The projection that GetTransform answers changes through
    // SetTransform, not here.
    ++m_stats[STAT_TRANSFORM_SETS];
    Note("SetPerspective %g %g %g %g", double(fov_x), double(fov_y), double(z_near), double(z_far));
    return 1;
}

int CRecordingRendDevice::SetPerspectiveFov(float z_near, float z_far, float fov)
{
    ++m_stats[STAT_TRANSFORM_SETS];
    Note("SetPerspectiveFov %g %g %g", double(z_near), double(z_far), double(fov));
    return 1;
}

int CRecordingRendDevice::PushWorldMatrix(const t_matrix34& matrix, int multiply)
{
    // Leaves room for 63 matrices: the check fires on the push that would make 64.
    if (int(m_world_stack.size()) >= kWorldStackSize - 1)
        AssertFailed(kSource, __LINE__);
    const Matrix44 top = m_world_stack.empty() ? IdentityMatrix() : MatrixFromRows(m_world_stack.back());
    // The current top stands on the left, so under the column-vector layout the new matrix acts on
    // a point first and its parent second. Without multiply the new matrix replaces the top for
    // now, while the old one waits below for the pop.
    const Matrix44 pushed = multiply ? top.Multiply(MatrixFromRows(matrix)) : MatrixFromRows(matrix);
    m_world_stack.push_back(MatrixToRows(pushed));
    // Keeps the world transform in step with the stack, because GetWorldViewProjection and
    // RecordDraw read it from m_transforms.
    m_transforms[TRANSFORM_WORLD] = pushed;
    ++m_stats[STAT_TRANSFORM_SETS];
    Note("PushWorldMatrix %d", multiply);
    return 1;
}

int CRecordingRendDevice::PopWorldMatrix()
{
    if (m_world_stack.empty())
        AssertFailed(kSource, __LINE__);
    m_world_stack.pop_back();
    // Popping the last matrix leaves the identity, not a world matrix that SetTransform stored
    // before the first push.
    m_transforms[TRANSFORM_WORLD] = m_world_stack.empty() ? IdentityMatrix() : MatrixFromRows(m_world_stack.back());
    Note("PopWorldMatrix");
    return 1;
}

int CRecordingRendDevice::GetTransform(int kind, Matrix44* matrix)
{
    // Kind 3 is a gap inside the accepted range. Reading an invalid kind asserts here, whereas
    // SetTransform just answers 0.
    if (kind < TRANSFORM_PROJECTION || kind == 3 || kind > TRANSFORM_TEXTURE7)
        AssertFailed(kSource, __LINE__);
    // A transform that was not set reads as the identity.
    auto found = m_transforms.find(kind);
    *matrix = found == m_transforms.end() ? IdentityMatrix() : found->second;
    return 1;
}

int CRecordingRendDevice::SetTransform(int kind, const Matrix44& matrix)
{
    if (kind < TRANSFORM_PROJECTION || kind == 3 || kind > TRANSFORM_TEXTURE7)
        return 0;
    m_transforms[kind] = matrix;
    ++m_stats[STAT_TRANSFORM_SETS];
    Note("SetTransform %d", kind);
    return 1;
}

int CRecordingRendDevice::SetTransform3x4(int kind, const t_matrix34& matrix)
{
    return SetTransform(kind, MatrixFromRows(matrix));
}

int CRecordingRendDevice::GetWorldViewProjection(Matrix44* matrix)
{
    Matrix44 world, view, projection;
    GetTransform(TRANSFORM_WORLD, &world);
    GetTransform(TRANSFORM_VIEW, &view);
    GetTransform(TRANSFORM_PROJECTION, &projection);
    // World first: in the engine's column-vector layout, projection * view * world.
    *matrix = projection.Multiply(view).Multiply(world);
    return 1;
}

int CRecordingRendDevice::GetInverseView(Matrix44* matrix)
{
    Matrix44 view;
    GetTransform(TRANSFORM_VIEW, &view);
    // The affine inverse relies on the view having no projective part; rotation, scale and
    // translation are fine.
    Mat44InverseAffine(view, *matrix);
    return 1;
}

int CRecordingRendDevice::ProjectPoints(const void* points, int stride, void* out, int out_stride, int count,
                                        int* out_flag)
{
    *out_flag = 0;
    Note("ProjectPoints %d", count);
    Matrix44 transform;
    GetWorldViewProjection(&transform);
    // Fed from the stored viewport, so SetViewport moves the projected points too. The order is
    // position, size, then the depth range.
    const float rect[6] = {m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height, m_viewport.min_z,
                           m_viewport.max_z};
    Vec3ProjectArray(out, out_stride, points, stride, count, rect, transform);
    return 1;
}

// Ignores the screen position and the matrix: the ray starts at the origin and points along +z.
void CRecordingRendDevice::ScreenToRay(float, float, const Matrix44&, Vec3* origin, Vec3* direction)
{
    *origin = Vec3();
    *direction = Vec3(0.0f, 0.0f, 1.0f);
}

// ---- render states, samplers and textures ----

int CRecordingRendDevice::GetMaxTextureStages()
{
    return m_caps.max_simultaneous_textures;
}

int CRecordingRendDevice::SetRenderState(int id, RSValue value)
{
    // Counted before any check, so a refused value raises the statistic as well but leaves no
    // journal line.
    ++m_stats[STAT_STATE_SETS];
    const t_state_map* map = RenderStateMap(id);
    if (!map)
        AssertFailed(kSource, __LINE__);
    uint32_t d3d = 0;
    const EStateValue converted = StateValueToD3D(*map, value, &d3d);
    // Two kinds of failure are kept apart: misuse is a programming error and asserts, a refused
    // value logs an error and answers 0.
    if (converted == STATEVALUE_MISUSE)
        AssertFailed(kSource, __LINE__);
    if (converted == STATEVALUE_REFUSED) {
        Error("D3D_error: %s", D3DErrorText(0));
        return 0;
    }
    // A texture-valued state carries a pointer in value and lands in the slot of stage 0, where
    // GetTexture(0) finds it. Other states are stored in their Direct3D form.
    if (map->kind == STATEMAP_TEXTURE)
        m_textures[0] = reinterpret_cast<IDirect3DBaseTexture9*>(value);
    else
        m_render_states[id] = d3d;
    Note("SetRenderState %d %" PRIdPTR, id, value);
    return 1;
}

RSValue CRecordingRendDevice::GetRenderState(int id)
{
    const t_state_map* map = RenderStateMap(id);
    if (!map)
        AssertFailed(kSource, __LINE__);
    if (map->kind == STATEMAP_TEXTURE)
        return reinterpret_cast<RSValue>(GetTexture(0));
    auto found = m_render_states.find(id);
    // Converts the stored Direct3D value back, so the caller gets the engine's value again; an
    // unset state reads as 0.
    return found == m_render_states.end() ? 0 : StateValueFromD3D(*map, found->second);
}

int CRecordingRendDevice::SetSamplerState(int sampler, int kind, RSValue value)
{
    ++m_stats[STAT_STATE_SETS];
    const t_state_map* map = SamplerStateMap(kind);
    if (!map)
        AssertFailed(kSource, __LINE__);
    uint32_t d3d = 0;
    // Unlike SetRenderState, both kinds of failure just answer 0 here, without an error text.
    if (StateValueToD3D(*map, value, &d3d) != STATEVALUE_OK)
        return 0;
    // The combined address kind is split into U and V and has no entry of its own, so a later
    // change of one axis alone leaves the other as it was.
    if (kind == SAMPLER_ADDRESS) {
        m_sampler_states[{sampler, SAMPLER_ADDRESSU}] = d3d;
        m_sampler_states[{sampler, SAMPLER_ADDRESSV}] = d3d;
    } else {
        m_sampler_states[{sampler, kind}] = d3d;
    }
    Note("SetSamplerState %d %d %" PRIdPTR, sampler, kind, value);
    return 1;
}

RSValue CRecordingRendDevice::GetSamplerState(int sampler, int kind)
{
    const t_state_map* map = SamplerStateMap(kind);
    if (!map)
        AssertFailed(kSource, __LINE__);
    // The combined kind reads back as the U axis; after separate changes V may differ from it.
    auto found = m_sampler_states.find({sampler, kind == SAMPLER_ADDRESS ? int(SAMPLER_ADDRESSU) : kind});
    return found == m_sampler_states.end() ? 0 : StateValueFromD3D(*map, found->second);
}

int CRecordingRendDevice::SetTexture(int stage, IDirect3DBaseTexture9* texture)
{
    ++m_stats[STAT_TEXTURE_SETS];
    // Keeps the bare pointer without taking a reference, so the caller must keep the texture alive
    // as long as it may be read back.
    m_textures[stage] = texture;
    Note("SetTexture %d %s", stage, texture ? "texture" : "none");
    return 1;
}

IDirect3DBaseTexture9* CRecordingRendDevice::GetTexture(int stage)
{
    auto found = m_textures.find(stage);
    return found == m_textures.end() ? nullptr : found->second;
}

int CRecordingRendDevice::SetTextureAndCoords(int stage, IDirect3DBaseTexture9* texture, int index)
{
    ++m_stats[STAT_TEXTURE_SETS];
    m_textures[stage] = texture;
    // The coordinate index survives only in the journal line.
    Note("SetTextureAndCoords %d %s %d", stage, texture ? "texture" : "none", index);
    return 1;
}

// ---- texture stages: every operation is supported ----

int CRecordingRendDevice::SetTextureStageOperation(int stage, int op)
{
    Note("SetTextureStageOperation %d %d", stage, op);
    // Stage 0 has no previous stage to copy from. The check follows Note, so the refused attempt
    // still shows in the journal.
    if ((op == STAGEOP_COPYPREV || op == STAGEOP_INVCOPYPREV) && stage == 0)
        return 0;
    // An operation without a Direct3D counterpart is dropped, the earlier one stays, and the
    // answer is still 1.
    if (StageOpToD3D(op))
        m_color_ops[stage] = op;
    return 1;
}

int CRecordingRendDevice::IsStageOperationSupported(int op)
{
    return StageOpToD3D(op) ? 1 : 0;
}

int CRecordingRendDevice::SetStageColorOp(int stage, int op)
{
    Note("SetStageColorOp %d %d", stage, op);
    if ((op == STAGEOP_COPYPREV || op == STAGEOP_INVCOPYPREV) && stage == 0)
        return 0;
    // STAGEOP_MODULATEALPHA is left out too: the stored colour operation stays and the call
    // succeeds.
    if (StageOpToD3D(op) && op != STAGEOP_MODULATEALPHA)
        m_color_ops[stage] = op;
    return 1;
}

int CRecordingRendDevice::GetStageColorOp(int stage)
{
    auto found = m_color_ops.find(stage);
    // Passes through Direct3D's value and back, so two engine operations sharing one Direct3D
    // operation would read back as the same one.
    return found == m_color_ops.end() ? DefaultStageOp(stage, 0) : StageOpFromD3D(StageOpToD3D(found->second));
}

int CRecordingRendDevice::SetStageAlphaOp(int stage, int op)
{
    Note("SetStageAlphaOp %d %d", stage, op);
    // The three blend operations are replaced by the stage's default alpha operation: select the
    // first argument on stage 0, disable elsewhere. Of the rest, only supported ones that come
    // before STAGEOP_MODULATEALPHA in the enumeration are stored.
    if (op == STAGEOP_BLENDDIFFUSEALPHA || op == STAGEOP_BLENDTEXTUREALPHA || op == STAGEOP_BLENDCURRENTALPHA)
        m_alpha_ops[stage] = stage == 0 ? STAGEOP_SELECTARG1 : STAGEOP_DISABLE;
    else if (StageOpToD3D(op) && op < STAGEOP_MODULATEALPHA)
        m_alpha_ops[stage] = op;
    return 1;
}

int CRecordingRendDevice::GetStageAlphaOp(int stage)
{
    auto found = m_alpha_ops.find(stage);
    return found == m_alpha_ops.end() ? DefaultStageOp(stage, 1) : StageOpFromD3D(StageOpToD3D(found->second));
}

int CRecordingRendDevice::SaveTextureStageState(int stage)
{
    if (stage < 0 || stage >= kStageCount) {
        Error("%s: invalid stage", "CRecordingRendDevice::SaveTextureStageState():");
        return 0;
    }
    std::vector<std::pair<int, int>>& saved = m_saved_stages[stage];
    // Each stage holds up to eight saved states; the ninth save is refused and leaves the earlier
    // ones intact.
    if (int(saved.size()) >= kSavedStageStates) {
        Error("%s: MAX_SAVED_STATES exceed", "CRecordingRendDevice::SaveTextureStageState():");
        return 0;
    }
    // Saves through the getters, so a stage that was not set saves its defaults, and a restore
    // then stores those as explicit values.
    saved.emplace_back(GetStageColorOp(stage), GetStageAlphaOp(stage));
    return 1;
}

int CRecordingRendDevice::RestoreTextureStageState(int stage)
{
    if (stage < 0 || stage >= kStageCount) {
        Error("%s: invalid stage", "CRecordingRendDevice::RestoreTextureStageState():");
        return 0;
    }
    std::vector<std::pair<int, int>>& saved = m_saved_stages[stage];
    if (saved.empty()) {
        Error("%s: no saved stage", "CRecordingRendDevice::RestoreTextureStageState():");
        return 0;
    }
    // Takes the most recent save first, so nested save and restore pairs unwind in reverse order.
    m_color_ops[stage] = saved.back().first;
    m_alpha_ops[stage] = saved.back().second;
    saved.pop_back();
    // Adds seven to the statistic for one restore, although only two operations are kept here.
    m_stats[STAT_STATE_SETS] += 7;
    Note("RestoreTextureStageState %d", stage);
    return 1;
}

// ---- material, viewport, clip planes and lights ----

int CRecordingRendDevice::SetMaterial(const float diffuse[4], const float ambient[4], const float specular[4],
                                      const float emissive[4], float power)
{
    // This row order is also the one GetMaterial reads. Each pointer must lead to four floats;
    // none may be null.
    const float* colours[4] = {diffuse, ambient, specular, emissive};
    for (int i = 0; i < 4; ++i)
        std::memcpy(m_material[i], colours[i], sizeof m_material[i]);
    m_material_power = power;
    Note("SetMaterial %g", double(power));
    return 1;
}

int CRecordingRendDevice::GetMaterial(float diffuse[4], float ambient[4], float specular[4], float emissive[4],
                                      float* power)
{
    float* colours[4] = {diffuse, ambient, specular, emissive};
    for (int i = 0; i < 4; ++i)
        std::memcpy(colours[i], m_material[i], sizeof m_material[i]);
    *power = m_material_power;
    return 1;
}

int CRecordingRendDevice::SetViewport(const t_viewport& viewport)
{
    // Position and size are whole pixels, as Direct3D keeps them.
    m_viewport = {float(int(viewport.x)), float(int(viewport.y)), float(int(viewport.width)),
                  float(int(viewport.height)), viewport.min_z, viewport.max_z};
    // Shows the truncated values: an x of 10.7 is noted and read back as 10.
    Note("SetViewport %g %g %g %g", double(m_viewport.x), double(m_viewport.y), double(m_viewport.width),
         double(m_viewport.height));
    return 1;
}

int CRecordingRendDevice::GetViewport(t_viewport* viewport)
{
    *viewport = m_viewport;
    return 1;
}

int CRecordingRendDevice::SetClipPlaneMask(uint32_t mask)
{
    // The mask is kept apart from the plane equations, so enabling a plane does not require it to
    // be set.
    m_clip_mask = mask;
    Note("SetClipPlaneMask 0x%X", mask);
    return 1;
}

int CRecordingRendDevice::GetClipPlane(int index, float plane[4])
{
    // A plane that was not set reads as four zeros.
    auto found = m_clip_planes.find(CheckIndex(index, 32));
    for (int i = 0; i < 4; ++i)
        plane[i] = found == m_clip_planes.end() ? 0.0f : found->second[size_t(i)];
    return 1;
}

int CRecordingRendDevice::SetClipPlane(int index, const float plane[4])
{
    m_clip_planes[CheckIndex(index, 32)].assign(plane, plane + 4);
    Note("SetClipPlane %d %g %g %g %g", index, double(plane[0]), double(plane[1]), double(plane[2]), double(plane[3]));
    return 1;
}

int CRecordingRendDevice::GetClipPlaneCount()
{
    int count = 0;
    // Counts the unbroken run of enabled planes from plane 0: a mask of binary 1011 gives 2, and
    // 100 gives 0. The bound of 32 is tested first because shifting by 32 would be undefined.
    while (count < 32 && (m_clip_mask & (1u << count)))
        ++count;
    return count;
}

int CRecordingRendDevice::EnableLighting(int enable)
{
    return SetRenderState(RENDERSTATE_LIGHTING, enable);
}

int CRecordingRendDevice::GetLight(int index, t_light* light)
{
    auto found = m_lights.find(CheckIndex(index, 4096));
    // For a light that was not set the output stays untouched, so the caller must check the
    // answer.
    if (found == m_lights.end())
        return 0;
    *light = found->second;
    return 1;
}

int CRecordingRendDevice::SetLight(int index, const t_light& light)
{
    if (light.type < LIGHT_POINT || light.type > LIGHT_DIRECTIONAL)
        AssertFailed(kSource, __LINE__);
    m_lights[CheckIndex(index, 4096)] = light;
    ++m_stats[STAT_LIGHTS_SET];
    Note("SetLight %d %d", index, light.type);
    return 1;
}

int CRecordingRendDevice::EnableLight(int index, int enable)
{
    // Enabling is tracked apart from the light's data, so the order of SetLight and EnableLight
    // does not matter here.
    m_light_enabled[CheckIndex(index, 4096)] = enable ? 1 : 0;
    ++m_stats[STAT_LIGHT_ENABLES];
    Note("EnableLight %d %d", index, enable ? 1 : 0);
    return 1;
}

int CRecordingRendDevice::IsLightEnabled(int index)
{
    // No range check here: an index that was not enabled, even a negative one, just reads as off.
    auto found = m_light_enabled.find(index);
    return found == m_light_enabled.end() ? 0 : found->second;
}

// ---- draw calls and shaders ----

int CRecordingRendDevice::RecordDraw(const char* call, int kind, int primitives, int vertices, uint32_t fvf)
{
    // An unknown primitive kind is turned away before anything is counted, noted or recorded.
    if (kind < PRIMITIVE_TRIANGLELIST || kind > PRIMITIVE_LINESTRIP)
        return 0;
    ++m_stats[STAT_DRAW_CALLS];
    m_stats[STAT_VERTICES] += vertices;
    // Relies on the enumeration placing the triangle kinds before the line kinds, so lines add
    // draw calls and vertices but no triangles.
    if (kind <= PRIMITIVE_TRIANGLEFAN)
        m_stats[STAT_TRIANGLES] += primitives;
    t_draw draw;
    draw.call = call;
    draw.kind = kind;
    draw.primitives = primitives;
    draw.vertices = vertices;
    draw.fvf = fvf;
    // Copies the world matrix as it is now, so later pushes and pops do not alter the record.
    GetTransform(TRANSFORM_WORLD, &draw.world);
    m_draws.push_back(std::move(draw));
    Note("%s %d fvf 0x%X %d primitives %d vertices", call, kind, fvf, primitives, vertices);
    return 1;
}

int CRecordingRendDevice::DrawIndexedPrimitiveUP(int kind, uint32_t fvf, const void* vertices, int vertex_count,
                                                 const void* indices, int index_count, int indices_32bit)
{
    // RecordDraw must succeed first: KeepImmediate and the index copy below write to
    // m_draws.back(), which otherwise would be an earlier draw or not exist.
    if (!RecordDraw("DrawIndexedPrimitiveUP", kind, ImmediatePrimitiveCount(kind, vertex_count, index_count),
                    vertex_count, fvf))
        return 0;
    KeepImmediate(fvf, vertices, vertex_count);
    // Only 16-bit indices are kept; a draw with 32-bit ones is recorded with an empty index list.
    if (!indices_32bit && indices && index_count > 0) {
        const auto* first = static_cast<const uint16_t*>(indices);
        m_draws.back().indices.assign(first, first + index_count);
    }
    return 1;
}

int CRecordingRendDevice::DrawPrimitiveUP(int kind, uint32_t fvf, const void* vertices, int vertex_count)
{
    // Without indices the vertex count also takes the place of the index count.
    if (!RecordDraw("DrawPrimitiveUP", kind, ImmediatePrimitiveCount(kind, vertex_count, vertex_count), vertex_count,
                    fvf))
        return 0;
    KeepImmediate(fvf, vertices, vertex_count);
    return 1;
}

void CRecordingRendDevice::KeepImmediate(uint32_t fvf, const void* vertices, int vertex_count)
{
    t_draw& draw = m_draws.back();
    draw.texture0 = GetTexture(0);
    // Position and diffuse colour take 12 + 4 = 16 bytes, so three such vertices keep 48. A
    // negative count is treated as zero, and the copy lets the caller reuse its array at once.
    const size_t size = size_t(D3DFvfVertexSize(fvf)) * size_t(std::max(vertex_count, 0));
    if (vertices && size) {
        const auto* first = static_cast<const uint8_t*>(vertices);
        draw.vertex_bytes.assign(first, first + size);
    }
}

int CRecordingRendDevice::DrawIndexedBuffers(int kind, t_vb_record* vertices, t_ib_record* indices, int count)
{
    // Counted before the null check, so a draw refused for lack of indices still adds one set of
    // each buffer.
    ++m_stats[STAT_VERTEX_BUFFER_SETS];
    ++m_stats[STAT_INDEX_BUFFER_SETS];
    if (!indices)
        return 0;
    // Without a vertex buffer the draw is still recorded, with 0 vertices and format 0.
    return RecordDraw("DrawIndexedBuffers", kind, count, vertices ? vertices->vertex_count : 0,
                      vertices ? vertices->fvf : 0);
}

int CRecordingRendDevice::DrawPrimitive(int kind, int count, int, int vertex_count)
{
    // The record's fvf field holds the current vertex shader handle here, as set by
    // SetVertexShader; SetFVF does not change it.
    return RecordDraw("DrawPrimitive", kind, count, vertex_count, m_vertex_shader);
}

int CRecordingRendDevice::DrawIndexedPrimitive(int kind, int, int vertex_count, int, int count)
{
    return RecordDraw("DrawIndexedPrimitive", kind, count, vertex_count, m_vertex_shader);
}

int CRecordingRendDevice::SetVertexShaderHandle(VShaderHandle handle)
{
    return SetVertexShader(handle);
}

int CRecordingRendDevice::SetVertexShader(VShaderHandle handle)
{
    m_vertex_shader = handle;
    ++m_stats[STAT_VERTEX_SHADER_SETS];
    Note("SetVertexShader 0x%X", handle);
    return 1;
}

int CRecordingRendDevice::SetVertexShaderCounted(VShaderHandle handle)
{
    // A handle without the slot bit counts as a vertex format, and SetVertexShader then counts it
    // as a shader set too.
    if (!(handle & kVShaderSlotBit))
        ++m_stats[STAT_VERTEX_FORMAT_SETS];
    return SetVertexShader(handle);
}

VShaderHandle CRecordingRendDevice::CreateVertexShader(const char*)
{
    // The slot bit marks the handle as a created shader, which ReleaseVertexShader checks. Numbers
    // only go up, so a released handle is not given out again.
    return kVShaderSlotBit | m_next_vertex_shader++;
}

int CRecordingRendDevice::ReleaseVertexShader(VShaderHandle handle)
{
    return (handle & kVShaderSlotBit) ? 1 : 0;
}

int CRecordingRendDevice::SetFVF(uint32_t fvf)
{
    ++m_stats[STAT_VERTEX_FORMAT_SETS];
    Note("SetFVF 0x%X", fvf);
    return 1;
}

int CRecordingRendDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    m_pixel_shader = shader;
    ++m_stats[STAT_PIXEL_SHADER_SETS];
    Note("SetPixelShader %s", shader ? "shader" : "none");
    return 1;
}

int CRecordingRendDevice::PushPixelShader(IDirect3DPixelShader9* shader)
{
    if (int(m_pixel_shader_stack.size()) >= kPixelShaderStackSize) {
        Error("pixel-shader stack overflow");
        return 0;
    }
    // Saves the shader being replaced, not the new one, so the pop can put it back. SetPixelShader
    // counts and notes both the push and the pop.
    m_pixel_shader_stack.push_back(m_pixel_shader);
    return SetPixelShader(shader);
}

int CRecordingRendDevice::PopPixelShader()
{
    if (m_pixel_shader_stack.empty()) {
        Error("pixel-shader stack underflow");
        return 0;
    }
    IDirect3DPixelShader9* shader = m_pixel_shader_stack.back();
    m_pixel_shader_stack.pop_back();
    return SetPixelShader(shader);
}

int CRecordingRendDevice::SetPixelShaderConstants(int first, const float*, int count)
{
    // Only the range is noted; the constants' values are not kept.
    Note("SetPixelShaderConstants %d %d", first, count);
    return 1;
}

int CRecordingRendDevice::SetVertexShaderConstants(int first, const float*, int count)
{
    Note("SetVertexShaderConstants %d %d", first, count);
    return 1;
}

// ---- streams and vertex declarations ----

int CRecordingRendDevice::SetStreamSource(int stream, t_vb_record* record)
{
    ++m_stats[STAT_VERTEX_BUFFER_SETS];
    // The record itself is not remembered, so DrawPrimitive takes its vertex count from its
    // argument.
    Note("SetStreamSource %d %s", stream, record ? "buffer" : "none");
    return 1;
}

int CRecordingRendDevice::SetIndices(t_ib_record* record)
{
    ++m_stats[STAT_INDEX_BUFFER_SETS];
    Note("SetIndices %s", record ? "buffer" : "none");
    return 1;
}

uint32_t CRecordingRendDevice::CreateVertexDeclarationWithStreams(const t_vertex_element_stream*, int count)
{
    Note("CreateVertexDeclarationWithStreams %d", count);
    // The functions that make declarations draw from one counter, so their ids do not clash.
    return m_next_declaration++;
}

uint32_t CRecordingRendDevice::CreateVertexDeclaration(const t_vertex_element*, int count)
{
    Note("CreateVertexDeclaration %d", count);
    return m_next_declaration++;
}

uint32_t CRecordingRendDevice::GetVertexDecl(uint32_t engine_format)
{
    // The subscript inserts 0 for a new format, and 0 stands for "no declaration yet", so the
    // counter must not hand out 0. Asking again for the same format gives the same id.
    uint32_t& id = m_format_declarations[engine_format];
    if (!id)
        id = m_next_declaration++;
    return id;
}

int CRecordingRendDevice::SetVertexDeclaration(uint32_t id)
{
    // Declarations travel as vertex shader handles with their own bit set, so they replace the
    // current shader and appear in the next draw's record. Id 0 is refused.
    return id ? SetVertexShader(kVShaderDeclBit | id) : 0;
}

int CRecordingRendDevice::IsTextureFormatSupported(int engine_format)
{
    return engine_format >= PIXELFORMAT_A8R8G8B8 && engine_format <= PIXELFORMAT_UNKNOWN ? 1 : 0;
}

// ---- cursor ----

int CRecordingRendDevice::SetHardwareCursor(int count)
{
    Note("SetHardwareCursor %d", count);
    return 1;
}

int CRecordingRendDevice::SetCursorPosition(int x, int y)
{
    Note("SetCursorPosition %d %d", x, y);
    return 1;
}

void CRecordingRendDevice::HideCursor(int hide)
{
    Note("HideCursor %d", hide);
}

// ---- debug drawing: polygons are kept as their outline's lines ----

template <typename T>
int CRecordingRendDevice::AddOutline(const T* points, int stride, int count, uint32_t colour)
{
    // Takes at most 63 points; a larger polygon adds no lines at all.
    if (count + 1 > 64)
        return 0;
    for (int i = 0; i < count; ++i)
        AddLine3D(StridedPoint(points, stride, i), StridedPoint(points, stride, (i + 1) % count), colour);
    return 1;
}

int CRecordingRendDevice::DrawPolygonOutlineD(const double* points, int stride, int count, uint32_t colour)
{
    return AddOutline(points, stride, count, colour);
}

int CRecordingRendDevice::DrawPolygonOutline(const float* points, int stride, int count, uint32_t colour)
{
    return AddOutline(points, stride, count, colour);
}

int CRecordingRendDevice::DrawPolygonD(const double*, int, int count, uint32_t)
{
    // A fan of n points has n - 2 triangles, so 5 points count as 3. The points themselves are not
    // kept.
    return count + 1 > 64 ? 0 : RecordDraw("DrawPolygonD", PRIMITIVE_TRIANGLEFAN, count - 2, count, kPolygonFvf);
}

int CRecordingRendDevice::DrawPolygon(const float*, int, int count, uint32_t)
{
    return count + 1 > 64 ? 0 : RecordDraw("DrawPolygon", PRIMITIVE_TRIANGLEFAN, count - 2, count, kPolygonFvf);
}

int CRecordingRendDevice::DrawNormals(const float* vertices, int stride, int count, uint32_t colour)
{
    for (int i = 0; i < count; ++i) {
        const Vec3 position = StridedPoint(vertices, stride, i);
        // The normal's three floats must follow the position directly in each vertex, hence the
        // shift by 3 with the same stride. A normal of (0, 1, 0) at (1, 2, 3) gives a line up to
        // (1, 12, 3).
        const Vec3 normal = StridedPoint(vertices + 3, stride, i);
        AddLine3D(position, Vec3Add(position, Vec3Scale(normal, 10.0f)), colour);
    }
    return 1;
}

// ---- device state ----

int CRecordingRendDevice::GetOcclusionQueryResult(t_occlusion_query*, uint32_t* pixels, int)
{
    *pixels = 0;
    return 0;
}

int CRecordingRendDevice::GetShaderTier()
{
    return CapsShaderTier(m_caps, GetMaxTextureStages());
}

int CRecordingRendDevice::BeginDeviceReset()
{
    // The servers go first; if they refuse, the device's own loss handling does not run and the
    // reset is called off.
    if (!ServersDeviceLost())
        return 0;
    OnDeviceLost();
    return 1;
}

int CRecordingRendDevice::EndDeviceReset()
{
    // Reverses the order of BeginDeviceReset: the device is restored before its servers.
    OnDeviceRestored();
    return ServersDeviceRestored();
}

int CRecordingRendDevice::SetDefaultStates()
{
    // Clears only the statistics; states, textures and transforms in the maps keep their values.
    ResetStats(&m_stats);
    Note("SetDefaultStates");
    return 1;
}
