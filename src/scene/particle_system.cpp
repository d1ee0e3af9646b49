/*
 * Gives particle systems their shared base: four particle lists, a world box, a parent link and a
 * place in the scene's manager. Tick turns absolute times into steps for Update, which does
 * nothing here. New boxes go through SetBounds, which drops small changes, to StoreBounds, which
 * passes the old and new corners to UpdateSubdivision. m_bounds_valid and PSYS_BOUNDS_CHANGED tie
 * these to GetLocalBounds, which serves the cached box and computes one only when none is valid.
 */
#include "scene/particle_system.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/ntuple/ntuple.h"
#include "mesh/render_atom.h"
#include "scene/graph/particle_sys_mgr.h"
#include "scene/graph/scene.h"

#include <algorithm>
#include <cmath>

CRTTI CParticleSystem::ms_rtti("CParticleSystem", sizeof(CParticleSystem), &CGeometryNode::ms_rtti);

namespace {

constexpr const char* kParticleSystemSource = "particle_sys";
constexpr float kPositionMargin = 2.0f;

void Extend(Vec3* min, Vec3* max, const Vec3& p)
{
    min->x = std::min(min->x, p.x);
    min->y = std::min(min->y, p.y);
    min->z = std::min(min->z, p.z);
    max->x = std::max(max->x, p.x);
    max->y = std::max(max->y, p.y);
    max->z = std::max(max->z, p.z);
}

// Whether some coordinate of b leaves a's by more than the slack.
bool MovedBeyond(const Vec3& a, const Vec3& b, float slack)
{
    return std::fabs(a.x - b.x) > slack || std::fabs(a.y - b.y) > slack || std::fabs(a.z - b.z) > slack;
}

}  // namespace

