// The concrete particle system: its factory, building emitters from the
// records, the per-frame update, the control operations, its record in scene
// files, the consistency check and the debug view.
#include "geometry/particles/particle_sys2.h"

#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "foundation/geometry/primitive_isec.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/os/timer.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/particles/emitter_renderer.h"
#include "render/debugdraw.h"
#include "render/device/rend_geometry.h"
#include "render/rend_device.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"
#include "scene/object/editor_pick.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <cstring>

namespace {

// Texture flags of emitter textures.
constexpr uint32_t kEmitterTextureFlags = 8;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The margin of the system box around the node's position.
constexpr float kNodeMargin = 1.0f;
// Line queries: flags that never hit, and the radius of the pick sphere.
constexpr uint32_t kPickRefusedFlags = 0x860000;
constexpr float kPickRadius = 2.0f;

// Nothing reads this variable; it exists so that its initialiser hands the factory's registration
// to AddSceneLink during static initialisation.
[[maybe_unused]] const int g_particle_sys2_registered = AddSceneLink(RegisterSceneClassFactory<CParticleSys2>);

}  // namespace

CParticleSys2::CParticleSys2(CScene* scene, float start_time) : CParticleSystem(scene, start_time) {}

CParticleSys2::~CParticleSys2()
{
    // An emitter holds its texture as a bare handle, so destroying it gives nothing back to the
    // device; the textures have to be released first.
    ReleaseEmitters();
}

CRenderDeviceIface* CParticleSys2::Device()
{
    CEngineCore* core = GetCore();
    return core ? core->GetRenderDevice() : nullptr;
}

// Handle 0 stands for an untextured emitter and is skipped. The duration returns to 0 because
// BuildEmitters takes a running maximum, which would otherwise keep the value of emitters that are
// gone.
void CParticleSys2::ReleaseEmitters()
{
    CRenderDeviceIface* device = Device();
    for (const auto& emitter : m_emitters)
        if (device && emitter->GetTexture())
            device->ReleaseTexture(emitter->GetTexture());
    m_emitters.clear();
    m_duration = 0.0f;
}

// Slots without a record are skipped, so the emitters close up: records in slots 0 and 2 become
// emitters 0 and 1 and use particle lists 0 and 1. An index into m_emitters is therefore not a
// record slot.
void CParticleSys2::BuildEmitters()
{
    ReleaseEmitters();
    CRenderDeviceIface* device = Device();
    for (int slot = 0; slot < kListCount; ++slot) {
        int32_t size = 0;
        const uint8_t* record = FindEmitterRecord(*this, slot, &size);
        std::unique_ptr<CParticleEmitter> emitter =
            BuildParticleEmitter(*this, slot, record, size, GetName(), GetSecondName());
        if (!emitter)
            continue;
        const EmitterDef& def = emitter->GetDef();
        m_duration = std::max(m_duration, def.duration);
        // A record without a texture name (an empty text too) draws untextured: nothing to load.
        if (*def.texture.GetTextOrEmpty() && device)
            emitter->SetTexture(device->LoadTexture(def.texture.GetText(), kEmitterTextureFlags));
        else
            emitter->SetTexture(0);
        // Rebuilt emitters have new domains that missed an earlier AttachToParent, so a live
        // parent is handed to them here.
        if (EmissionDomain* domain = emitter->GetDomain(); domain && IsParentAlive())
            domain->Attach(GetAttachParent());
        m_emitters.push_back(std::move(emitter));
    }
}

CParticleEmitter* CParticleSys2::GetEmitter(int index)
{
    return index >= 0 && index < int(m_emitters.size()) ? m_emitters[size_t(index)].get() : nullptr;
}

// The emitters are not copied: once CopyFrom has brought the data over, the copy builds its own
// from its records and loads its own textures. A refused copy is deleted here, as nobody else has
// received it.
CSceneObject* CParticleSys2::Clone(CScene* scene, int)
{
    auto* copy = NewSceneObject<CParticleSys2>(scene);
    if (!copy)
        return nullptr;
    if (!copy->CopyFrom(this)) {
        delete copy;
        return nullptr;
    }
    copy->BuildEmitters();
    return copy;
}

int CParticleSys2::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    // The chain stops at the first part that fails, so nothing more is read after a syntax error.
    const int read =
        NextTokenOf(stream, TK_LBRACE) && CGeometryNode::Init(stream) && NextTokenOf(stream, TK_RBRACE);
    if (!read) {
        Error("%s: syntax error", "CParticleSys2::Init");
        return 0;
    }
    // Tested after the read, since the flags come in with the record.
    if (GetPSysFlags() & PSYS_START_INACTIVE)
        Stop();
    return 1;
}

