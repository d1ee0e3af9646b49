// CDAABBSubdiv: registration, construction, the object operations, Build,
// validation and the diagnostics.
#include "scene/subdivision/daabb_subdiv.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/os/timer.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/strings/crc32.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"
#include "scene/object/scene_object.h"

#include <cstdio>

// Connects the scene to a CDynamicAABBTree that knows objects only through an adaptor, which
// supplies boxes, names and ordering keys and stores each object's node pointer. Objects enter
// through AddObject, Build refits the tree and opens it to moves, and UpdateObject then passes on
// the old and new boxes. The is_initialized member is the switch between the two phases and also
// decides where GetBounds gets its answer. The rest registers the class with the core, exposes its
// settings and reports its state.
CRTTI CSceneSubdivision::ms_rtti("CSceneSubdivision", sizeof(CSceneSubdivision), &CBaseObject::ms_rtti);
// Defined after its base in the same unit, so the base's record is already constructed when this
// one is given its address.
CRTTI CDAABBSubdiv::ms_rtti("CDAABBSubdiv", sizeof(CDAABBSubdiv), &CSceneSubdivision::ms_rtti);

namespace {

constexpr const char* kDaabbSubdivGroup = "Scene subdiv";

int RegisterDAABBSubdiv(CEngineCore* core)
{
    CV_ASSERT(core);
    // The lambda keeps the core pointer by value, so the core must still exist whenever the
    // factory is asked for a subdivision.
    return RegisterCoreFactory(core, "scene_subdiv_daabb", [core] { return new CDAABBSubdiv(core); });
}

// The initialiser does the work: it hands the registration function to the core's link list during
// static initialisation. The value itself is not read.
[[maybe_unused]] const int g_daabb_subdiv_registered = AddCoreLink(RegisterDAABBSubdiv);

CSceneObject* AsSceneObject(CBaseObject* object) { return static_cast<CSceneObject*>(object); }

}  // namespace

// ---- the adaptor ----

void CDAABBObjectAdaptor::GetObjectBox(CBaseObject* object, Vec3* min, Vec3* max)
{
    const Vec3* box_min = nullptr;
    const Vec3* box_max = nullptr;
    // GetCurrentBoxPtr yields pointers to the box rather than a copy. Both are followed straight
    // away, so the call has to set them both.
    AsSceneObject(object)->GetCurrentBoxPtr(&box_min, &box_max);
    *min = *box_min;
    *max = *box_max;
}

void CDAABBObjectAdaptor::SetObjectNode(CBaseObject* object, CSceneSubdivNode* node)
{
    AsSceneObject(object)->SetSubdivNode(node);
}

void CDAABBObjectAdaptor::ClearObjectNode(CBaseObject* object)
{
    CSceneObject* scene_object = AsSceneObject(object);
    // Clears only this bit and keeps the other run-time flags. The mark and the node pointer go
    // together, so that an object out of the tree shows neither.
    scene_object->SetRtFlags(scene_object->GetRtFlags() & ~uint32_t(SO_MAPPED));
    scene_object->SetSubdivNode(nullptr);
}

CSceneSubdivNode* CDAABBObjectAdaptor::GetObjectNode(CBaseObject* object)
{
    return AsSceneObject(object)->GetSubdivNode();
}

const char* CDAABBObjectAdaptor::GetObjectName(CBaseObject* object)
{
    return AsSceneObject(object)->GetName();
}

void CDAABBObjectAdaptor::GetObjectDesc(char* out, size_t size, CBaseObject* object)
{
    const char* name = GetObjectName(object);
    // Gives "name:class", or ":class" for an object without a name; a null pointer must not reach
    // %s. Longer text is cut to the buffer and still terminated.
    std::snprintf(out, size, "%s:%s", name ? name : "", object->GetRTTI()->GetName());
}

uint64_t CDAABBObjectAdaptor::GetObjectKey(CBaseObject* object)
{
    // Objects the handle table refused have no slot: their address keeps them apart.
    const CObjReferenceable* ref = object->GetSceneObjectRef();
    // Slot keys stay below 2^32, because the cast to 32 bits comes before the widening and stops a
    // sign from spreading. Address keys carry the top bit, so the two kinds cannot meet: slot 7
    // gives 7, address 0x1000 gives 0x8000000000001000.
    if (ref && ref->GetSerial() != 0)
        return uint64_t(uint32_t(ref->GetSlot()));
    return (uint64_t(1) << 63) | uint64_t(reinterpret_cast<uintptr_t>(object));
}

// ---- the subdivision ----

