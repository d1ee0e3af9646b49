/*
 * Implements the scene's light object: its stored parameters, its cone geometry and area of
 * effect, the values handed to the renderer, and editor picking and debug drawing. Radius,
 * colours, intensity and type live in a "params" record reached through ParamOr and SetParam,
 * while cone angles, corona settings and flags are plain members. Construction, transform changes
 * and radius changes queue the light with the manager's spatial cache; the first two also queue it
 * with the manager itself. The spot methods build on GetDirection and GetCone, and the cosines
 * from RecalcCone must be refreshed after the angles change.
 */
#include "scene/lighting/light.h"

#include "core/events/core_event.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/geometry/ray_triangle.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/math/look_at.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/os/ui.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/link_lists.h"
#include "render/debugdraw.h"
#include "render/device/rend_geometry.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"
#include "scene/lighting/light_dist_map.h"
#include "scene/lighting/light_math.h"
#include "scene/lighting/light_mgr.h"
#include "scene/lighting/light_spatial_cache.h"
#include "scene/object/editor_pick.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CRTTI CLight::ms_rtti("CLight", sizeof(CLight), &CSceneObject::ms_rtti);

namespace {

// Degrees to radians. The cone angles are full angles, so users halve them first: 90 degrees
// becomes 45, about 0.785 radians.
constexpr float kDegrees = 3.1415927f / 180.0f;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kOpaqueRed = 0xFFFF0000u;
constexpr int kConeSegments = 15;
// Must change together with kConeSegments, or the ring DrawCone draws no longer closes evenly.
constexpr float kConeStep = 0.41887903f;  // 2 pi / 15
constexpr int kRayCount = 32;

// Exists for its initializer, which registers the class factory during static initialization; the
// value itself is not read here.
[[maybe_unused]] const int g_light_registered = AddSceneLink(RegisterSceneClassFactory<CLight>);

}  // namespace