int CParticleSys2::WriteRecord(COStream* stream)
{
    CEngineCore* core = GetCore();
    const uint32_t flags = GetPSysFlags();
    // Init stops a system that carries start_inactive, so one playing now would come back halted
    // from its own record. The flag is cleared on the live system, not just in the output.
    if (core && core->GetGameInt() && (flags & PSYS_START_INACTIVE) && !(flags & PSYS_STOPPED))
        SetPSysFlags(flags & ~uint32_t(PSYS_START_INACTIVE));
    COutLexerGuard lexer(stream);
    return stream->Printf("{\n") && CGeometryNode::WriteRecord(stream) && stream->Printf("}\n");
}

int CParticleSys2::OnLoaded()
{
    // Built before the base step so that the domains already exist when that step resolves the
    // parent.
    BuildEmitters();
    return CParticleSystem::OnLoaded();
}

void CParticleSys2::OnDDEChanged()
{
    BuildEmitters();
}

// The three commands are matched by exact case. The base class sees the call in any case, and its
// answer counts as well.
bool CParticleSys2::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    const char* command = nullptr;
    bool known = false;
    if (args.GetSize() >= 1 && args.GetString(0, &command) && command) {
        known = true;
        if (strcmp(command, "Play") == 0)
            Play(-1.0f);
        else if (strcmp(command, "Stop") == 0)
            Stop();
        else if (strcmp(command, "Reset") == 0)
            Reset();
        else
            known = false;
    }
    const bool handled = CParticleSystem::CVarCall(path, args, result);
    // A result written by the base class is kept; true is filled in just when the command was run
    // here and the base did not take it.
    if (known && !handled)
        result.SetBool(0, 1);
    return known || handled;
}

int CParticleSys2::RayPick(t_trace_query& query)
{
    if (!(query.flags & kEditorPickQuery) || (query.flags & kPickRefusedFlags) || !query.start || !query.end)
        return 0;
    const Vec3 centre = GetWorldTM().GetTranslation();
    Vec3 entry;
    if (!SegmentIntersectsSphere(centre, kPickRadius, *query.start, *query.end, &entry))
        return 0;
    // A query without a hit record still gets its yes or no.
    if (t_trace_hit* hit = query.hits) {
        hit->mesh_hit = CMesh::t_trace_hit();
        hit->mesh_hit.point = entry;
        const Vec3 out = Vec3Sub(entry, centre);
        const float length = Vec3Length(out);
        // The normal is the entry point's offset from the centre, scaled to length 1: an offset of
        // (0, 0, 2) gives (0, 0, 1). An entry at the centre itself has no direction, so straight
        // up stands in and the division by zero is avoided.
        hit->mesh_hit.normal = length > 0.0f ? Vec3Scale(out, 1.0f / length) : Vec3(0.0f, 1.0f, 0.0f);
        hit->mesh_hit.sub_part = 0;
        hit->object = this;
    }
    return 1;
}

int CParticleSys2::Validate(CBaseObject* log)
{
    int ok = CParticleSystem::Validate(log);
    // Without a log the system reports the errors on itself.
    CBaseObject& out = log ? *log : static_cast<CBaseObject&>(*this);
    // The loop goes on after an error, so one check names all the emitters concerned; ok is never
    // raised again once the base check has failed.
    for (const auto& emitter : m_emitters) {
        if (!emitter->HasZeroDuration())
            continue;
        out.Error("Particle system \"%s\": continous emission mode with 0sec life time", GetName() ? GetName() : "");
        ok = 0;
    }
    return ok;
}

int CParticleSys2::GetDDEClassNames(const char** names, int* count, int capacity)
{
    return AppendDDEClassName(names, count, capacity, "CParticleSys2") &&
           CParticleSystem::GetDDEClassNames(names, count, capacity);
}

int CParticleSys2::Play(float time)
{
    // Written as a negated comparison so that a time that is not a number also takes the current
    // time, as does the -1 from CVarCall.
    if (!(time > 0.0f)) {
        CEngineCore* core = GetCore();
        CGameIface* game = core && core->GetGameInt() ? QueryCoreIface<CGameIface>(core->GetGame()) : nullptr;
        time = game ? game->GetGameTime() : float(GetTimeSec());
    }
    SetPSysFlags(GetPSysFlags() & ~uint32_t(PSYS_FINISHED | PSYS_STOPPED));
    CParticleSystem::Play(time);
    // Without this a one-burst emitter would still count as having emitted, and Update would
    // finish the system again as soon as its list was empty.
    for (const auto& emitter : m_emitters)
        emitter->Restart();
    return 1;
}

int CParticleSys2::SetStartTime(float time)
{
    // Update can step again with the new start time, unless the system is stopped: that flag stays
    // until Play.
    SetPSysFlags(GetPSysFlags() & ~uint32_t(PSYS_FINISHED));
    return CParticleSystem::SetStartTime(time);
}

