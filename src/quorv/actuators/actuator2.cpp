// The actuator base: its member table, its script part, its ends and their attachments, the
// step callbacks and the editable points.
#include "quorv/actuators/actuator2.h"

#include "core/events/core_event.h"
#include "foundation/kernel/assert.h"
#include "foundation/object/observer_mgr.h"
#include "physics/iface/phys_ctx.h"
#include "physics/iface/phys_obj.h"
#include "mesh/render_atom.h"
#include "quorv/actuators/legacy/actuator_legacy.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "render/debugdraw.h"
#include "scene/graph/scene.h"

#include <cfloat>

CRTTI CActuator2::ms_rtti("CActuator2", sizeof(CActuator2), &CGeometryNode::ms_rtti);

namespace {

constexpr const char* kActuatorSource = "plugins/core_physics/quorv/actuators/actuator2";
// PickPoint's answer without a point.
constexpr float kNoPick = 2e21f;

// The affine inverse of a matrix (identity for a degenerate one).
Matrix44 InverseOf(const Matrix44& matrix)
{
    Matrix44 source = matrix, inverse;
    Mat44InverseAffine(source, inverse);
    return inverse;
}

}  // namespace

CActuatorScript::CActuatorScript(CActuator2* node) : CScriptObject(1), m_node(node) {}

// The script object has no name of its own and answers its node's, so a renamed node is seen at
// once.
const char* CActuatorScript::GetName() const
{
    const char* name = m_node->GetName();
    return name ? name : "unknown";
}

int CActuator2::t_step_callback::OnStep(float dt, int phase_bits)
{
    // With m_last_sub_step_only set, calls without the kLastSubStep bit are skipped, so the hook
    // runs just on the last sub-step. The hook gets dt as it was passed for that call.
    if (!(phase_bits & kLastSubStep) && m_last_sub_step_only)
        return 0;
    // Phase 0 is the step before the solve's update and other values the one after;
    // CreateStepCallback and DestroyStepCallback choose their lists by the same test.
    if (m_phase == 0)
        m_owner->OnPreStep(dt);
    else
        m_owner->OnPostStep(dt);
    return 0;
}

CActuator2::CActuator2(CScene* scene) : CGeometryNode(scene), m_script(this)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_prop_correction", 0, CV_MEMBER_OFFSET(m_prop_correction), sizeof(float), MT_F4, MF_READ | MF_WRITE, nullptr},
        {"m_prop_softmix", 0, CV_MEMBER_OFFSET(m_prop_softmix), sizeof(float), MT_F4, MF_READ | MF_WRITE, nullptr},
        {"m_prop_corrvel", 0, CV_MEMBER_OFFSET(m_prop_corrvel), sizeof(float), MT_F4, MF_READ | MF_WRITE, nullptr},
        {"m_prop_corrforce", 0, CV_MEMBER_OFFSET(m_prop_corrforce), sizeof(float), MT_F4, MF_READ | MF_WRITE, nullptr},
        {"m_prop_drawsize", 0, CV_MEMBER_OFFSET(m_prop_drawsize), sizeof(float), MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    // The table and its flag are static, so the members are attached once for the class, not for
    // each instance. A new entry is counted by itself through the sizeof quotient.
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          kActuatorSource);
    // With no body the stored matrix is read as a world matrix, so a fresh end sits unrotated at
    // the world origin.
    for (int end = 0; end < 2; ++end)
        m_attach_tm[end].SetIdentity();
    m_script.RegisterExportFunc("Activate", ScriptActivate, SV_BOOL, SV_PARAMS_FIXED);
}

CActuator2::~CActuator2()
{
    // Drops the observer links while the members ObserveEnd works on still exist. If both ends
    // watch one object, end 0 leaves the link because end 1 still needs it, and end 1 then removes
    // it.
    for (int end = 0; end < 2; ++end)
        ObserveEnd(end, nullptr);
    for (CSharedStr& name : m_body_name)
        name = nullptr;
    m_script.Done();
    NotifyDestroyed();
}

// The cast relies on this function being registered on m_script, which is a CActuatorScript.
int CActuator2::ScriptActivate(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    *result = CScriptValue::Bool(static_cast<CActuatorScript*>(object)->GetNode()->Activate());
    return 1;
}

// Integers are widened to float; a value of any other type counts as 0 rather than as an error.
float CActuator2::ScriptNumber(const CScriptValue& value)
{
    if (value.type == SV_FLOAT)
        return value.value.f;
    if (value.type == SV_INT)
        return float(value.value.i);
    return 0.0f;
}

