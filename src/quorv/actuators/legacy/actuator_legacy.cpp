// The legacy actuator: its member table, kinds and their defaults, its script part, its ends and
// its editor handles.
#include "quorv/actuators/legacy/actuator_legacy.h"

#include "foundation/kernel/assert.h"
#include "foundation/memory/malloc_wrap.h"
#include "foundation/rtti/link_lists.h"
#include "quorv/actuators/actuator2.h"
#include "quorv/actuators/actuator_pick.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/joints/quorv_joint.h"
#include "quorv/ropeex/quorv_ropeex.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/subdivision/scene_queries.h"

// Keeps one legacy actuator's settings, ends and built objects consistent. SetKind clears the node
// through Release(1), then fills in the kind's defaults, and OnLoaded links the ends before
// Rebuild uses them. Attach matrices and points are stored in the frame of the end's object and
// converted on the way in and out, so the editor handles follow the bodies. Release is the common
// teardown for a kind change and for destruction, and it copes with a node that has no simulation
// context.
CRTTI CActuator::ms_rtti("CActuator", sizeof(CActuator), &CGeometryNode::ms_rtti);

namespace {

// The variable exists for its initialiser, which registers the class factory during static
// initialisation.
[[maybe_unused]] const int g_actuator_legacy_registered = AddSceneLink(RegisterSceneClassFactory<CActuator>);

constexpr const char* kLegacySource = "plugins/core_physics/quorv/actuators/actuator";

Matrix44 LegacyPointTM(const Vec3& point)
{
    Matrix44 out;
    out.SetIdentity();
    out.SetTranslation(point);
    return out;
}

}  // namespace

// The offset and size come from the class itself, so a row stays right when members move; only the
// type code must be kept in step by hand.
#define LEGACY_MEMBER(name, type)                                                                                      \
    {#name, 0, CV_MEMBER_OFFSET(name), sizeof(CActuator::name), type, MF_READ | MF_WRITE, nullptr}

CActuatorLegacyScript::CActuatorLegacyScript(CActuator* node) : CScriptObject(1), m_node(node) {}

const char* CActuatorLegacyScript::GetName() const
{
    // Only a null name is replaced; an empty one is returned as it is.
    const char* name = m_node->GetName();
    return name ? name : "unknown";
}

CActuator::CActuator(CScene* scene, CRendDevice* device) : CActuatorMesh(scene, device), m_script(this)
{
    // Flag and table are static, so one pair serves all nodes however many are constructed.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        LEGACY_MEMBER(m_prop_correction, MT_F4),      LEGACY_MEMBER(m_prop_softmix, MT_F4),
        LEGACY_MEMBER(m_prop_corrvel, MT_F4),         LEGACY_MEMBER(m_prop_corrforce, MT_F4),
        LEGACY_MEMBER(m_prop_drawsize, MT_F4),        LEGACY_MEMBER(m_prop_rope_length, MT_F4),
        LEGACY_MEMBER(m_prop_rope_shader, MT_SP),     LEGACY_MEMBER(m_prop_rope_nsegments, MT_I),
        LEGACY_MEMBER(m_prop_rope_npoints, MT_I),     LEGACY_MEMBER(m_prop_rope_r, MT_F4),
        LEGACY_MEMBER(m_prop_rope_needupdate, MT_B4), LEGACY_MEMBER(m_prop_ropeex_length, MT_F4),
        LEGACY_MEMBER(m_prop_ropeex_r, MT_F4),        LEGACY_MEMBER(m_prop_ropeex_nsegments, MT_I),
        LEGACY_MEMBER(m_prop_ropeex_dampening, MT_F4), LEGACY_MEMBER(m_prop_ropeex_density, MT_F4),
        LEGACY_MEMBER(m_prop_ropeex_shader, MT_SP),   LEGACY_MEMBER(m_prop_hinge_limitlo, MT_F4),
        LEGACY_MEMBER(m_prop_hinge_limithi, MT_F4),   LEGACY_MEMBER(m_prop_hinge_limitcf, MT_F4),
        LEGACY_MEMBER(m_prop_hinge_limitcv, MT_F4),   LEGACY_MEMBER(m_prop_bs_limitxlo, MT_F4),
        LEGACY_MEMBER(m_prop_bs_limitxhi, MT_F4),     LEGACY_MEMBER(m_prop_bs_limitylo, MT_F4),
        LEGACY_MEMBER(m_prop_bs_limityhi, MT_F4),     LEGACY_MEMBER(m_prop_bs_limitzlo, MT_F4),
        LEGACY_MEMBER(m_prop_bs_limitzhi, MT_F4),     LEGACY_MEMBER(m_prop_bs_limitcf, MT_F4),
        LEGACY_MEMBER(m_prop_bs_limitcv, MT_F4),      LEGACY_MEMBER(m_prop_bs_damping, MT_F4),
        LEGACY_MEMBER(m_prop_slider_limitlo, MT_F4),  LEGACY_MEMBER(m_prop_slider_limithi, MT_F4),
        LEGACY_MEMBER(m_prop_slider_limitcf, MT_F4),  LEGACY_MEMBER(m_prop_slider_limitcv, MT_F4),
        LEGACY_MEMBER(m_prop_slider_dampening, MT_F4), LEGACY_MEMBER(m_prop_slider_elevator, MT_B4),
        LEGACY_MEMBER(m_prop_pushwarp_impulse, MT_F4),
    };
    // The count comes from the array, 37 rows at present, so adding a row needs no second edit.
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          kLegacySource);
    for (Matrix44& tm : m_attach_tm)
        tm.SetIdentity();
    // The declared signatures matter to the handlers: ScriptElevatorMove reads values[0] and
    // values[1] without checking a count, velocity first and force second.
    m_script.RegisterExportFunc("Activate", ScriptActivate, SV_BOOL, SV_PARAMS_FIXED);
    m_script.RegisterExportFunc("ElevatorMove", ScriptElevatorMove, SV_BOOL, SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
}

