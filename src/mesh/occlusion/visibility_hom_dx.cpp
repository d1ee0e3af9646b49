// CVisibilityHOM_DX's life: the factory, Init with its render target, read-back
// copy, ramp texture and pyramid, the read-back measurement, and Done.
#include "mesh/occlusion/visibility_hom_dx.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/memory/malloc_wrap.h"
#include "foundation/os/timer.h"
#include "foundation/rtti/link_lists.h"
#include "game/camera/camera.h"
#include "mesh/occlusion/hom_counters.h"
#include "mesh/occlusion/hom_pyramid.h"
#include "platform/d3d9/d3d9.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/targets/dx_surfaces.h"
#include "render/targets/render_target_texture.h"

#include <cstring>

namespace {

constexpr const char* kName = "CVisibilityHOM_DX";
constexpr const char* kVisibilityHomDxSource = "kernel/core3d/visibility/hom_vsd";
constexpr double kMeasureSeconds = 0.333;
// Tried in this order by CreateRenderTarget, the first that the device accepts being kept.
constexpr int kDepthFormats[3] = {PIXELFORMAT_DEPTH32, PIXELFORMAT_DEPTH24STENCIL8, PIXELFORMAT_DEPTH16};

int RegisterHOM(CEngineCore* core)
{
    return RegisterCoreFactory(core, "vsd_HOM_DX", [core] { return new CVisibilityHOM_DX(core); });
}

// Its initialiser passes RegisterHOM to the core's link list during static initialisation; the
// value itself is not used.
[[maybe_unused]] const int g_visibility_hom_dx_registered = AddCoreLink(RegisterHOM);

// Row r holds the column number in byte r / 2 of every texel (byte 0 blue .. 3 alpha).
void FillRampTexture(uint8_t* bits, int width, int height, int pitch)
{
    if (width != CVisibilityHOM_DX::kRampWidth || height != CVisibilityHOM_DX::kRampHeight || pitch != 4 * width)
        AssertFailed(kVisibilityHomDxSource, __LINE__);
    for (int row = 0; row < height; ++row) {
        // Row 5, column 7 writes 7 into byte 2 of texel 7. As row / 2 must stay below 4, at most 8
        // rows fit.
        uint8_t* texel = bits + size_t(row) * size_t(pitch);
        for (int column = 0; column < width; ++column)
            texel[4 * column + row / 2] = uint8_t(column);
    }
}

} // namespace

// The device may be null here; Init checks for it before loading anything.
CVisibilityHOM_DX::CVisibilityHOM_DX(CEngineCore* core) : m_core(core), m_device(GetCoreRendDevice(core))
{
    m_view_matrix.SetIdentity();
    m_proj_matrix.SetIdentity();
    m_view_proj_matrix.SetIdentity();
}

CVisibilityHOM_DX::~CVisibilityHOM_DX()
{
    Done();
}

// The size is checked before Done, so a refused size leaves an earlier target working, while a
// later failure leaves the object emptied. 256 & 255 is 0 and passes; 384 & 383 is 256 and is
// refused.
bool CVisibilityHOM_DX::Init(int width, int height)
{
    if (width < kMinWidth) {
        Error("%s: Init: width %d below %d", kName, width, kMinWidth);
        return false;
    }
    // The pyramid is sized from the width: only square power-of-two targets fit it.
    if (height != width || (width & (width - 1)) != 0) {
        Error("%s: Init: %dx%d is not a square of a power of two", kName, width, height);
        return false;
    }
    Done();
    if (!m_device) {
        Error("%s: Init: no render device", kName);
        return false;
    }
    // Done releases the shader; the effect is obtained through it and is merely forgotten there.
    m_shader = m_device->LoadShader(kShaderPath);
    m_effect = m_shader ? m_device->GetShaderEffect(m_shader) : nullptr;
    if (!m_effect) {
        Error("%s: Init: \"%s\" holds no effect", kName, kShaderPath);
        Done();
        return false;
    }
    m_technique = m_effect->FindTechnique(kTechnique);
    if (m_technique < 0) {
        Error("%s: Init: no technique \"%s\" in \"%s\"", kName, kTechnique, kShaderPath);
        Done();
        return false;
    }
    m_world = m_effect->GetParamHandle("World", nullptr);
    m_view = m_effect->GetParamHandle("View", nullptr);
    m_projection = m_effect->GetParamHandle("Proj", nullptr);
    m_view_projection = m_effect->GetParamHandle("ViewProj", nullptr);
    m_dist_plane = m_effect->GetParamHandle("dist_plane", nullptr);
    if (!CreateRenderTarget(width, height)) {
        Done();
        return false;
    }
    // Needs the target and its copy, so it comes after CreateRenderTarget.
    MeasureReadback();
    if (!CreateRampTexture())
        AssertFailed(kVisibilityHomDxSource, __LINE__);
    // Must be set before AllocPyramid, which loops up to it. Width 256 gives 7 levels, matching
    // the 2^(7 + 1) texels that SetLevels demands.
    m_level_count = HOMLevelCount(width);
    AllocPyramid();
    if (!m_tester.SetLevels(width, height, m_levels, m_level_count))
        AssertFailed(kVisibilityHomDxSource, __LINE__);
    return true;
}