bool CActuator2::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    // The script part is asked first, and the geometry node gets the call just when the script
    // part declines it.
    return m_script.CVarCall(path, args, result) || CGeometryNode::CVarCall(path, args, result);
}

int CActuator2::CopyFrom(CSceneObject* other)
{
    auto* source = dynamic_cast<CActuator2*>(other);
    // Requires exactly the same class, not a related one. The base copy comes last in the
    // condition, so a wrong source is refused before anything has changed.
    if (!source || source->GetRTTI() != GetRTTI() || !CGeometryNode::CopyFrom(other))
        return 0;
    for (int end = 0; end < 2; ++end) {
        // The attachments are stored in the body's frame, so they can be copied unchanged along
        // with the reference to the same body.
        m_body_ref[end] = source->m_body_ref[end];
        m_attach_tm[end] = source->m_attach_tm[end];
        m_attach_point[end] = source->m_attach_point[end];
        m_body_name[end] = source->m_body_name[end];
        // Has to follow the copy of the reference, which ResolvedBody reads. No search by name
        // happens here.
        ObserveEnd(end, ResolvedBody(end));
    }
    m_prop_correction = source->m_prop_correction;
    m_prop_softmix = source->m_prop_softmix;
    m_prop_corrvel = source->m_prop_corrvel;
    m_prop_corrforce = source->m_prop_corrforce;
    m_prop_drawsize = source->m_prop_drawsize;
    return 1;
}

int CActuator2::WriteRecord(COStream*) { return 1; }

int CActuator2::OnLoaded()
{
    CGeometryNode::OnLoaded();
    return ResolveBodies();
}

// A unit cube around the node's world position: a node at (2, 0, 0) gives (1.5, -0.5, -0.5) to
// (2.5, 0.5, 0.5).
int CActuator2::GetLocalBounds(Vec3* min, Vec3* max)
{
    const Vec3 at = GetWorldTM().GetTranslation();
    *min = Vec3Sub(at, Vec3(0.5f, 0.5f, 0.5f));
    *max = Vec3Add(at, Vec3(0.5f, 0.5f, 0.5f));
    return 0;
}

int CActuator2::RayPick(t_trace_query&) { return 0; }

int CActuator2::CollideShape(t_collide_query&) { return 1; }

int CActuator2::GetRenderAtoms(CRenderAtomRequest* request)
{
    request->count = 0;
    return 1;
}

void CActuator2::ApplyHit(const Vec3&, const Vec3&, float) {}

void CActuator2::HitAt(const Vec3&, float, float, float) {}

int CActuator2::InitFromLegacy(CGeometryNode*) { return 1; }

CActuator* CActuator2::AsLegacy(CGeometryNode* node)
{
    return node && IsKindOfClass(node->GetRTTI(), "CActuator") ? static_cast<CActuator*>(node) : nullptr;
}

// Takes over the legacy ends in their stored form, with no conversion between frames. With base 0
// the correction, softness and draw size properties keep their present values.
void CActuator2::TakeLegacyEnds(CActuator& legacy, int base)
{
    for (int end = 0; end < 2; ++end) {
        m_body_ref[end] = legacy.GetBodyRef(end);
        m_attach_tm[end] = legacy.GetStoredAttachTM(end);
        m_attach_point[end] = legacy.GetStoredAttachPoint(end);
        const char* name = legacy.GetBodyName(end);
        // The name is dereferenced, so it must not be null; an empty one is stored as null.
        m_body_name[end] = *name ? name : nullptr;
        ObserveEnd(end, ResolvedBody(end));
    }
    if (!base)
        return;
    m_prop_correction = legacy.m_prop_correction;
    m_prop_softmix = legacy.m_prop_softmix;
    m_prop_corrvel = legacy.m_prop_corrvel;
    m_prop_corrforce = legacy.m_prop_corrforce;
    m_prop_drawsize = legacy.m_prop_drawsize;
}

// Marks methods that each kind of actuator has to supply. The base versions assert and then return
// neutral values: no points, end -1, or an output matrix left as it was.
void CActuator2::RequireOverride(int line) { AssertFailed(kActuatorSource, line); }

void CActuator2::DrawKindDebug(CRendDevice*) { RequireOverride(__LINE__); }

int CActuator2::GetPointCount()
{
    RequireOverride(__LINE__);
    return 0;
}

void CActuator2::GetPointTM(int, Matrix44*) { RequireOverride(__LINE__); }

int CActuator2::SetPointTM(int, const Matrix44&)
{
    RequireOverride(__LINE__);
    return 0;
}

int CActuator2::GetPointEnd(int)
{
    RequireOverride(__LINE__);
    return -1;
}