#undef LEGACY_MEMBER

CActuator::~CActuator()
{
    // The joint, rope and shader names are raw pointers that no member destructor frees, so they
    // must go here, while the script part and the mesh base still exist.
    Release(1);
    m_script.Done();
    NotifyDestroyed();
}

int CActuator::ScriptActivate(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    *result = CScriptValue::Bool(static_cast<CActuatorLegacyScript*>(object)->GetNode()->Activate());
    // The handler answers 1 even when Activate returns 0; the script sees that outcome as false in
    // the result value.
    return 1;
}

int CActuator::ScriptElevatorMove(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // The cast holds because this handler is exported only on m_script, which is a
    // CActuatorLegacyScript.
    CActuator* node = static_cast<CActuatorLegacyScript*>(object)->GetNode();
    *result = CScriptValue::Bool(node->ElevatorMove(CActuator2::ScriptNumber(params->values[0]),
                                                    CActuator2::ScriptNumber(params->values[1])));
    return 1;
}

bool CActuator::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    // The script part is asked first; the base class gets the call only when the script part does
    // not take it.
    return m_script.CVarCall(path, args, result) || CActuatorMesh::CVarCall(path, args, result);
}

int CActuator::SetKind(int32_t kind)
{
    // A full release comes first because the cases below overwrite the shader pointers, which
    // would leak otherwise. It also clears the ends, so bodies and attach matrices have to be set
    // after SetKind.
    Release(1);
    m_kind = kind;
    m_prop_drawsize = 2.0f;
    m_prop_correction = 0.1f;
    m_prop_softmix = 0.0f;
    m_prop_corrvel = 1.0f;
    m_prop_corrforce = 1.0f;
    const char* entity = nullptr;
    switch (kind) {
    case KIND_ROPE:
        m_prop_rope_length = 10.0f;
        m_prop_rope_nsegments = 10;
        m_prop_rope_npoints = 5;
        m_prop_rope_r = 0.5f;
        m_prop_rope_needupdate = 0;
        // The node owns this heap copy and Release(1) frees it with delete[], so a literal must
        // never be stored here directly.
        m_prop_rope_shader = StrDup(kDefaultShader);
        entity = "actuator_rope";
        break;
    case KIND_BALLSOCKET:
        m_prop_bs_limitxlo = m_prop_bs_limitylo = m_prop_bs_limitzlo = -45.0f;
        m_prop_bs_limitxhi = m_prop_bs_limityhi = m_prop_bs_limitzhi = 45.0f;
        m_prop_bs_limitcf = 0.1f;
        m_prop_bs_limitcv = 0.0f;
        m_prop_bs_damping = 0.0f;
        entity = "actuator_ballsocket";
        break;
    case KIND_SLIDER:
        // Slider limits are distances along the Z axis of attach matrix 1, not degrees as for the
        // hinge and ball-socket.
        m_prop_slider_limitlo = -50.0f;
        m_prop_slider_limithi = 50.0f;
        m_prop_slider_limitcf = 2e21f;
        m_prop_slider_limitcv = 1.0f;
        m_prop_slider_dampening = 0.1f;
        // Release does not touch the running flag, so a node that becomes a slider again clears it
        // here.
        m_elevator_running = 0;
        entity = "actuator_slider";
        break;
    case KIND_HINGE:
        m_prop_hinge_limitlo = -45.0f;
        m_prop_hinge_limithi = 45.0f;
        m_prop_hinge_limitcf = 2e21f;
        m_prop_hinge_limitcv = 1.0f;
        entity = "actuator_hinge";
        break;
    case KIND_ROPEEX:
        m_prop_ropeex_length = 15.0f;
        m_prop_ropeex_r = 1.0f;
        m_prop_ropeex_nsegments = 5;
        m_prop_ropeex_dampening = 0.1f;
        m_prop_ropeex_density = 0.1f;
        m_prop_ropeex_shader = StrDup(kDefaultShader);
        entity = "actuator_ropeex";
        break;
    case KIND_PUSHWARP:
        m_prop_pushwarp_impulse = 1.0f;
        entity = "actuator_pushwarp";
        break;
    default:
        // Kinds 0, 6 and 8 end here: the node is already released, with the kind stored and the
        // base defaults set, but no entity is bound.
        return 0;
    }
    // A data gap is the level's fault: the node goes on without its entity.
    if (!SetEntity(entity))
        Error("CActuator: the entity definition \"%s\" cannot be bound", entity);
    return 1;
}