CParticleSystem::CParticleSystem(CScene* scene, float start_time) : CGeometryNode(scene), m_start_time(start_time)
{
    static bool attached = false;
    // One static table serves the whole class. The flag rows carry a flag bit in their third
    // field, which FlagAccessor gets as its selector, and lack MF_SERIALISE, unlike the two names.
    static CRTTI::t_member_dscr members[] = {
        {"link_to_parent", 0, int32_t(PSYS_LINK_TO_PARENT), 4, MT_XA, MF_READ | MF_WRITE, &CParticleSystem::FlagAccessor},
        {"kill_with_parent", 0, int32_t(PSYS_KILL_WITH_PARENT), 4, MT_XA, MF_READ | MF_WRITE,
         &CParticleSystem::FlagAccessor},
        {"start_inactive", 0, int32_t(PSYS_START_INACTIVE), 4, MT_XA, MF_READ | MF_WRITE, &CParticleSystem::FlagAccessor},
        {"parent_id", 0, CV_MEMBER_OFFSET(parent_id), int32_t(sizeof(CSharedStr)), MT_SS,
         MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
        {"bone_id", 0, CV_MEMBER_OFFSET(bone_id), int32_t(sizeof(CSharedStr)), MT_SS, MF_READ | MF_WRITE | MF_SERIALISE,
         nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "kernel/geometry/particlesys/particle_system");
    SetFlags(GetFlags() | SO_BOUNDS_IN_WORLD);
    // m_joined is set only after Register, so the destructor leaves the same scene's manager or
    // skips the step. A derived constructor's body has not run yet: a virtual call from Register
    // reaches this class's version.
    if (CParticleSysMgr* manager = scene ? scene->GetParticleSysMgr() : nullptr) {
        manager->Register(this);
        m_joined = scene;
    }
}

CParticleSystem::~CParticleSystem()
{
    if (CParticleSysMgr* manager = m_joined ? m_joined->GetParticleSysMgr() : nullptr)
        manager->Unregister(this);
    // The records go back while m_pool still holds its reference, which may be the last one
    // keeping the pool alive.
    for (auto& list : m_lists)
        list.Clear();
    parent_id = nullptr;
    bone_id = nullptr;
}

int CParticleSystem::FlagAccessor(void* object, int32_t selector, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CParticleSystem*>(static_cast<CBaseObject*>(object));
    if (!self)
        return 0;
    const auto bit = uint32_t(selector);
    if (direction == 0)
        return value->SetBool(0, (self->m_psys_flags & bit) ? 1 : 0);
    int32_t on = 0;
    if (!value->GetInt(0, &on))
        return 0;
    // With flags 0xB, writing 0 to selector 0x2 gives 0x9, and writing 1 leaves 0xB; the other
    // bits are untouched.
    self->m_psys_flags = on ? self->m_psys_flags | bit : self->m_psys_flags & ~bit;
    return 1;
}

CSceneObject* CParticleSystem::Clone(CScene*, int)
{
    AssertFailed(kParticleSystemSource, __LINE__);
    return nullptr;
}

int CParticleSystem::CopyFrom(CSceneObject* other)
{
    if (auto* system = dynamic_cast<CParticleSystem*>(other))
        m_psys_flags = system->m_psys_flags;
    InvalidateBounds();
    return CGeometryNode::CopyFrom(other);
}

int CParticleSystem::OnLoaded()
{
    if (!parent_id.IsEmpty() && GetScene()) {
        // The names are copied: linking replaces both shared strings.
        const std::string parent_name = parent_id.GetTextOrEmpty();
        const std::string bone = bone_id.GetTextOrEmpty();
        // When FindObject gives null, AttachToParent clears parent_id but keeps the bone name.
        AttachToParent(GetScene()->FindObject(parent_name.c_str()), bone_id.IsEmpty() ? nullptr : bone.c_str());
    }
    return CGeometryNode::OnLoaded();
}

void CParticleSystem::ComputeBounds(Vec3* min, Vec3* max)
{
    const Vec3 at = GetWorldTM().GetTranslation();
    *min = Vec3(at.x - kPositionMargin, at.y - kPositionMargin, at.z - kPositionMargin);
    *max = Vec3(at.x + kPositionMargin, at.y + kPositionMargin, at.z + kPositionMargin);
    // Particle positions are taken as world coordinates. With the system at x = 10 the box starts
    // as 8 to 12, and a particle at x = 15 stretches it to 8 to 15.
    for (const ParticleList& list : m_lists)
        for (const t_particle_node* node = list.Head(); node; node = node->next)
            Extend(min, max, node->particle.position);
}

int CParticleSystem::GetLocalBounds(Vec3* min, Vec3* max)
{
    if (m_bounds_valid) {
        *min = m_bounds_min;
        *max = m_bounds_max;
        const int changed = (m_psys_flags & PSYS_BOUNDS_CHANGED) ? 1 : 0;
        // Reading uses up the change: a second call with no store in between answers 0.
        m_psys_flags &= ~PSYS_BOUNDS_CHANGED;
        return changed;
    }
    ComputeBounds(&m_bounds_min, &m_bounds_max);
    m_bounds_valid = 1;
    *min = m_bounds_min;
    *max = m_bounds_max;
    return 1;
}

int CParticleSystem::PreTMChange(const Matrix44& new_local, const Matrix44* old_local)
{
    const int result = CGeometryNode::PreTMChange(new_local, old_local);
    CEngineCore* core = GetCore();
    if ((GetFlags() & SO_MAPPED) && core && core->GetScriptVar(CSV_EDITOR_MODE).IsNonZero()) {
        Vec3 min, max;
        ComputeBounds(&min, &max);
        // Drops only the valid mark, so SetBounds stores even a move within the slack. The old
        // corners stay for StoreBounds to hand to UpdateSubdivision.
        InvalidateBounds();
        SetBounds(min, max);
    }
    return result;
}

int CParticleSystem::RayPick(t_trace_query&)
{
    return 0;
}

int CParticleSystem::GetRenderAtoms(CRenderAtomRequest* request)
{
    request->count = 0;
    return 1;
}

void CParticleSystem::Tick(float time)
{
    // A negative m_prev_tick means no tick yet. Ticks at 5.0 and 5.5 pass steps of 0 and 0.5.
    const float previous = m_prev_tick < 0.0f ? time : m_prev_tick;
    Update(time, time - previous);
    m_prev_tick = time;
}

int CParticleSystem::SetStartTime(float time)
{
    m_start_time = time;
    return 1;
}

int CParticleSystem::Play(float time)
{
    m_start_time = time;
    return 1;
}

int CParticleSystem::GetMemoryUsage()
{
    return int(sizeof(*this)) + m_lists[0].Count() * int(sizeof(t_particle_node));
}

int CParticleSystem::GetParticleCount()
{
    int count = 0;
    for (const ParticleList& list : m_lists)
        count += list.Count();
    return count;
}

int CParticleSystem::RenderEmitter(int, PSysRenderCtx*)
{
    return 1;
}

int CParticleSystem::SetBounds(const Vec3& min, const Vec3& max)
{
    // Compared with the stored box, not the last one offered, so slow drift adds up until it
    // counts: with min.x stored as 0, offers of 6 and 10 are turned down and 11 is stored.
    if (m_bounds_valid && !MovedBeyond(m_bounds_min, min, kBoundsSlack) && !MovedBeyond(m_bounds_max, max, kBoundsSlack))
        return 0;
    StoreBounds(min, max);
    return 1;
}

void CParticleSystem::StoreBounds(const Vec3& min, const Vec3& max)
{
    // Copied before the members change, since the subdivision needs both boxes. If no box was held
    // before, the old one is the inverted start box, min 1e9 and max -1e9.
    const Vec3 old_min = m_bounds_min;
    const Vec3 old_max = m_bounds_max;
    m_bounds_min = min;
    m_bounds_max = max;
    m_psys_flags |= PSYS_BOUNDS_CHANGED;
    m_bounds_valid = 1;
    UpdateSubdivision(old_min, old_max, min, max);
}

int CParticleSystem::Update(float, float)
{
    return 1;
}

uint32_t CParticleSystem::GetEmitterSortKey(int, int32_t* order)
{
    *order = 0;
    return 0;
}

int CParticleSystem::AttachToParent(CSceneObject* parent, const char* bone_name)
{
    if (parent) {
        // A parent without a handle leaves m_parent empty, though its name and both flags are
        // still set.
        m_parent = parent->HasHandle() ? CObjRef(*parent->GetSceneObjectRef()) : CObjRef();
        m_psys_flags |= PSYS_LINK_TO_PARENT | PSYS_LINKED;
        if (std::string(parent_id.GetTextOrEmpty()) != (parent->GetName() ? parent->GetName() : ""))
            parent_id = parent->GetName();
    } else {
        m_parent = CObjRef();
        parent_id = nullptr;
    }
    if (std::string(bone_id.GetTextOrEmpty()) != (bone_name ? bone_name : ""))
        bone_id = bone_name && *bone_name ? bone_name : nullptr;
    return 1;
}

void CParticleSystem::DebugDraw(CRendDevice*) {}
