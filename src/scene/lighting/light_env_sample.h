// CLightEnvSample ("light_env_sample"): a light probe placed in a level. It
// keeps the ambient light arriving at its position as spherical harmonics,
// two extra ambient colours (from above and from below) and how much of the
// sun it sees; the values come with the level's stored members (nothing here
// bakes them). It joins its scene's light environment when made and leaves
// it when deleted; the environment's tree finds samples by position.
//
// Lifecycle: made for its scene (red light from above, green from below,
// entity class "lenv_sample"), read from its record or copied, deleted with
// the scene or by the editor. Main thread only.
#pragma once

#include "scene/object/scene_object.h"

#include <list>

class CLightEnv;
class CSphericalHarmonics;

class CLightEnvSample : public CSceneObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "light_env_sample";
    static constexpr int32_t kRecordVersion = 5;
    static constexpr float kHalfSize = 2.0f;  // local bounds and pick box

    // Joins the scene's light environment; the member table is attached on the first sample.
    explicit CLightEnvSample(CScene* scene);
    // Leaves the light environment.
    ~CLightEnvSample() override;

    // Always written under the factory name, however it was made.
    const char* GetFactoryName() const override { return kFactoryName; }
    // A new sample in the scene copied from this one, or null.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    // The scene-object copy, then a sample's spherical harmonics (not its ambient colours or its
    // sun occlusion) → the scene-object copy's answer.
    int CopyFrom(CSceneObject* other) override;
    // "{", any INTEGER, the scene-object record (with the reflected members), "}" → 1, or 0.
    int Init(CIStream* stream) override;
    // "{", 5, the scene-object record, "}" → 1, or 0.
    int WriteRecord(COStream* stream) override;
    // The cube -2..2 → 0 (it never changes).
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // An editor pick of the box of half-size 2 around the world position.
    int RayPick(t_trace_query& query) override;

    CSphericalHarmonics* GetSH() const { return I_SH; }
    float GetSunOcclusion() const { return m_sun_occlusion; }

    // Reflected members.
    uint32_t add_ambient_top = 0;
    uint32_t add_ambient_bottom = 0;
    float m_sun_occlusion = 0.0f;
    // Owned; a pointer member because the serialiser reads the nested object through it.
    CSphericalHarmonics* I_SH = nullptr;

private:
    friend class CLightEnv;
    CLightEnv* m_env = nullptr;                  // null once the environment is gone
    std::list<CLightEnvSample*>::iterator m_entry;  // in the environment's list
};