// With full at 0 only the built objects go, while ends and shader names stay for the next build.
// Pointers are nulled as they are freed, so repeated calls do no harm.
void CActuator::Release(int full)
{
    CQuorvSimCtx* ctx = GetSimCtx();
    // The listener is taken out of the context before reset frees it, or the context would keep a
    // dangling pointer. An entry of -1 counts as not listed and needs no removal.
    if (m_postStep && m_postStep->m_list_entry != -1 && ctx)
        ctx->RemovePostStepUpdater(m_postStep.get());
    m_postStep.reset();
    if (m_joint) {
        if (ctx)
            ctx->DestroyJoint(m_joint);
        else
            delete m_joint;
        m_joint = nullptr;
    }
    if (m_rope) {
        // The rope is destroyed through its own context, so this works even when GetSimCtx finds
        // none.
        m_rope->GetCtx()->DestroyPhysObj(m_rope);
        m_rope = nullptr;
    }
    if (full) {
        delete[] m_prop_rope_shader;
        m_prop_rope_shader = nullptr;
        delete[] m_prop_ropeex_shader;
        m_prop_ropeex_shader = nullptr;
        // Reference and name are cleared together, since GetBody looks an end up by both. The
        // attach points keep their values.
        for (int end = 0; end < 2; ++end) {
            m_body_ref[end] = CObjRef();
            m_attach_tm[end].SetIdentity();
            m_body_name[end] = nullptr;
        }
    }
    // The qualified name is needed: Release(int) hides the base version, which takes no argument.
    CActuatorMesh::Release();
}

CQuorvSimCtx* CActuator::GetSimCtx()
{
    CScene* scene = GetScene();
    CPhysSimCtx* ctx = scene ? scene->GetPhysSimCtx() : nullptr;
    // The class is checked before the static_cast, so a scene run by another physics context
    // yields null, not a wrongly typed pointer.
    if (!ctx || !IsKindOfClass(ctx->GetRTTI(), "CQuorvSimCtx"))
        return nullptr;
    return static_cast<CQuorvSimCtx*>(ctx);
}

int CActuator::OnLoaded()
{
    CActuatorMesh::OnLoaded();
    // Names must become references before Rebuild, which works from the ends. The result of
    // Rebuild is ignored, so loading succeeds even if nothing could be built.
    CActuator2::ResolveEndNames(GetScene(), m_body_ref, m_body_name);
    Rebuild();
    return 1;
}

CBaseObject* CActuator::GetPhysObject() { return m_kind == KIND_ROPEEX ? m_rope : nullptr; }