CLight::CLight(CScene* scene) : CSceneObject(scene), m_dist_map(CLightDistMap::Create())
{
    static bool attached = false;
    // In the MT_XA rows the third field is not an offset but the selector passed to Accessor, so 0
    // to 3 must match the cases there. Those values sit in the parameter record or in single flag
    // bits, where a plain member offset cannot reach them.
    static CRTTI::t_member_dscr members[] = {
        {"fallof", 0, CV_MEMBER_OFFSET(fallof), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"hotspot", 0, CV_MEMBER_OFFSET(hotspot), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"max_v_corona_size", 0, CV_MEMBER_OFFSET(m_corona.max_v_size), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"min_v_corona_size", 0, CV_MEMBER_OFFSET(m_corona.min_v_size), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"max_h_corona_size", 0, CV_MEMBER_OFFSET(m_corona.max_h_size), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"min_h_corona_size", 0, CV_MEMBER_OFFSET(m_corona.min_v_size), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"min_corona_dist", 0, CV_MEMBER_OFFSET(m_corona.min_dist), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"max_corona_dist", 0, CV_MEMBER_OFFSET(m_corona.max_dist), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"corona_glow_scale", 0, CV_MEMBER_OFFSET(m_corona.glow_scale), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"offs_x", 0, CV_MEMBER_OFFSET(m_corona.offs_x), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"offs_y", 0, CV_MEMBER_OFFSET(m_corona.offs_y), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"offs_z", 0, CV_MEMBER_OFFSET(m_corona.offs_z), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"enable_corona", 0, CV_MEMBER_OFFSET(m_corona.enable), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"flags", 0, CV_MEMBER_OFFSET(flags), 4, MT_I, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
        {"m_AOE_min", 0, CV_MEMBER_OFFSET(m_AOE_min), int32_t(sizeof(Vec3)), MT_DB, MF_SERIALISE, nullptr},
        {"m_AOE_max", 0, CV_MEMBER_OFFSET(m_AOE_max), int32_t(sizeof(Vec3)), MT_DB, MF_SERIALISE, nullptr},
        {"fadeout_start_dist", 0, CV_MEMBER_OFFSET(fadeout_start_dist), 4, MT_F4, MF_READ | MF_WRITE | MF_SERIALISE,
         nullptr},
        {"fadeout_end_dist", 0, CV_MEMBER_OFFSET(fadeout_end_dist), 4, MT_F4, MF_READ | MF_WRITE | MF_SERIALISE,
         nullptr},
        {"direct_lighting_scale", 0, CV_MEMBER_OFFSET(direct_lighting_scale), 4, MT_F4,
         MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
        {"m_dist_map", 0, CV_MEMBER_OFFSET(m_dist_map), int32_t(sizeof(void*)), MT_Xo, MF_SERIALISE, nullptr},
        {"type", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CLight::Accessor},
        {"radius", 0, 1, 4, MT_XA, MF_READ | MF_WRITE, &CLight::Accessor},
        {"lightmaps_only", 0, 2, 4, MT_XA, MF_READ | MF_WRITE, &CLight::Accessor},
        {"cast_shadows", 0, 3, 4, MT_XA, MF_READ | MF_WRITE, &CLight::Accessor},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "kernel/scene/lighting/light");
    // The cosines are derived from the angles, so they are computed once here to agree with the
    // initial fallof and hotspot.
    RecalcCone();
    m_shadow_matrix.SetIdentity();
    int32_t size = 0;
    // The size is checked here because SetParam copies to an offset without any bounds test of its
    // own.
    if (GetNodeData("CLight", "params", &size) && size >= kParamSize)
        SetParam(PARAM_RADIUS, kConstructedRadius);
    if (CLightSpatialCacheImpl* cache = SpatialCache())
        cache->AddChangedLight(this);
    // Runs after the radius is written, so the area of effect is built from the constructed value.
    ComputeAOE(GetRadius());
    if (CLightMgr* manager = Manager()) {
        manager->RegisterLight(this);
        manager->AddChangedLight(this);
    }
}

CLight::~CLight()
{
    // Observers are told first, while the distance map and the registrations still exist.
    if (CScene* scene = GetScene()) {
        CCoreEvent going(CE_RENDERER_EVENT);
        scene->GetObserverMgr().Notify(this, &going);
    }
    delete m_dist_map;
    m_dist_map = nullptr;
    // The cache and the manager are given this pointer in the constructor, so both must drop it
    // before the object goes away.
    if (CLightSpatialCacheImpl* cache = SpatialCache())
        cache->RemoveChangedLight(this);
    if (CLightMgr* manager = Manager())
        manager->UnregisterLight(this);
}

CLightMgr* CLight::Manager() const { return GetScene() ? GetScene()->GetLightMgr() : nullptr; }

// Null without a scene, a manager or a cache; callers then skip the notification.
CLightSpatialCacheImpl* CLight::SpatialCache() const
{
    CLightMgr* manager = Manager();
    return manager ? manager->GetSpatialCache() : nullptr;
}

// ---- the parameter record ----

uint8_t* CLight::Params()
{
    // Looked up on every use: reading or copying records replaces the buffers.
    CDDE_RecordStore* store = GetRecordStore();
    // Null is an expected answer: ParamOr turns it into the fallback and SetParam drops the write.
    // The pointer must not be kept across calls that may replace the record.
    return store ? store->FindValue("CLight", "params") : nullptr;
}

// Copies with memcpy because the record is raw bytes, with no promise that an offset is aligned
// for T. The fallback covers a missing record only; the offset is not checked against the record's
// size.
template <typename T>
T CLight::ParamOr(int32_t offset, T fallback)
{
    const uint8_t* params = Params();
    if (!params)
        return fallback;
    T value;
    memcpy(&value, params + offset, sizeof(T));
    return value;
}

// Without a record the value is silently lost, and the matching getter goes on returning its
// fallback.
template <typename T>
void CLight::SetParam(int32_t offset, T value)
{
    if (uint8_t* params = Params())
        memcpy(params + offset, &value, sizeof(T));
}

float CLight::GetRadius() { return ParamOr(PARAM_RADIUS, 100.0f); }

void CLight::SetRadius(float r)
{
    // A negative radius is ignored rather than clamped, so the old one stays; zero is accepted.
    if (r < 0.0f)
        return;
    SetParam(PARAM_RADIUS, r);
    // Makes the next GetLocalBounds call report a change, since the box is derived from the
    // radius.
    m_state &= uint8_t(~LIGHT_BOUNDS_REPORTED);
    if (CLightSpatialCacheImpl* cache = SpatialCache())
        cache->AddChangedLight(this);
}

uint32_t CLight::GetColor() { return ParamOr(PARAM_COLOR, 0xFFFFFFFFu); }
void CLight::SetColor(uint32_t argb) { SetParam(PARAM_COLOR, argb); }
uint32_t CLight::GetColor2() { return ParamOr(PARAM_COLOR2, 0u); }
void CLight::SetColor2(uint32_t argb) { SetParam(PARAM_COLOR2, argb); }
float CLight::GetIntensity() { return ParamOr(PARAM_INTENSITY, 1.0f); }
// Out-of-range values are clamped, not refused: -1 is stored as 0.
void CLight::SetIntensity(float x) { SetParam(PARAM_INTENSITY, Clamp(x, 0.0f, kMaxIntensity)); }
int CLight::GetLightType() { return ParamOr(PARAM_TYPE, int32_t(LIGHT_OMNI)); }

void CLight::SetType(int32_t type)
{
    // The range test relies on LIGHT_OMNI being the lowest type and LIGHT_BOX the highest; other
    // values leave the type as it was.
    if (type >= LIGHT_OMNI && type <= LIGHT_BOX)
        SetParam(PARAM_TYPE, type);
}

void CLight::SetCastShadows(int on)
{
    // The two bits are switched as a pair. Accessor's selector 2, in contrast, changes
    // LIGHT_LIGHTMAPS_ONLY alone.
    const int32_t both = LIGHT_LIGHTMAPS_ONLY | LIGHT_CAST_SHADOWS;
    flags = on ? flags | both : flags & ~both;
}

// Direction 0 reads into the tuple, any other value writes from it. A wrong object type, an
// unknown selector or a value that cannot be fetched gives 0 and leaves the light unchanged. A
// fetched value that the setter ignores still gives 1: writing radius -5 keeps the old radius.
int CLight::Accessor(void* object, int32_t selector, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CLight*>(static_cast<CBaseObject*>(object));
    if (!self)
        return 0;
    if (direction == 0) {
        switch (selector) {
        case 0: return value->SetInt(0, self->GetLightType());
        case 1: return value->SetFloat(0, self->GetRadius());
        case 2: return value->SetBool(0, self->GetLightmapsOnly());
        case 3: return value->SetBool(0, self->GetCastShadows());
        default: return 0;
        }
    }
    int32_t integer = 0;
    float number = 0.0f;
    switch (selector) {
    case 0:
        if (!value->GetInt(0, &integer))
            return 0;
        self->SetType(integer);
        return 1;
    case 1:
        if (!value->GetFloat(0, &number))
            return 0;
        self->SetRadius(number);
        return 1;
    case 2:
        if (!value->GetBool(0, &integer))
            return 0;
        self->flags = integer ? self->flags | LIGHT_LIGHTMAPS_ONLY : self->flags & ~LIGHT_LIGHTMAPS_ONLY;
        return 1;
    case 3:
        if (!value->GetBool(0, &integer))
            return 0;
        self->SetCastShadows(integer);
        return 1;
    default:
        return 0;
    }
}

// ---- scene-object operations ----

bool CLight::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    const char* command = nullptr;
    if (args.GetSize() >= 1 && args.GetString(0, &command) && command) {
        // A recognised command is answered here and never reaches the base class; an unknown
        // string falls through to it. SwitchOn sets the intensity to 1 and does not bring back the
        // value held before SwitchOff.
        bool known = true;
        if (strcmp(command, "SwitchOn") == 0)
            SetIntensity(1.0f);
        else if (strcmp(command, "SwitchOff") == 0)
            SetIntensity(0.0f);
        else if (strcmp(command, "CoronaOn") == 0)
            m_corona.enable = 1;
        else if (strcmp(command, "CoronaOff") == 0)
            m_corona.enable = 0;
        else
            known = false;
        if (known) {
            result.SetBool(0, 1);
            return true;
        }
    }
    return CSceneObject::CVarCall(path, args, result);
}

CSceneObject* CLight::Clone(CScene* scene, int)
{
    CLight* copy = NewSceneObject<CLight>(scene);
    if (!copy)
        return nullptr;
    // A failed copy is deleted at once, so the caller sees either a complete light or null.
    if (!copy->CopyFrom(this)) {
        delete copy;
        return nullptr;
    }
    copy->RecalcCone();
    return copy;
}

int CLight::CopyFrom(CSceneObject* other)
{
    // A source that is not a light skips this block and has just its scene-object part copied. The
    // record values, such as radius and colour, are not among the members handled here.
    if (auto* light = dynamic_cast<CLight*>(other)) {
        fallof = light->fallof;
        hotspot = light->hotspot;
        m_fallof_cos = light->m_fallof_cos;
        m_hotspot_cos = light->m_hotspot_cos;
        m_corona = light->m_corona;
        fadeout_start_dist = light->fadeout_start_dist;
        fadeout_end_dist = light->fadeout_end_dist;
        direct_lighting_scale = light->direct_lighting_scale;
        flags = light->flags;
        // Copies the map's contents, not the pointer: each light deletes its own map in its
        // destructor.
        if (m_dist_map && light->m_dist_map)
            m_dist_map->CopyFrom(light->m_dist_map);
    }
    return CSceneObject::CopyFrom(other);
}

int CLight::Init(CIStream* stream)
{
    return ReadBracedRecord(this, stream);
}

int CLight::WriteRecord(COStream* stream)
{
    return WriteBracedRecord(this, stream, kRecordVersion);
}

int CLight::OnLoaded()
{
    // Loading can replace fallof and hotspot after the constructor derived the cosines from the
    // initial ones.
    RecalcCone();
    return CSceneObject::OnLoaded();
}

int CLight::GetLocalBounds(Vec3* min, Vec3* max)
{
    const float r = GetRadius();
    *min = Vec3(-r, -r, -r);
    *max = Vec3(r, r, r);
    // Returns 1 on the first call after a radius or transform change and 0 on later ones; the box
    // is written either way. It is a cube around the radius for all light types, spots included.
    const int changed = (m_state & LIGHT_BOUNDS_REPORTED) ? 0 : 1;
    m_state |= LIGHT_BOUNDS_REPORTED;
    return changed;
}

int CLight::PreTMChange(const Matrix44& new_local, const Matrix44* old_local)
{
    if (CLightMgr* manager = Manager())
        manager->AddChangedLight(this);
    // The bounds are flagged and both change lists filled before the base class handles the new
    // matrix, whose result is returned.
    m_state &= uint8_t(~LIGHT_BOUNDS_REPORTED);
    if (CLightSpatialCacheImpl* cache = SpatialCache())
        cache->AddChangedLight(this);
    return CSceneObject::PreTMChange(new_local, old_local);
}

void CLight::GetPickBox(Vec3* min, Vec3* max)
{
    // A one-unit cube unless the light is a box, whose three stored floats are full sizes: 4, 2, 6
    // gives half extents 2, 1, 3. The box is aligned to the world axes, so the light's rotation
    // has no effect on it.
    Vec3 half(0.5f, 0.5f, 0.5f);
    if (GetLightType() == LIGHT_BOX)
        half = Vec3(ParamOr(PARAM_BOX_SIZE, 1.0f) * 0.5f, ParamOr(PARAM_BOX_SIZE + 4, 1.0f) * 0.5f,
                    ParamOr(PARAM_BOX_SIZE + 8, 1.0f) * 0.5f);
    const Vec3 p = GetWorldPosition();
    *min = Vec3Sub(p, half);
    *max = Vec3Add(p, half);
}

int CLight::RayPick(t_trace_query& query)
{
    // Every trace that reaches the light asks; the box reads the light's records, so only picks build it.
    if (!EditorPickApplies(query, g_EditorLink.pick_lights))
        return 0;
    Vec3 min, max;
    GetPickBox(&min, &max);
    return EditorPickBox(this, query, min, max, g_EditorLink.pick_lights);
}

int CLight::Validate(CBaseObject* log)
{
    // The state bit keeps the message box to one per light, however often validation runs. An
    // invalid box does not change the returned result.
    if (!IsAOEValid() && !(m_state & LIGHT_AOE_REPORTED)) {
        m_state |= LIGHT_AOE_REPORTED;
        InfoBox("Light \"%s\" has invalid AOE AABB", GetName() ? GetName() : "");
    }
    return CSceneObject::Validate(log);
}

int CLight::GetDDEClassNames(const char** names, int* count, int capacity)
{
    // The light's own name goes in before the base class's names; if it cannot be appended, the
    // base is not asked and the result is 0.
    return AppendDDEClassName(names, count, capacity, "CLight") &&
                   CSceneObject::GetDDEClassNames(names, count, capacity)
               ? 1
               : 0;
}

// ---- geometry ----

void CLight::RecalcCone()
{
    // Uses half the full angle: a fallof of 90 gives cos 45 degrees, about 0.707.
    m_fallof_cos = std::cos(fallof * 0.5f * kDegrees);
    m_hotspot_cos = std::cos(hotspot * 0.5f * kDegrees);
}

// Points at the first reference target when there is one, otherwise along the light's own Z axis.
// The result is not normalised: a target 10 units away gives a vector of length 10, so callers
// that need a unit vector must scale it.
Vec3 CLight::GetDirection()
{
    const Vec3 p = GetWorldPosition();
    if (const std::list<t_ref_target>* targets = GetRefTargets(); targets && !targets->empty()) {
        if (auto* target = static_cast<CSceneObject*>(static_cast<CBaseObject*>(targets->front().target.Get())))
            return Vec3Sub(target->GetWorldTM().GetTranslation(), p);
    }
    return GetWorldTM().GetAxisZ();
}

Matrix44 CLight::GetSpotViewProj(float z_near, float z_far)
{
    const Vec3 p = GetWorldPosition();
    Matrix44 view, projection;
    BuildLookAtMatrix(p, Vec3Add(p, GetDirection()), Vec3(0.0f, 1.0f, 0.0f), 0.0f, view);
    // Passing fallof for both angles makes the frustum square around the round cone.
    BuildPerspective(&projection, fallof, fallof, z_near, z_far);
    // The view is the right-hand factor because points are column vectors here: it is applied
    // first, then the projection.
    return projection.Multiply(view);
}

void CLight::GetSpotFrustumPlanes(float planes[6][4], float z_near, float z_far)
{
    PlanesFromMatrix(GetSpotViewProj(z_near, z_far), planes, 1);
}

CLight::t_cone CLight::GetCone(float full_angle)
{
    t_cone cone;
    cone.apex = GetWorldPosition();
    cone.axis = GetDirection();
    // Needed because GetDirection's length depends on the target's distance, while the base centre
    // below is placed by scaling a unit axis.
    Vec3Normalize(cone.axis);
    cone.length = GetRadius();
    // With radius 10 and a full angle of 90 the rim is 10 * tan 45 = 10. The angle must stay below
    // 180, where the tangent grows without bound and then turns negative.
    cone.rim = cone.length * std::tan(full_angle * 0.5f * kDegrees);
    MakePerpendicularBasis(cone.axis, cone.u, cone.v);
    cone.base = Vec3Add(cone.apex, Vec3Scale(cone.axis, cone.length));
    return cone;
}

void CLight::GetSpotAABB(Vec3* min, Vec3* max)
{
    const t_cone cone = GetCone(fallof);
    const Vec3& c = cone.base;
    const Vec3 u = Vec3Scale(cone.u, cone.rim), v = Vec3Scale(cone.v, cone.rim);
    *min = Vec3(1e9f, 1e9f, 1e9f);
    *max = Vec3(-1e9f, -1e9f, -1e9f);
    // The box starts inverted at plus and minus 1e9, so the first point sets both corners. The
    // points are the apex, the base centre and four rim points along u and v.
    for (const Vec3& point : {cone.apex, c, Vec3Add(c, u), Vec3Sub(c, u), Vec3Add(c, v), Vec3Sub(c, v)})
        AABBExtendByPoint(min, max, point);
}

void CLight::GetSpotOBB(ObbRecord* box)
{
    const t_cone cone = GetCone(fallof);
    const Vec3 centre = Vec3Add(cone.apex, Vec3Scale(cone.axis, cone.length * 0.5f));
    const Vec3 axes[3] = {cone.u, cone.v, cone.axis};
    // Each row holds one axis, with a component of the centre in its fourth column; the half
    // extents follow in m[12] to m[14]. For radius 10 and a fallof of 90 the centre lies 5 along
    // the axis and the half extents are 10, 10 and 5.
    for (int i = 0; i < 3; ++i) {
        box->m[4 * i] = axes[i].x;
        box->m[4 * i + 1] = axes[i].y;
        box->m[4 * i + 2] = axes[i].z;
        box->m[4 * i + 3] = Vec3Get(centre, i);
    }
    box->m[12] = cone.rim;
    box->m[13] = cone.rim;
    box->m[14] = cone.length * 0.5f;
    box->m[15] = 1.0f;
}

void CLight::ComputeAOE(float r)
{
    // Only the omni case uses r; a spot takes its length from GetRadius through GetCone.
    switch (GetLightType()) {
    case LIGHT_OMNI:
        m_AOE_min = Vec3(-r, -r, -r);
        m_AOE_max = Vec3(r, r, r);
        break;
    case LIGHT_SPOT:
        GetSpotAABB(&m_AOE_min, &m_AOE_max);
        break;
    default:
        break;  // a box light's box comes with its stored members
    }
}

void CLight::GetWorldAOEBox(Vec3* min, Vec3* max)
{
    const Vec3 p = GetWorldPosition();
    *min = Vec3Add(p, m_AOE_min);
    *max = Vec3Add(p, m_AOE_max);
}

int CLight::IsAOEValid() const
{
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = Vec3Get(m_AOE_min, axis), hi = Vec3Get(m_AOE_max, axis);
        // Written as a negated comparison so that NaN also fails. A box that is flat on one axis
        // is invalid, and so is one still holding the 1e9 starting values of GetSpotAABB.
        if (!(hi > lo) || lo == 1e9f || hi == -1e9f)
            return 0;
    }
    return 1;
}