// Runs at the start of Init, after its failures and from the destructor, so it must cope with a
// partly built object. Clearing each handle after its release lets a second call find nothing to
// release twice.
void CVisibilityHOM_DX::Done()
{
    if (m_target)
        m_device->DestroyRenderTargetTexture(m_target);
    m_target = nullptr;
    DxSurfaceFree(m_copy);
    m_copy = nullptr;
    FreePyramid();
    m_level_count = 0;
    DxRelease(m_ramp);
    m_ramp = nullptr;
    if (m_shader)
        m_device->ReleaseShader(m_shader);
    m_shader = 0;
    m_effect = nullptr;
    m_technique = -1;
    m_world = m_view = m_projection = m_view_projection = m_dist_plane = nullptr;
    m_width = m_height = m_bytes_per_texel = 0;
    // The tester still holds pointers to the levels freed above; after Reset it reports boxes
    // visible instead of reading them.
    m_tester.Reset();
}

int CVisibilityHOM_DX::CreateRenderTarget(int width, int height)
{
    if (m_target)
        m_device->DestroyRenderTargetTexture(m_target);
    m_target = nullptr;
    DxSurfaceFree(m_copy);
    m_copy = nullptr;
    for (int format : kDepthFormats) {
        m_target = m_device->CreateRenderTargetTexture(width, height, PIXELFORMAT_A8R8G8B8, 1, format);
        if (m_target)
            break;
    }
    if (!m_target) {
        Error("%s: cannot create render target (%dx%d %s:%s)", kName, width, height, "A8R8G8B8",
              "D32/D24S8/D16");
        return 0;
    }
    // Direct3D 9 reads a render target back into a system-memory surface of the same size and
    // format, so the copy repeats both.
    m_copy = DxCreateSysMemSurface(width, height, PIXELFORMAT_A8R8G8B8, m_device->GetD3DDevice());
    if (!m_copy)
        AssertFailed(kVisibilityHomDxSource, __LINE__);
    // The size is recorded once the target exists; a failed creation returns before this.
    m_width = width;
    m_height = height;
    m_bytes_per_texel = 4;
    return 1;
}

void CVisibilityHOM_DX::MeasureReadback()
{
    CCamera camera;
    // Opens a pass with a default camera just to clear the target, so the reads below have defined
    // contents. EndOccluders is called only if the pass was opened.
    int ready = BeginOccluders(&camera, 0.0f, 1.0f) ? 1 : 0;
    if (ready) {
        ready = Clear();
        EndOccluders();
    }
    int reads = 0;
    uint64_t cycles = 0;
    double elapsed = 0.0;
    if (ready) {
        const double start = GetTimeSec();
        double previous = start;
        // Elapsed time starts at 0, so at least one read is made once the target is ready.
        while (elapsed < kMeasureSeconds) {
            ReadRTarget();
            cycles += HOMCounter(HOM_COUNTER_READ_TARGET).GetLastSample();
            ++reads;
            const double now = GetTimeSec();
            elapsed = now - start;
            // A clock that stands still (the virtual clock of tests and fixed-step runs) measures
            // nothing: one read is all it gets.
            if (now == previous)
                break;
            previous = now;
        }
    }
    // Bytes per second at 4 bytes a texel: 100 reads of 256x256 in 0.4 s are 25 MB, logged as 62.5
    // MB/s. With no time elapsed the speed is 0 instead of a division by zero.
    const double speed = elapsed > 0.0 ? 4.0 * m_width * m_height * reads / elapsed : 0.0;
    const double average = reads ? double(cycles) / reads : 0.0;
    Log("%s: Init %dx%d, readback : %.3f MB.s-1 [%d iters,%.3f k.cycles] ", kName, m_width, m_height,
        speed / 1048576.0, reads, average / 1000.0);
}

int CVisibilityHOM_DX::CreateRampTexture()
{
    m_ramp = DxCreateManagedTexture(kRampWidth, kRampHeight, PIXELFORMAT_A8R8G8B8, m_device->GetD3DDevice(), 1);
    void* bits = nullptr;
    int pitch = 0;
    // If the lock fails, the texture stays in m_ramp, where Done releases it.
    if (!m_ramp || !DxLockTextureLevel(m_ramp, 0, &bits, &pitch, 0, 0))
        return 0;
    FillRampTexture(static_cast<uint8_t*>(bits), kRampWidth, kRampHeight, pitch);
    return DxUnlockTextureLevel(m_ramp, 0);
}

void CVisibilityHOM_DX::AllocPyramid()
{
    for (int i = 0; i < m_level_count; ++i) {
        // Level 0 takes 32 bytes and level 6 takes 131072. Old pointers are overwritten unfreed,
        // so the pyramid must be released first, as Init does through Done.
        m_levels[i] = static_cast<uint32_t*>(AlignedAlloc(size_t(HOMLevelBytes(i)), 64));
        if (!m_levels[i])
            AssertFailed(kVisibilityHomDxSource, __LINE__);
        // Nothing in front until the first Build.
        std::memset(m_levels[i], 0xFF, size_t(HOMLevelBytes(i)));
    }
}

void CVisibilityHOM_DX::FreePyramid()
{
    // Walks the whole array, not just m_level_count entries, so it does not depend on the count
    // still being right.
    for (uint32_t*& level : m_levels) {
        AlignedFree(level);
        level = nullptr;
    }
}