int CActuator::RayPick(t_trace_query& query)
{
    if (m_kind != KIND_ROPEEX || !m_rope || !query.start || !query.end)
        return 0;
    Vec3 normal;
    CQuorvRBody* segment = nullptr;
    const float t = m_rope->RayTest(*query.start, *query.end, &normal, &segment);
    // Accepts fractions above 0 and up to 1: 0.25 and 1.0 are hits, 0 and 1.2 are misses. The
    // negated comparison also rejects NaN.
    if (!(t > 0.0f) || t > 1.0f)
        return 0;
    return WriteActuatorHit(this, query, t);
}

// ---- ends ----

CSceneObject* CActuator::GetBody(int end) { return CActuator2::EndBody(GetScene(), m_body_ref[end], m_body_name[end]); }

void CActuator::SetBody(int end, CSceneObject* object)
{
    // The stored attach matrix and point are not converted, so changing the object moves them in
    // the world; set the body first, then the attachments.
    CActuator2::SetEndBody(m_body_ref[end], m_body_name[end], object);
}

int CActuator::SetAttachTM(int end, const Matrix44& world)
{
    m_attach_tm[end] = CActuator2::ToEndFrame(GetBody(end), world);
    return 1;
}

int CActuator::GetAttachTM(int end, Matrix44* out)
{
    *out = CActuator2::FromEndFrame(GetBody(end), m_attach_tm[end]);
    return 1;
}

int CActuator::SetAttachPoint(int end, const Vec3& world)
{
    // With an unrotated body at (10,0,0), world point (12,0,0) is stored as (2,0,0); once the body
    // is at (20,0,0), it reads back as (22,0,0). The end index is not checked and must be 0 or 1.
    m_attach_point[end] = CActuator2::ToEndPoint(GetBody(end), world);
    return 1;
}

int CActuator::GetAttachPointWorld(int end, Vec3* out)
{
    *out = CActuator2::FromEndPoint(GetBody(end), m_attach_point[end]);
    return 1;
}

int CActuator::WakeBodies()
{
    CActuator2::WakeEndModels(GetBody(0), GetBody(1));
    return 1;
}

// ---- the editor handles ----

int CActuator::GetHandleCount() const
{
    // These counts must agree with the indexes GetPointTM handles: a slider has a matrix and a
    // point per end plus two limits, making 6.
    switch (m_kind) {
    case KIND_ROPE:
    case KIND_ROPEEX:
    case KIND_PUSHWARP:
        return 2;
    case KIND_BALLSOCKET:
        return 4;
    case KIND_SLIDER:
        return 6;
    case KIND_HINGE:
        return 3;
    default:
        return 0;
    }
}

void CActuator::GetPointTM(int index, Matrix44* out)
{
    // Starting from identity gives the paths below that write nothing a defined result.
    out->SetIdentity();
    Vec3 point;
    switch (m_kind) {
    case KIND_ROPE:
    case KIND_ROPEEX:
    case KIND_PUSHWARP:
        if (index != 0 && index != 1) {
            AssertFailed(kLegacySource, __LINE__);
            return;
        }
        GetAttachPointWorld(index, &point);
        *out = LegacyPointTM(point);
        return;
    case KIND_BALLSOCKET:
    case KIND_SLIDER:
        // Even indexes are matrices and odd ones points, with index / 2 as the end: 2 gives matrix
        // 1, 3 gives point 1.
        if (index == 0 || index == 2) {
            GetAttachTM(index / 2, out);
        } else if (index == 1 || index == 3) {
            GetAttachPointWorld(index / 2, &point);
            *out = LegacyPointTM(point);
        } else if (m_kind == KIND_SLIDER && (index == 4 || index == 5)) {
            GetAttachTM(1, out);
            // The handle sits at the limit's distance along Z from attach frame 1. With the
            // defaults and that frame at the origin, unrotated, handle 4 is at (0,0,50) and handle
            // 5 at (0,0,-50).
            const float along = index == 4 ? m_prop_slider_limithi : m_prop_slider_limitlo;
            out->SetTranslation(Vec3Add(out->GetTranslation(), Vec3Scale(out->GetAxisZ(), along)));
        } else {
            // Ball-socket indexes 4 and 5 also land here and get the world origin.
            out->SetTranslation(Vec3());
        }
        return;
    case KIND_HINGE:
        // A hinge shows a matrix for end 0 only; indexes 1 and 2 are the points of ends 0 and 1.
        if (index == 0) {
            GetAttachTM(0, out);
        } else if (index == 1 || index == 2) {
            GetAttachPointWorld(index - 1, &point);
            *out = LegacyPointTM(point);
        }
        return;
    default:
        return;
    }
}
