/*
 * Implements a light probe as a scene object: construction joins it to the light environment and
 * gives it default harmonics, which a record or a copy may then replace. Reading and writing go
 * through the braced-record helpers. Each sample owns its harmonics alone, while the environment
 * lists it by plain pointer, so the destructor has to unlink it.
 */
#include "scene/lighting/light_env_sample.h"

#include "foundation/rtti/link_lists.h"
#include "mesh/lighting/spherical_harmonics.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"
#include "scene/lighting/light_env.h"
#include "scene/object/editor_pick.h"

CRTTI CLightEnvSample::ms_rtti("CLightEnvSample", sizeof(CLightEnvSample), &CSceneObject::ms_rtti);

namespace {

// The constant is there for its initialiser, which adds the factory registration to the scene
// links during static initialisation.
[[maybe_unused]] const int g_light_env_sample_registered = AddSceneLink(RegisterSceneClassFactory<CLightEnvSample>);

}  // namespace

CLightEnvSample::CLightEnvSample(CScene* scene) : CSceneObject(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"add_ambient_top", 0, CV_MEMBER_OFFSET(add_ambient_top), 4, MT_UL, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
        {"add_ambient_bottom", 0, CV_MEMBER_OFFSET(add_ambient_bottom), 4, MT_UL, MF_READ | MF_WRITE | MF_SERIALISE,
         nullptr},
        {"m_sun_occlusion", 0, CV_MEMBER_OFFSET(m_sun_occlusion), 4, MT_F4, MF_READ | MF_SERIALISE, nullptr},
        {"I_SH", 0, CV_MEMBER_OFFSET(I_SH), int32_t(sizeof(I_SH)), MT_Xo, MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 4, "kernel/scene/light/light_env_sample");
    if (CLightEnv* env = scene ? scene->GetLightEnv() : nullptr)
        env->AddSample(this);
    I_SH = new CSphericalHarmonics();
    I_SH->SetFromHemisphereLight(0.0f, -1.0f, 0.0f, 0xFFFF0000u, 0xFF00FF00u, 7);
    SetEntity("lenv_sample");
}

CLightEnvSample::~CLightEnvSample()
{
    // m_env is null when the environment went first, so either may be destroyed before the other.
    if (m_env)
        m_env->RemoveSample(this);
    delete I_SH;
}

CSceneObject* CLightEnvSample::Clone(CScene* scene, int)
{
    auto* copy = NewSceneObject<CLightEnvSample>(scene);
    // Deleting the failed copy also takes it out of the environment it joined on construction.
    if (copy && !copy->CopyFrom(this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

int CLightEnvSample::CopyFrom(CSceneObject* other)
{
    const int copied = CSceneObject::CopyFrom(other);
    // Copies into this sample's own harmonics; sharing the pointer would have both destructors
    // delete it.
    if (auto* sample = dynamic_cast<CLightEnvSample*>(other))
        I_SH->CopyFrom(*sample->I_SH);
    return copied;
}

int CLightEnvSample::Init(CIStream* stream)
{
    return ReadBracedRecord(this, stream);
}

int CLightEnvSample::WriteRecord(COStream* stream)
{
    return WriteBracedRecord(this, stream, kRecordVersion);
}

int CLightEnvSample::GetLocalBounds(Vec3* min, Vec3* max)
{
    *min = Vec3(-kHalfSize, -kHalfSize, -kHalfSize);
    *max = Vec3(kHalfSize, kHalfSize, kHalfSize);
    return 0;
}

int CLightEnvSample::RayPick(t_trace_query& query)
{
    // Only the translation is used, so the box stays axis-aligned whatever the rotation: a sample
    // at x = 10 is picked from 8 to 12.
    const Vec3 centre = GetWorldTM().GetTranslation();
    const Vec3 half(kHalfSize, kHalfSize, kHalfSize);
    return EditorPickBox(this, query, Vec3Sub(centre, half), Vec3Add(centre, half), g_EditorLink.pick_lights);
}