float CLight::GetEffectiveRadius()
{
    const float radius = GetRadius();
    // A negative map distance means the map gives no limit. With a radius of 100, a map distance
    // of 40 yields 40 and one of 250 yields 100.
    if (m_dist_map && m_dist_map->GetMaxDist() >= 0.0f)
        return std::min(m_dist_map->GetMaxDist(), radius);
    return radius;
}

int CLight::CalcOBBVisibility(const ObbRecord& box, float* fraction)
{
    CV_PERF_MONITOR("CLight_CalcOBBVisibility", "Render");
    // Without a map the result is 0 and *fraction is not written, so callers must not read it
    // then.
    if (!m_dist_map)
        return 0;
    return m_dist_map->CalcOBBVisibility(box, GetWorldPosition(), fraction);
}

// ---- the renderer's values ----

void CLight::GetShaderConstants(Vec3* position, float color[4], float color2[4], float range[4])
{
    *position = GetWorldPosition();
    // Intensity 2 with a fade of 0.5 gives 2 * 0.25 * 0.5 = 0.25. The factor scales all four
    // components of both colours, alpha included.
    const float s = GetIntensity() * 0.25f * m_fade;
    ColorToFloat4(GetColor(), color);
    ColorToFloat4(GetColor2(), color2);
    for (int i = 0; i < 4; ++i) {
        color[i] *= s;
        color2[i] *= s;
    }
    range[0] = 0.0f;
    range[1] = 0.0f;
    range[2] = ParamOr(PARAM_RANGE, 0.0f);
    range[3] = GetRadius();
}

