/*
 * Exposes lighting and atmosphere values of a scene as animatable members, and provides a second
 * controller that has no member table of its own. For the first, a member's position in the name
 * table is its index; the accessor receives that index, asks the two lookup helpers for the
 * address of the live value, and reads or writes through it. The controller caches nothing, so a
 * write lands in the scene's own data and a read sees changes made elsewhere.
 */
#include "cinematics/controllers/ctrl_scene_params.h"

#include "cinematics/controllers/animatable_targeted.h"
#include "cinematics/controllers/controller_kinds.h"
#include "core/attribute/attr_set.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

CRTTI CAnimatableSceneParams::ms_rtti("CAnimatableSceneParams", sizeof(CAnimatableSceneParams),
                                      &CAnimatableBase::ms_rtti);
CRTTI CAnimatablePostprocessFX::ms_rtti("CAnimatablePostprocessFX", sizeof(CAnimatablePostprocessFX),
                                        &CAnimatableBase::ms_rtti);

namespace {

[[maybe_unused]] const int g_scene_params_kind = AddControllerKind(CAnimatableSceneParams::kFactoryName);
[[maybe_unused]] const int g_postprocess_kind = AddControllerKind(CAnimatablePostprocessFX::kFactoryName);
[[maybe_unused]] const int g_scene_params_registered = AddSceneLink(RegisterSceneClassFactory<CAnimatableSceneParams>);
[[maybe_unused]] const int g_postprocess_registered = AddSceneLink(RegisterSceneClassFactory<CAnimatablePostprocessFX>);

// The float a scene-parameter index reaches in the scene, or null (an index without value).
float* SceneParamFloat(CScene* scene, int32_t index)
{
    // The scene must not be null, nor its settings for index 3; SceneParamAccessor checks both
    // before calling.
    t_scene_water& water = scene->GetWater();
    switch (index) {
    // The address is used as a float, so the setting has to be stored as one. A null address is
    // passed on and ends as a failed access.
    case 3: return static_cast<float*>(scene->GetSettings()->GetValueAddress("Environment\\Sun intensity"));
    case 6: return &water.m_amb_occl_scale;
    case 7: return &water.m_amb_occl_bias;
    case 8: return &water.m_atmosphere_sun_intensity;
    case 9: return &water.m_atmosphere_sun_rayleigh_scattering;
    case 10: return &water.m_atmosphere_mie_scattering;
    case 11: return &water.m_atmosphere_mie_scattering_dir;
    case 12: return &water.m_atmosphere_in_scattering;
    default: return nullptr;
    }
}

// The colour setting of index 4 or 5, or null.
uint32_t* SceneParamColor(CScene* scene, int32_t index)
{
    const char* path = index == 4 ? "Environment\\Default sun color" : index == 5 ? "Environment\\Specular color" : nullptr;
    return path ? static_cast<uint32_t*>(scene->GetSettings()->GetValueAddress(path)) : nullptr;
}

}  // namespace

int CAnimatableLookBase::Init(CIStream* stream) { return InitBraced(stream); }

int CAnimatableLookBase::WriteRecord(COStream* stream) { return WriteBraced(stream); }

CAnimatableSceneParams::CAnimatableSceneParams(CScene* scene) : CAnimatableLookBase(scene)
{
    static bool attached = false;
    // The order must agree with the lookup helpers: "atm_rayleigh_scat" is the tenth name, index
    // 9, which SceneParamFloat maps to the Rayleigh scattering value. Inserting a name in the
    // middle would shift the indices after it.
    static const char* const names[kMembers] = {
        "sun_dirx",          "sun_diry",         "sun_dirz",          "sun_intensity",
        "sun_color",         "sun_color_specular", "amb_occl_scale",  "amb_occl_bias",
        "atm_sun_intensity", "atm_rayleigh_scat", "atm_mie_scat",     "atm_mie_dir",
        "atm_inscatter",     "water_shallow_color", "water_deep_color", "water_deep_dist_scl"};
    static CRTTI::t_member_dscr members[kMembers];
    // Skipped once the table is attached. The slot that holds a byte offset for plain members
    // carries the index here.
    for (int32_t i = 0; !attached && i < kMembers; ++i)
        members[i] = {names[i], 0, i, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableSceneParams::SceneParamAccessor};
    AttachMemberTableOnce(attached, this, ms_rtti, members, kMembers, "kernel/scene/animation/controllers/scene_params");
    SetEntity(kEntityClass);
    InitParams();
}

CSceneObject* CAnimatableSceneParams::Clone(CScene* scene, int) { return CloneController(this, scene); }

int CAnimatableSceneParams::SceneParamAccessor(void* object, int32_t index, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CAnimatableSceneParams*>(static_cast<CBaseObject*>(object));
    CScene* scene = self ? self->GetScene() : nullptr;
    if (!scene || !scene->GetSettings())
        return 0;
    if (float* number = SceneParamFloat(scene, index)) {
        if (!direction)
            return value->SetFloat(0, *number) ? 1 : 0;
        return value->GetFloat(0, number) ? 1 : 0;
    }
    if (uint32_t* colour = SceneParamColor(scene, index)) {
        // The bits pass unchanged through the signed item: a colour of 0xFFFFFFFF reads as -1, and
        // writing -1 stores 0xFFFFFFFF again.
        if (!direction)
            return value->SetInt(0, int32_t(*colour)) ? 1 : 0;
        int32_t packed = 0;
        if (!value->GetInt(0, &packed))
            return 0;
        *colour = uint32_t(packed);
        return 1;
    }
    return 0;
}

CAnimatablePostprocessFX::CAnimatablePostprocessFX(CScene* scene) : CAnimatableLookBase(scene)
{
    // The entity class has to be bound first, since InitParams builds the tracks from it.
    SetEntity(kEntityClass);
    InitParams();
}

CSceneObject* CAnimatablePostprocessFX::Clone(CScene* scene, int) { return CloneController(this, scene); }