// Unlike the methods above, the step hooks may stay empty; they run just for an actuator that has
// created a step callback.
void CActuator2::OnPreStep(float) {}

void CActuator2::OnPostStep(float) {}

void CActuator2::DrawPoints(CRendDevice* device)
{
    const float half = m_prop_drawsize * 0.5f;
    const int count = GetPointCount();
    for (int i = 0; i < count; ++i) {
        Matrix44 point;
        GetPointTM(i, &point);
        GuiDrawBoxCentred(device, 0xff0000, point.GetTranslation(), Vec3(half, half, half));
    }
}

// Finds the point nearest along the ray whose distance from the ray's line is within the draw
// size. With vector (0, 0, 10) from the origin, draw size 0.2 and a point at (0.1, 0, 5), t = 50 /
// 100 = 0.5 and the squared distance 0.01 is within 0.04, so it is picked. Without a hit the
// answer is kNoPick and the index -1.
float CActuator2::PickPoint(const Vec3& origin, const Vec3& vector, int32_t* index)
{
    float best = kNoPick;
    int32_t best_index = -1;
    const float length_sq = Vec3LengthSq(vector);
    const float limit_sq = m_prop_drawsize * m_prop_drawsize;
    const int count = GetPointCount();
    for (int i = 0; i < count; ++i) {
        Matrix44 point;
        GetPointTM(i, &point);
        const Vec3 offset = Vec3Sub(point.GetTranslation(), origin);
        // t counts in lengths of the vector, not in world units. A zero vector gives t = 0, which
        // turns the test into plain distance from the origin.
        const float t = length_sq > 0.0f ? Vec3Dot(offset, vector) / length_sq : 0.0f;
        const float distance_sq = Vec3LengthSq(Vec3Sub(offset, Vec3Scale(vector, t)));
        // Points behind the origin are refused, but t has no upper limit, so points past the
        // vector's end still count. On equal t the earlier index stays.
        if (distance_sq <= limit_sq && t >= 0.0f && (best_index < 0 || t < best)) {
            best = t;
            best_index = i;
        }
    }
    *index = best_index;
    return best;
}

// Follows the reference alone; null when it is empty or its object is not a scene object. GetBody
// also searches by name.
CSceneObject* CActuator2::ResolvedBody(int end) const
{
    return dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_body_ref[end].Get()));
}

CSceneObject* CActuator2::EndBody(CScene* scene, CObjRef& ref, const CSharedStr& name)
{
    // A live reference wins over the name. The name is searched just when the reference yields
    // nothing, and a hit is stored so that the next call needs no search. A miss changes nothing,
    // so an object that appears later can still be found.
    if (auto* body = dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(ref.Get())))
        return body;
    const char* text = name.GetText();
    CSceneObject* found = text && *text && scene ? scene->ObjectForName(text) : nullptr;
    if (found)
        ref = CObjRef(*found->GetSceneObjectRef());
    return found;
}

void CActuator2::SetEndBody(CObjRef& ref, CSharedStr& name, CSceneObject* object)
{
    if (!object) {
        ref = CObjRef();
        return;
    }
    if (object->GetName())
        name = object->GetName();
    ref = CObjRef(*object->GetSceneObjectRef());
}

// Here the name wins, the reverse of EndBody: an end with a name has its reference replaced, or
// cleared if no object bears that name. An end without a name keeps its reference.
void CActuator2::ResolveEndNames(CScene* scene, CObjRef* refs, const CSharedStr* names)
{
    for (int end = 0; end < 2; ++end) {
        const char* name = names[end].GetText();
        if (!name || !*name)
            continue;
        CSceneObject* found = scene ? scene->ObjectForName(name) : nullptr;
        refs[end] = found ? CObjRef(*found->GetSceneObjectRef()) : CObjRef();
    }
}

// Inverse of FromEndFrame: the result is what the body's world matrix must be multiplied by to
// give the world matrix back. Without a body both functions pass the matrix through, so it is
// stored in world space.
Matrix44 CActuator2::ToEndFrame(CSceneObject* body, const Matrix44& world)
{
    return body ? InverseOf(body->GetWorldTM()).Multiply(world) : world;
}

Matrix44 CActuator2::FromEndFrame(CSceneObject* body, const Matrix44& stored)
{
    return body ? body->GetWorldTM().Multiply(stored) : stored;
}

// For example, with an unrotated body at (10, 0, 0) the world point (12, 0, 0) is stored as (2, 0,
// 0). When the body moves to (20, 0, 0), FromEndPoint gives (22, 0, 0).
Vec3 CActuator2::ToEndPoint(CSceneObject* body, const Vec3& world)
{
    return body ? InverseOf(body->GetWorldTM()).TransformPoint(world) : world;
}