void CLight::SetTemporary(int on)
{
    m_state = on ? uint8_t(m_state | LIGHT_TEMPORARY) : uint8_t(m_state & ~LIGHT_TEMPORARY);
}

void CLight::SetFadeBytes(float a, float b)
{
    // Clamping first keeps the rounded result within a byte; 0.5 becomes 127.5, which lround takes
    // up to 128.
    m_fade_bytes[0] = uint8_t(std::lround(Clamp(a, 0.0f, 1.0f) * 255.0f));
    m_fade_bytes[1] = uint8_t(std::lround(Clamp(b, 0.0f, 1.0f) * 255.0f));
}

int CLight::SetSpotMaskSlot(int32_t n)
{
    m_mask_slot = n;
    return 1;
}

int CLight::SetSpotMaskChannel(int32_t n)
{
    m_mask_channel = n;
    return 1;
}

void CLight::SetShadowMatrix(const Matrix44& matrix, const float vector[4])
{
    m_shadow_matrix = matrix;
    // Copies exactly four floats, so the caller's array must hold at least that many.
    std::copy(vector, vector + 4, m_shadow_vector);
}

void CLight::GetShadowMatrix(Matrix44* matrix, float vector[4]) const
{
    *matrix = m_shadow_matrix;
    std::copy(m_shadow_vector, m_shadow_vector + 4, vector);
}