// All the lists are cleared, including those no emitter uses at present. The emitters' timing is
// untouched, so a one-burst emitter that has emitted does not fire again; that takes Play.
int CParticleSys2::Reset()
{
    for (int slot = 0; slot < kListCount; ++slot)
        GetList(slot).Clear();
    InvalidateBounds();
    return 1;
}

int CParticleSys2::Stop()
{
    // Cleared before the hold, because Update returns early on a stopped system and left-over
    // particles would never age or die.
    Reset();
    SetPSysFlags(GetPSysFlags() | PSYS_STOPPED);
    return 1;
}

int CParticleSys2::RenderEmitter(int index, PSysRenderCtx* ctx)
{
    CParticleEmitter* emitter = GetEmitter(index);
    if (!emitter || !ctx)
        return 0;
    return GetEmitterRenderer().Render(emitter->GetDef(), emitter->GetTexture(), GetList(index), ctx);
}

Matrix44 CParticleSys2::EmitterTransform()
{
    CSceneObject* parent = GetAttachParent();
    if ((GetPSysFlags() & PSYS_LINK_TO_PARENT) && parent)
        return parent->GetWorldTM();
    return GetWorldTM();
}

int CParticleSys2::Update(float now, float)
{
    const uint32_t flags = GetPSysFlags();
    if (flags & (PSYS_STOPPED | PSYS_FINISHED))
        return 1;
    // The parent's death counts just for a system flagged as linked, so one that never had a
    // parent is not ended by this test.
    if ((flags & PSYS_KILL_WITH_PARENT) && (flags & PSYS_LINKED) && !IsParentAlive()) {
        SetPSysFlags(flags | PSYS_FINISHED);
        return 1;
    }
    const Matrix44 transform = EmitterTransform();
    t_particle_box box;
    // Starts as finished and one unfinished emitter vetoes it. A system with no emitters thus
    // finishes on its first update, while an emitter without a domain keeps its system running.
    int finished = 1;
    for (size_t index = 0; index < m_emitters.size(); ++index) {
        CParticleEmitter& emitter = *m_emitters[index];
        ParticleList& list = GetList(int(index));
        // Advance comes before IsFinished so that the verdict sees the list after this step: a
        // burst emitted just now counts as live particles.
        emitter.Advance(now, GetStartTime(), transform, list, &box);
        if (!emitter.IsFinished(now, GetStartTime(), list))
            finished = 0;
    }
    if (finished)
        SetPSysFlags(GetPSysFlags() | PSYS_FINISHED);
    // An empty box becomes the node's position ± the margin; any box is extended by it.
    box.Extend(GetWorldTM().GetTranslation(), kNodeMargin);
    // With no particles and the node at (5, 0, 0), the bounds are (4, -1, -1) to (6, 1, 1).
    SetBounds(box.min, box.max);
    return 1;
}

uint32_t CParticleSys2::GetEmitterSortKey(int index, int32_t* order)
{
    CParticleEmitter* emitter = GetEmitter(index);
    *order = emitter ? emitter->GetDef().GetOrder() : 0;
    // Emitters with the same blend factors and texture return the same key, so sorting by it
    // brings them together.
    return emitter ? emitter->GetBatchKey() : 0;
}

int CParticleSys2::AttachToParent(CSceneObject* parent, const char* bone_name)
{
    for (const auto& emitter : m_emitters)
        if (EmissionDomain* domain = emitter->GetDomain())
            domain->Attach(parent);
    return CParticleSystem::AttachToParent(parent, bone_name);
}

void CParticleSys2::DebugDraw(CRendDevice* device)
{
    if (!device)
        return;
    const Matrix44& world = GetWorldTM();
    for (const auto& emitter : m_emitters) {
        const EmissionDomain* domain = emitter->GetDomain();
        if (!domain)
            continue;
        const EmitterDef& def = emitter->GetDef();
        // The offset is given in the node's axes, so it is rotated first and then added to the
        // node's position.
        const Vec3 centre = Vec3Add(world.GetTranslation(), Mat34RotateVector(world, def.offset));
        if (domain->Kind() == EmissionDomain::KIND_BOX) {
            Matrix44 frame = world;
            // Elements 3, 7 and 11 hold the translation; replacing them moves the box to the
            // emitter's origin and keeps the node's rotation.
            frame.m[3] = centre.x;
            frame.m[7] = centre.y;
            frame.m[11] = centre.z;
            t_oriented_box box;
            box.frame = MatrixToRows(frame);
            // The record gives full edge lengths and the oriented box takes half of them: an edge
            // of 4 becomes an extent of 2.
            box.extents[0] = def.box_size.x * 0.5f;
            box.extents[1] = def.box_size.y * 0.5f;
            box.extents[2] = def.box_size.z * 0.5f;
            device->DrawOrientedBox(box, kWhite);
        } else if (domain->Kind() == EmissionDomain::KIND_SPHERE) {
            GuiDrawSphere(device, centre, def.sphere_radius, kWhite);
        }
    }
}