Vec3 CActuator2::FromEndPoint(CSceneObject* body, const Vec3& stored)
{
    return body ? body->GetWorldTM().TransformPoint(stored) : stored;
}

void CActuator2::WakeEndModels(CSceneObject* body0, CSceneObject* body1)
{
    for (CSceneObject* body : {body0, body1}) {
        // Null ends and bodies that are not CAnimModel are passed over, so any other kind of body
        // is not woken here.
        if (!body || !IsKindOfClass(body->GetRTTI(), "CAnimModel"))
            continue;
        if (auto* phys = dynamic_cast<CPhysObjBase*>(body->GetPhysObject()))
            phys->Wake();
    }
}

// More than a getter: it may fill in the reference from the name, and it moves the observer link
// to the body it returns.
CSceneObject* CActuator2::GetBody(int end)
{
    CSceneObject* body = EndBody(GetScene(), m_body_ref[end], m_body_name[end]);
    ObserveEnd(end, body);
    return body;
}

void CActuator2::SetBody(int end, CSceneObject* object)
{
    SetEndBody(m_body_ref[end], m_body_name[end], object);
    ObserveEnd(end, ResolvedBody(end));
}

// Keeps m_observed and the scene's observer links in step with the end's body. It has to be called
// after every change of m_body_ref, or OnNotify would miss the destruction of the new body.
void CActuator2::ObserveEnd(int end, CSceneObject* body)
{
    CSceneObject* old = m_observed[end];
    if (old == body)
        return;
    m_observed[end] = body;
    CScene* scene = GetScene();
    if (!scene)
        return;
    // Both ends on one object share its single link.
    if (old && m_observed[1 - end] != old)
        scene->GetObserverMgr().RemoveObserver(old, this);
    if (body)
        scene->GetObserverMgr().AddObserver(body, this);
}

int CActuator2::OnNotify(CCoreEvent* event)
{
    if (!event || !event->Is(CE_OBJECT_DESTROYED))
        return CGeometryNode::OnNotify(event);
    void* subject = event->GetObjectPointer();
    int handled = 0;
    // Both ends are checked without stopping at the first match, since they may be attached to the
    // same object.
    for (int end = 0; end < 2; ++end) {
        CSceneObject* body = m_observed[end];
        if (!subject || subject != body)
            continue;
        // The end's object goes: its attachment is kept where the object last held it, as a world
        // matrix and point, and the name is dropped so that no later object of that name takes
        // the world point for one in its own frame.
        m_attach_tm[end] = FromEndFrame(body, m_attach_tm[end]);
        m_attach_point[end] = FromEndPoint(body, m_attach_point[end]);
        m_body_ref[end] = CObjRef();
        m_body_name[end] = nullptr;
        // Cleared directly rather than through ObserveEnd, so no RemoveObserver is called for the
        // object during its own destruction notice.
        m_observed[end] = nullptr;
        handled = 1;
    }
    return handled ? 1 : CGeometryNode::OnNotify(event);
}

// Stores the matrix relative to the end's current body. The attachment point is kept separately
// and does not follow, and nothing is rebuilt here.
int CActuator2::SetAttachTM(int end, const Matrix44& world)
{
    m_attach_tm[end] = ToEndFrame(GetBody(end), world);
    return 1;
}

int CActuator2::GetAttachTM(int end, Matrix44* out)
{
    *out = FromEndFrame(GetBody(end), m_attach_tm[end]);
    return 1;
}

// Stores the point without rebuilding; SetEndPointTM is the variant that also calls Rebuild.
int CActuator2::SetAttachPoint(int end, const Vec3& world)
{
    m_attach_point[end] = ToEndPoint(GetBody(end), world);
    return 1;
}

int CActuator2::GetAttachPointWorld(int end, Vec3* out)
{
    *out = FromEndPoint(GetBody(end), m_attach_point[end]);
    return 1;
}

int CActuator2::WakeBodies()
{
    WakeEndModels(GetBody(0), GetBody(1));
    return 1;
}

// Null without a scene, without a simulation context, or when the context is of another class.
// Callers must be ready for that.
CQuorvSimCtx* CActuator2::GetSimCtx()
{
    CScene* scene = GetScene();
    CPhysSimCtx* ctx = scene ? scene->GetPhysSimCtx() : nullptr;
    if (!ctx || !IsKindOfClass(ctx->GetRTTI(), "CQuorvSimCtx"))
        return nullptr;
    return static_cast<CQuorvSimCtx*>(ctx);
}