// ---- debug drawing ----

void CLight::DrawCone(CRendDevice* device, float full_angle, uint32_t colour)
{
    const t_cone cone = GetCone(full_angle);
    const Vec3& p = cone.apex;
    Vec3 box_min, box_max;
    GetWorldAOEBox(&box_min, &box_max);
    Vec3 points[kConeSegments];
    for (int i = 0; i < kConeSegments; ++i) {
        const float a = float(i) * kConeStep;
        points[i] = Vec3Add(cone.base, Vec3Add(Vec3Scale(cone.u, cone.rim * std::cos(a)),
                                               Vec3Scale(cone.v, cone.rim * std::sin(a))));
        Vec3 hit;
        // The segment runs from the rim towards the apex; where it meets the area-of-effect box
        // the hit replaces the rim point, so the line drawn from the apex stops there.
        if (SegmentIntersectsAABB(box_min, box_max, points[i], p, &hit))
            points[i] = hit;
        GuiDrawLine(device, p, points[i], colour);
    }
    // A second pass, because each edge needs its neighbour's final, possibly clipped, position.
    // The modulo joins point 14 back to point 0.
    for (int i = 0; i < kConeSegments; ++i)
        GuiDrawLine(device, points[i], points[(i + 1) % kConeSegments], colour);
}