CDAABBSubdiv::CDAABBSubdiv(CEngineCore* core)
    : m_core(core), m_adaptor(std::make_unique<CDAABBObjectAdaptor>()),
      m_tree(std::make_unique<CDynamicAABBTree>(m_adaptor.get(), kMaxLeafObjects))
{
    static bool attached = false;
    // The table is static and shared by the instances, so it holds member offsets and not
    // addresses. The 8 passed below must match the number of rows, and each row's type must match
    // its member: MT_F4 for the one float, MT_B4 for the integers.
    static CRTTI::t_member_dscr members[] = {
        {"ocull_use_lights_AOE", 0, CV_MEMBER_OFFSET(ocull_use_lights_AOE), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"gather_sun_shadow_casters", 0, CV_MEMBER_OFFSET(gather_sun_shadow_casters), 4, MT_B4, MF_READ | MF_WRITE,
         nullptr},
        {"hw_occl_use_OBBs", 0, CV_MEMBER_OFFSET(hw_occl_use_OBBs), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"hw_occl_fix", 0, CV_MEMBER_OFFSET(hw_occl_fix), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"max_ssc_gather_dist", 0, CV_MEMBER_OFFSET(max_ssc_gather_dist), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"enable_runtime_checking", 0, CV_MEMBER_OFFSET(enable_runtime_checking), 4, MT_B4, MF_READ | MF_WRITE,
         nullptr},
        {"is_initialized", 0, CV_MEMBER_OFFSET(is_initialized), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"dbg_msg", 0, CV_MEMBER_OFFSET(dbg_msg), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 8, "kernel/core3d/scene/subdiv_daabb");
}

// The tree goes first: every object it still holds loses SO_MAPPED and its node.
CDAABBSubdiv::~CDAABBSubdiv()
{
    // The tree holds a raw pointer to m_adaptor and needs it while letting go of its objects, so
    // the adaptor has to outlive it.
    m_tree.reset();
}

bool CDAABBSubdiv::CVarCall(const CNTuple& path, CNTuple& /*args*/, CNTuple& result)
{
    static const uint32_t kCheck = Crc32("Check");
    const char* command = nullptr;
    // Commands are matched by checksum. An empty path, a first item that is not a string or
    // another command gives false, leaving the result untouched.
    if (path.GetSize() < 1 || !path.GetString(0, &command) || !command || Crc32(command) != kCheck)
        return false;
    const bool valid = Validate();
    // A caller may leave no room for the answer. The validation has still run, so the command
    // counts as handled.
    if (result.GetSize() >= 1)
        result.SetBool(0, valid ? 1 : 0);
    return true;
}

bool CDAABBSubdiv::IgnoreDummies() const
{
    // Read afresh on each call, so a changed setting applies from the next query. Without a core
    // or a variable, dummies are not ignored.
    const int32_t* var = m_core ? m_core->GetVarAddrs().ignore_dummies : nullptr;
    return var && *var != 0;
}

bool CDAABBSubdiv::Validate()
{
    return m_tree->Validate(this);
}

void CDAABBSubdiv::GetBounds(Vec3* min, Vec3* max)
{
    // Before Build the answer is the box grown by AddObject. With nothing added yet it is
    // inverted, 1e9 to -1e9, so callers must expect min above max.
    if (!is_initialized) {
        *min = m_universe_min;
        *max = m_universe_max;
        return;
    }
    m_tree->GetBounds(min, max);
}

void CDAABBSubdiv::GetCenter(Vec3* out)
{
    Vec3 min, max;
    m_tree->GetBounds(&min, &max);
    *out = Vec3((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
}

CSceneSubdivNode* CDAABBSubdiv::AddObject(CSceneObject* object)
{
    CV_PERF_MONITOR("CDAABBSubdiv_AddObject", kDaabbSubdivGroup);
    const CDynamicAABBTree::t_box box = m_tree->ObjectBox(object);
    // The universe starts inverted so that the first box replaces it whole: min(1e9, 0) gives 0
    // and max(-1e9, 2) gives 2. The count grows only in this phase and is the number Build logs.
    if (!is_initialized) {
        m_universe_min = Vec3(std::min(m_universe_min.x, box.min.x), std::min(m_universe_min.y, box.min.y),
                              std::min(m_universe_min.z, box.min.z));
        m_universe_max = Vec3(std::max(m_universe_max.x, box.max.x), std::max(m_universe_max.y, box.max.y),
                              std::max(m_universe_max.z, box.max.z));
        ++m_num_objects;
    }
    return m_tree->Insert(nullptr, object, box);
}

CSceneSubdivNode* CDAABBSubdiv::AddObjectToRoot(CSceneObject* object)
{
    // Goes through InsertAt instead of Insert, and leaves the universe box and the object count as
    // they are.
    return m_tree->InsertAt(nullptr, object, m_tree->ObjectBox(object));
}

bool CDAABBSubdiv::RemoveObject(CSceneObject* object)
{
    CV_PERF_MONITOR("CDAABBSubdiv_RemoveObject", kDaabbSubdivGroup);
    // Both the node and the box are read from the object now, so it must still carry its node
    // pointer when this is called. The universe box does not shrink.
    return m_tree->RemoveObject(object->GetSubdivNode(), object, m_tree->ObjectBox(object), true);
}

bool CDAABBSubdiv::UpdateObject2(CSceneObject* object, const Vec3& new_min, const Vec3& new_max, const Vec3& old_min,
                                 const Vec3& old_max)
{
    CV_PERF_MONITOR("CDAABBSubdiv_UpdateObject2", kDaabbSubdivGroup);
    CSceneSubdivNode* node = object->GetSubdivNode();
    // A move before Build, or of an object in no node, is accepted and dropped. Build later reads
    // the current boxes, so an early move is not lost.
    if (!is_initialized || !node)
        return true;
    CDynamicAABBTree::t_box new_box{new_min, new_max, 0.0f};
    CDynamicAABBTree::t_box old_box{old_min, old_max, 0.0f};
    // The boxes are put together by hand here, so their volumes must be filled in too: sides of 2,
    // 3 and 4 give 24.
    new_box.volume = (new_max.x - new_min.x) * (new_max.y - new_min.y) * (new_max.z - new_min.z);
    old_box.volume = (old_max.x - old_min.x) * (old_max.y - old_min.y) * (old_max.z - old_min.z);
    m_tree->MoveObject(node, object, new_box, old_box);
    return true;
}

bool CDAABBSubdiv::UpdateObject(CSceneObject* object, const Vec3& old_min, const Vec3& old_max)
{
    CV_PERF_MONITOR("CDAABBSubdiv_UpdateObject", kDaabbSubdivGroup);
    Vec3 min, max;
    // The object must already have its new box when this is called; the caller passes the one it
    // had before.
    object->GetCurrentBox(&min, &max);
    return UpdateObject2(object, min, max, old_min, old_max);
}

int CDAABBSubdiv::Build()
{
    const double started = GetTimeSec();
    // From here on AddObject stops growing the universe, UpdateObject2 forwards moves to the tree
    // and GetBounds answers from it.
    is_initialized = 1;
    // The tree refits its boxes from the objects' current boxes: one that changed while the level
    // loaded (an actuator built as it loaded), before the tree took moves, is caught up here.
    m_tree->RefreshObjectBoxes();
    Vec3 min, max;
    m_tree->GetBounds(&min, &max);
    // The time is taken before Validate runs, so checking is not part of the logged figure. A
    // failed validation does not change the return value.
    Log("Scene subdivision (%d objects) build took %.3f second(s)", m_num_objects, GetTimeSec() - started);
    Validate();
    return 1;
}

int CDAABBSubdiv::DebugDraw(CRendDevice* device)
{
    m_tree->DebugDraw(device, false);
    return 1;
}

int CDAABBSubdiv::DumpInfo(CBaseObject* log)
{
    m_tree->DumpInfo(log);
    return 1;
}

void CDAABBSubdiv::PrintStats(CRendDevice* device)
{
    // Indexed by EStat, so the order must follow that enum. The array is sized by kNumStats: a
    // counter added without its label would leave a null pointer for the %s below.
    static const char* const kLabels[kNumStats] = {
        "num tested nodes",
        "num term nodes",
        "num hw occl tested nodes",
        "num hw occl culled nodes",
        "num hw occl margin nodes",
        "num hw occl margin objects",
        "num hw occl tested objects",
        "num hw occl rejected objects",
        "num hw occl tested shaft nodes",
        "num hw occl culled shaft nodes",
        "num hw occl tested shaft objects",
        "num hw occl culled shaft objects",
        "hw occl extents rejected nodes",
        "contrib culled objects",
        "viewer inside nodes",
    };
    CGFX2D* gfx = device->GetGFX2D();
    if (!gfx)
        return;
    gfx->SetResolution(0, 0);
    gfx->BeginTextRendering(CGFX2D::kDefaultFont);
    for (int i = 0; i < kNumStats; ++i) {
        // Rows are 20 units apart, from 100 for the first counter to 380 for the fifteenth.
        gfx->PrintWithShadow(0xFFFFFFFF, 0xFF000000, 20.0f, 100.0f + 20.0f * float(i), 15.0f, 20.0f, "%d %s",
                             m_stats[i], kLabels[i]);
    }
    gfx->EndTextRendering();
    gfx->Commit();
}