int CActuator2::ResolveBodies()
{
    // Names are resolved first because the observer links follow the references, and Rebuild comes
    // last so that it finds both ends settled. Its result does not affect the answer.
    ResolveEndNames(GetScene(), m_body_ref, m_body_name);
    for (int end = 0; end < 2; ++end)
        ObserveEnd(end, ResolvedBody(end));
    Rebuild(0);
    return 1;
}

// The caller owns the record and must hand it to DestroyStepCallback, as the context is given the
// bare pointer. Null without a Quorv context. LastSubStepOnly() is read once here, so a later
// change does not reach an existing record.
CActuator2::t_step_callback* CActuator2::CreateStepCallback(int phase)
{
    CQuorvSimCtx* ctx = GetSimCtx();
    if (!ctx)
        return nullptr;
    auto* record = new t_step_callback(this, phase, LastSubStepOnly());
    if (phase == 0)
        ctx->AddPreStepUpdater(record);
    else
        ctx->AddPostStepUpdater(record);
    return record;
}

void CActuator2::DestroyStepCallback(t_step_callback* record)
{
    if (!record)
        return;
    // Taken off its list before the delete, or the context would keep a pointer to freed memory.
    // The record's own phase tells which list it is on.
    if (CQuorvSimCtx* ctx = GetSimCtx()) {
        if (record->m_phase == 0)
            ctx->RemovePreStepUpdater(record);
        else
            ctx->RemovePostStepUpdater(record);
    }
    delete record;
}

CActuator2::t_step_callback* CActuator2::CreatePostStepCallback() { return CreateStepCallback(1); }

void CActuator2::DestroyPostStepCallback(t_step_callback* record) { DestroyStepCallback(record); }

CActuator2::t_step_callback* CActuator2::CreatePreStepCallback() { return CreateStepCallback(0); }

void CActuator2::DestroyPreStepCallback(t_step_callback* record) { DestroyStepCallback(record); }

void CActuator2::DrawEditorPrimitive(CRendDevice* device, int code, const Vec3& from, const Vec3& to, float size,
                                     uint32_t colour)
{
    Matrix44 identity;
    identity.SetIdentity();
    t_gui_draw_state state;
    state.flags = 0;
    state.fill = 2;
    state.colour = colour;
    // One array carries both ends and the size: from in elements 0 to 2, to in 3 to 5, size in 6.
    const float points[7] = {from.x, from.y, from.z, to.x, to.y, to.z, size};
    GuiDrawPrimitive(device, identity, code, points, &state);
}

void CActuator2::PlaceNode(const Matrix44& world)
{
    // Placing the node also makes it visible again if it was hidden.
    SetSysFlags(GetSysFlags() & ~SCENE_OBJECT_HIDDEN);
    SetLocalTransformUpdateLinks(world, 1);
    // A node that stays where it is leaves the subdivision untouched above, while its bounds may
    // have changed in place (a rope that sags, swings or widens by its radius from a fixed end):
    // the subdivision takes the new box, or culls and validates against the old one.
    const Vec3* min = nullptr;
    const Vec3* max = nullptr;
    // The same current box is passed as both pairs, since the change lies in the box's contents
    // and not in the node's position.
    if (GetCurrentBoxPtr(&min, &max))
        UpdateSubdivision(*min, *max, *min, *max);
}

// Node and mesh get the same pure translation, so the mesh geometry has to be built relative to
// the point and in unrotated axes.
void CActuator2::PlaceNodeAndMesh(CSceneObject& mesh, const Vec3& point)
{
    Matrix44 placement;
    placement.SetIdentity();
    placement.SetTranslation(point);
    PlaceNode(placement);
    mesh.SetLocalTM(placement, 0);
}

void CActuator2::GetEndPointTM(int index, Matrix44* out, const char* source)
{
    // Set before the index check, so a wrong index still leaves a valid identity matrix in the
    // output.
    out->SetIdentity();
    if (index != 0 && index != 1) {
        AssertFailed(source, __LINE__);
        return;
    }
    Vec3 point;
    GetAttachPointWorld(index, &point);
    // Reports position alone; the rotation held in the end's attachment matrix does not appear.
    out->SetTranslation(point);
}

int CActuator2::SetEndPointTM(int index, const Matrix44& world, const char* source)
{
    if (index != 0 && index != 1) {
        AssertFailed(source, __LINE__);
        return 0;
    }
    // Takes just the translation of the given matrix and drops its rotation. The rebuild then
    // applies the moved end, and its result is the answer.
    SetAttachPoint(index, world.GetTranslation());
    return Rebuild(0);
}