void CLight::DrawDebug(CRendDevice* device)
{
    const bool selected = (GetSysFlags() & SCENE_OBJECT_SELECTED) != 0;
    const uint32_t colour = selected ? kOpaqueRed : kOpaqueWhite;
    Vec3 min, max;
    GetPickBox(&min, &max);
    GuiDrawBox(device, colour, min, max);
    if (GetLightType() == LIGHT_SPOT) {
        DrawCone(device, fallof, colour);
        // The inner cone is drawn at half brightness to tell it from the fallof cone.
        DrawCone(device, hotspot, ScaleColor(colour, 0.5f));
    }
    // The record is tested because GetRadius would otherwise return its fallback of 100 and the
    // sphere would show a radius the light does not have.
    if (selected && Params())
        GuiDrawSphere(device, GetWorldPosition(), GetRadius(), colour);
}

void CLight::DrawDistMap(CRendDevice* device)
{
    if (!m_dist_map)
        return;
    // A spot limits the rays to its cone, given as a half angle in radians; other types draw them
    // without that limit.
    if (GetLightType() == LIGHT_SPOT)
        m_dist_map->DrawRaysInCone(device, GetWorldPosition(), kRayCount, kOpaqueRed, GetDirection(),
                                   fallof * 0.5f * kDegrees);
    else
        m_dist_map->DrawRays(device, GetWorldPosition(), kRayCount, kOpaqueRed);
}

void CLight::DrawSpotFrustum(CRendDevice* device, uint32_t colour)
{
    // The far plane uses the effective radius, so the drawn frustum shortens when the distance map
    // reaches less far than the light's radius.
    Matrix44 view_proj = GetSpotViewProj(0.01f, GetEffectiveRadius());
    Matrix44 inverse;
    // The frustum's corners: the clip-space cube's corners carried back through the inverse.
    if (!Matrix44Inverse(view_proj, inverse))
        return;
    Vec3 corners[8];
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 is (1, -1,
        // 1). Depth runs from 0 to 1, while x and y run from -1 to 1.
        const float clip[4] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f, 1.0f};
        float world[4] = {};
        for (int row = 0; row < 4; ++row) {
            for (int k = 0; k < 4; ++k)
                world[row] += inverse.m[4 * row + k] * clip[k];
        }
        // Undoing a perspective projection leaves a w other than 1, so the division is what turns
        // the result into a world position.
        corners[i] = Vec3(world[0] / world[3], world[1] / world[3], world[2] / world[3]);
    }
    for (const auto& edge : kBoxEdges)
        GuiDrawLine(device, corners[edge[0]], corners[edge[1]], colour);
}
