/*
 * Keeps square depth textures grouped by size and lends them out by handle, or exposes them by
 * slot index. Init picks one depth format and makes the slots; Alloc and Free then move slots off
 * and onto a free list threaded through them as indices, without touching the device. Lookups by
 * handle and by index meet in SlotOfHandle, which does the range check. Losing the device empties
 * the slots but keeps the bookkeeping; a successful reset fills them again and raises the
 * generation, which tells users that the old map contents are gone.
 */
#include "rbackend/shadow/smap_surf_pool.h"

#include "core/events/core_event.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "platform/d3d9/d3d9.h"
#include "rbackend/debug/debug_views.h"
#include "render/gpuid/device_id.h"
#include "render/rend_device.h"
#include "render/targets/dx_surfaces.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light_mgr.h"

CRTTI CSMapSurfPool::ms_rtti("CSMapSurfPool", sizeof(CSMapSurfPool), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kLogName = "CSMapSurfPool";
// The last generation given to a pool's maps, across all pools.
uint32_t g_last_generation = 0;
// The maps' format, in the order of preference.
constexpr EShadowDepthFormat kPreference[] = {SHADOW_DEPTH_D16, SHADOW_DEPTH_DF16, SHADOW_DEPTH_D24S8,
                                              SHADOW_DEPTH_DF24};

} // namespace

// The formats are probed once, here, and a device reset makes the maps again from the same
// answers. There are no classes until Init.
CSMapSurfPool::CSMapSurfPool(CRendDevice* device, const t_shadow_depth_probes& probes)
    : m_device(device), m_probes(probes), m_caps(ProbeShadowDepthCaps(device, probes))
{
    m_core = device ? device->GetCore() : nullptr;
    if (m_core)
        m_core->AddEventListener(this);
}

CSMapSurfPool::~CSMapSurfPool()
{
    DestroyClasses();
    if (m_core)
        m_core->RemoveEventListener(this);
}

bool CSMapSurfPool::Init(const t_class_spec* specs, int count)
{
    // Must come first: the slots hold plain pointers, so replacing them unreleased would leak the
    // textures. Handles from an earlier Init mean nothing afterwards.
    DestroyClasses();
    const EShadowDepthFormat* chosen = nullptr;
    for (const EShadowDepthFormat& format : kPreference) {
        if (m_caps.Has(format)) {
            chosen = &format;
            break;
        }
    }
    if (!chosen)
        return false;
    m_format = *chosen;
    for (int i = 0; i < count; ++i) {
        // The size is the key of m_classes, so a duplicate would reach the first spec's entry, and
        // assign would overwrite slots that still hold textures.
        if (m_classes.count(specs[i].size)) {
            Error("%s: two classes of map size %d", kLogName, specs[i].size);
            DestroyClasses();
            return false;
        }
        t_class& entry = m_classes[specs[i].size];
        entry.size = specs[i].size;
        // A zero or negative count gives a class without slots, for which Alloc returns 0.
        entry.slots.assign(size_t(specs[i].count > 0 ? specs[i].count : 0), t_slot{});
        for (size_t s = 0; s < entry.slots.size(); ++s) {
            if (!CreateSlot(entry.slots[s], entry.size)) {
                DestroyClasses();
                return false;
            }
            // Links the slots in index order: three slots get next = 1, 2, -1 with the head at 0,
            // so the first Alloc returns handle 1.
            entry.slots[s].next = s + 1 < entry.slots.size() ? int32_t(s + 1) : -1;
        }
        entry.free_head = entry.slots.empty() ? -1 : 0;
        entry.used = 0;
    }
    if (!m_caps.null_rt_ok && !CreateDummies()) {
        DestroyClasses();
        return false;
    }
    m_initialised = true;
    m_generation = ++g_last_generation;
    return true;
}

int32_t CSMapSurfPool::Alloc(int32_t size)
{
    t_class* entry = FindClass(size);
    if (!entry || entry->free_head < 0)
        return 0;
    const int32_t index = entry->free_head;
    t_slot& slot = entry->slots[size_t(index)];
    entry->free_head = slot.next;
    slot.next = -1;
    slot.out = true;
    ++entry->used;
    return index + 1;
}

bool CSMapSurfPool::Free(int32_t size, int32_t handle)
{
    t_class* entry = FindClass(size);
    t_slot* slot = SlotOfHandle(size, handle);
    // A slot found implies that the class exists, so entry needs no check of its own below.
    // Without the test of out, a second Free would link the slot twice and two users could get the
    // same map.
    if (!slot || !slot->out) {
        Error("%s: map %d of size %d is not in use, not freed", kLogName, handle, size);
        return false;
    }
    // The slot goes to the head of the list, so the map freed last is handed out next: after
    // handle 3 comes back, the next Alloc of that size returns 3.
    slot->out = false;
    slot->next = entry->free_head;
    entry->free_head = handle - 1;
    --entry->used;
    return true;
}

IDirect3DSurface9* CSMapSurfPool::GetSurfaceAt(int32_t size, int32_t index)
{
    t_slot* slot = SlotOfHandle(size, index + 1);
    return slot ? slot->surface : nullptr;
}

IDirect3DTexture9* CSMapSurfPool::GetTextureAt(int32_t size, int32_t index)
{
    t_slot* slot = SlotOfHandle(size, index + 1);
    return slot ? slot->texture : nullptr;
}

IDirect3DSurface9* CSMapSurfPool::GetSurface(int32_t size, int32_t handle)
{
    // Handle 0 becomes index -1 and then handle 0 again in SlotOfHandle, so the result of a failed
    // Alloc gives null.
    return GetSurfaceAt(size, handle - 1);
}

IDirect3DTexture9* CSMapSurfPool::GetTexture(int32_t size, int32_t handle)
{
    return GetTextureAt(size, handle - 1);
}

