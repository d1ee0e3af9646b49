// Two look controllers without target whose tracks come from their entity
// classes:
//
// CAnimatableSceneParams ("animatable_scene_params", entity class
// "anim_ctrl_scene_params") drives the lighting and atmosphere of the scene
// that owns it through sixteen accessor members (index: member → value):
//   0-2  "sun_dirx", "sun_diry", "sun_dirz"        every access fails
//   3    "sun_intensity"        the setting "Environment\Sun intensity" (float)
//   4    "sun_color"            the setting "Environment\Default sun color" (32-bit colour as int)
//   5    "sun_color_specular"   the setting "Environment\Specular color" (likewise)
//   6-12 "amb_occl_scale", "amb_occl_bias", "atm_sun_intensity", "atm_rayleigh_scat",
//        "atm_mie_scat", "atm_mie_dir", "atm_inscatter"   the scene's water-and-atmosphere floats
//   13-15 "water_shallow_color", "water_deep_color", "water_deep_dist_scl"   every access fails
// A float member takes a float or an int item, a colour an int or a bool item; any other item
// fails and changes nothing.
//
// CAnimatablePostprocessFX ("animatable_postprocess_fx", entity class
// "anim_ctrl_postprocess_fx") resolves its tracks' paths from the core itself
// (first element "renderer", "scene", "sndsys", ...), so a track changes that
// variable for the whole engine, whatever scene the controller is in.
//
// Records: the tag, "{", INTEGER 1, the CAnimatableBase record, "}" (any version is read).
// Main thread only.
#pragma once

#include "cinematics/controllers/animatable_base.h"

// What the two look controllers share: no target, the plain record.
class CAnimatableLookBase : public CAnimatableBase {
public:
    explicit CAnimatableLookBase(CScene* scene) : CAnimatableBase(scene) {}
    int NeedsTarget() override { return 0; }
    // "{", INTEGER version (any), the CAnimatableBase record, "}" → 1; 0 at a wrong token.
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;
};

class CAnimatableSceneParams : public CAnimatableLookBase {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animatable_scene_params";
    static constexpr const char* kEntityClass = "anim_ctrl_scene_params";
    static constexpr int32_t kMembers = 16;

    // Registers the member table (once), binds the entity class and builds the tracks.
    explicit CAnimatableSceneParams(CScene* scene);
    CSceneObject* Clone(CScene* scene, int flag = 0) override;

private:
    static int SceneParamAccessor(void* object, int32_t index, CNTuple* value, int direction);
};

class CAnimatablePostprocessFX : public CAnimatableLookBase {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animatable_postprocess_fx";
    static constexpr const char* kEntityClass = "anim_ctrl_postprocess_fx";

    // Binds the entity class and builds the tracks.
    explicit CAnimatablePostprocessFX(CScene* scene);
    CSceneObject* Clone(CScene* scene, int flag = 0) override;

protected:
    CBaseObject* GetParamPathStart() override { return nullptr; }
};