int32_t CSMapSurfPool::GetCapacity(int32_t size)
{
    t_class* entry = FindClass(size);
    return entry ? int32_t(entry->slots.size()) : 0;
}

int32_t CSMapSurfPool::GetUsedCount(int32_t size)
{
    t_class* entry = FindClass(size);
    return entry ? entry->used : 0;
}

int64_t CSMapSurfPool::GetMemorySize()
{
    int64_t bytes = 0;
    // The first operand is widened so that the product is computed in 64 bits. Two D16 maps of
    // 1024 texels give 2 x 1024 x 1024 x 2 = 4194304 bytes. Slots are counted even while their
    // textures are released; the dummy targets are not.
    for (const auto& [size, entry] : m_classes)
        bytes += int64_t(entry.slots.size()) * size * size * ShadowDepthBytes(m_format);
    return bytes;
}

bool CSMapSurfPool::DebugDraw(int32_t size, CRendDevice* device)
{
    t_class* entry = FindClass(size);
    if (!entry || !device)
        return true;
    for (size_t s = 0; s < entry->slots.size(); ++s) {
        // The position follows the slot index, not the number of maps drawn: slot 2 lands at x =
        // 64 even when slots 0 and 1 are free.
        const t_slot& slot = entry->slots[s];
        if (slot.out && slot.texture)
            DrawTexturedRect(device, slot.texture, 32.0f * float(s), 0.0f, 128.0f, 128.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    return true;
}

IDirect3DSurface9* CSMapSurfPool::GetDummyColorSurface(int32_t size)
{
    for (int i = 0; i < 3; ++i) {
        if (kDummySizes[i] == size)
            return m_dummies[i].surface;
    }
    return nullptr;
}

int CSMapSurfPool::OnNotify(CCoreEvent* event)
{
    if (!event)
        return 0;
    // Direct3D 9 cannot reset a device while resources in its default pool, such as render
    // targets, are still held, so they go as soon as the loss is announced.
    if (event->Is(CE_DEVICE_LOST))
        ReleaseSurfaces();
    else if (event->Is(CE_DEVICE_RESET))
        OnDeviceReset();
    return 0;
}

CSMapSurfPool::t_class* CSMapSurfPool::FindClass(int32_t size)
{
    auto found = m_classes.find(size);
    return found == m_classes.end() ? nullptr : &found->second;
}

CSMapSurfPool::t_slot* CSMapSurfPool::SlotOfHandle(int32_t size, int32_t handle)
{
    t_class* entry = FindClass(size);
    if (!entry || handle < 1 || size_t(handle) > entry->slots.size())
        return nullptr;
    return &entry->slots[size_t(handle - 1)];
}

bool CSMapSurfPool::CreateSlot(t_slot& slot, int32_t size)
{
    slot.texture = CreateShadowDepthTexture(m_device, m_probes, m_format, size, size);
    if (!slot.texture)
        return false;
    slot.surface = DxGetSurfaceLevel(slot.texture, 0);
    if (!slot.surface)
        AssertFailed(kLogName, __LINE__);
    return true;
}

bool CSMapSurfPool::CreateDummies()
{
    IDirect3DDevice9* d3d = m_device ? m_device->GetD3DDevice() : nullptr;
    for (int i = 0; i < 3; ++i) {
        t_dummy& dummy = m_dummies[i];
        dummy.texture = d3d ? DxCreateRenderTargetTexture(d3d, kDummySizes[i], kDummySizes[i], PIXELFORMAT_R5G6B5)
                            : nullptr;
        dummy.surface = dummy.texture ? DxGetSurfaceLevel(dummy.texture, 0) : nullptr;
        // Targets made before the failure stay in m_dummies; both callers release them when this
        // returns false.
        if (!dummy.surface) {
            Error("%s: no dummy colour target of %d texels", kLogName, kDummySizes[i]);
            return false;
        }
    }
    return true;
}

void CSMapSurfPool::ReleaseSurfaces()
{
    for (auto& [size, entry] : m_classes) {
        for (t_slot& slot : entry.slots) {
            SafeRelease(slot.surface);
            SafeRelease(slot.texture);
            // The null texture is what OnDeviceReset looks for to decide that a slot must be made
            // again.
            slot.surface = nullptr;
            slot.texture = nullptr;
        }
    }
    for (t_dummy& dummy : m_dummies) {
        SafeRelease(dummy.surface);
        SafeRelease(dummy.texture);
        dummy = t_dummy{};
    }
}

void CSMapSurfPool::DestroyClasses()
{
    ReleaseSurfaces();
    m_classes.clear();
    m_initialised = false;
}

void CSMapSurfPool::OnDeviceReset()
{
    for (auto& [size, entry] : m_classes) {
        for (t_slot& slot : entry.slots) {
            // Only the texture and surface are replaced; next and out stay, so a slot that was
            // lent out before the loss is still lent out.
            if (!slot.texture && !CreateSlot(slot, size)) {
                Error("%s: shadow map of size %d not made again after the device reset", kLogName, size);
                ReleaseSurfaces();
                return;
            }
        }
    }
    // Testing the first dummy is enough, because a failed CreateDummies leads its callers to
    // release all three.
    if (m_initialised && !m_caps.null_rt_ok && !m_dummies[0].surface && !CreateDummies()) {
        ReleaseSurfaces();
        return;
    }
    // Raised only once everything exists again; the failure paths above return with the old value.
    m_generation = ++g_last_generation;
    auto* scene = m_core ? dynamic_cast<CScene*>(m_core->GetScene()) : nullptr;
    if (CLightMgr* lights = scene ? scene->GetLightMgr() : nullptr)
        lights->ResetCaches();
}
