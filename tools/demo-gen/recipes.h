// The recipes the list of outputs names, in one table. A recipe reads its
// parameters and makes a sound, a picture or a text; the output's file
// extension then decides how it is stored (output_writer.h).
#pragma once

#include "recipe_params.h"

#include "platform/image/image.h"

#include <string>
#include <vector>

// Every generated sound is mono at this rate.
constexpr int c_demo_sample_rate = 22050;

enum class ERecipeKind { SOUND, PICTURE, TEXT };

struct t_recipe_result {
    std::vector<float> samples;  // SOUND: mono samples in -1..1
    CImage picture;              // PICTURE: one A8R8G8B8 level
    std::string text;            // TEXT
};

struct t_recipe {
    const char* name;
    ERecipeKind kind;
    // Fills the result; a failure goes through params.Fail.
    void (*make)(CRecipeParams& params, t_recipe_result* result);
};

// The recipe of the name, or null.
const t_recipe* FindRecipe(const std::string& name);

// Sounds (sound_recipes.cpp).
void MakeTone(CRecipeParams& params, t_recipe_result* result);
void MakeNoise(CRecipeParams& params, t_recipe_result* result);
void MakeMelody(CRecipeParams& params, t_recipe_result* result);

// Pictures (picture_recipes.cpp).
void MakePanel(CRecipeParams& params, t_recipe_result* result);
void MakeChecker(CRecipeParams& params, t_recipe_result* result);
void MakeQuarters(CRecipeParams& params, t_recipe_result* result);
void MakeGradient(CRecipeParams& params, t_recipe_result* result);
void MakeCursor(CRecipeParams& params, t_recipe_result* result);
void MakeSilhouette(CRecipeParams& params, t_recipe_result* result);
void MakeGlow(CRecipeParams& params, t_recipe_result* result);
void MakeCube(CRecipeParams& params, t_recipe_result* result);

// The default font (font_recipes.cpp): its atlas and its charset file.
void MakeFontAtlas(CRecipeParams& params, t_recipe_result* result);
void MakeFontCharset(CRecipeParams& params, t_recipe_result* result);

// Meshes (mesh_recipes.cpp): d3dmesh records of primitives and a dmesh record of a skinned figure,
// text, each beginning with its class name.
void MakeBoxMesh(CRecipeParams& params, t_recipe_result* result);
void MakeGridMesh(CRecipeParams& params, t_recipe_result* result);
void MakeCylinderMesh(CRecipeParams& params, t_recipe_result* result);
// A shell model's mesh: eight corners along z (length, width, shader).
void MakeShellMesh(CRecipeParams& params, t_recipe_result* result);
void MakeHemisphereMesh(CRecipeParams& params, t_recipe_result* result);
void MakeRampMesh(CRecipeParams& params, t_recipe_result* result);
void MakeFigureMesh(CRecipeParams& params, t_recipe_result* result);

// The biped skeleton as a sequencer block and its clips as .anim text (anim_recipes.cpp).
void MakeSkeleton(CRecipeParams& params, t_recipe_result* result);
// The skeleton's bone of the name as a skinned mesh names it (the sequencer's number), or -1.
int SkeletonBoneIndex(const char* name);
void MakeAnimClip(CRecipeParams& params, t_recipe_result* result);

// Model files (model_recipes.cpp): the soldier, the one-bone props, the car, the helicopter with its
// vertical-level mesh and the rocket, text.
void MakeModel(CRecipeParams& params, t_recipe_result* result);
// The proving ground's sentry gun and security camera, each with its turning head
// (turret_model_recipes.cpp).
void MakeTurretModel(CRecipeParams& params, t_recipe_result* result);

// The demo level as a scene file in the text form (scene_recipes.cpp).
void MakeDemoLevel(CRecipeParams& params, t_recipe_result* result);
// The intro level: the demo's floor and pillar, two cameras, a trajectory and the sequence "intro"
// that moves the cinematics camera from the one camera to the other (intro_recipes.cpp).
void MakeIntroLevel(CRecipeParams& params, t_recipe_result* result);
// The proving ground: the demo's floor, the player, a gunship, an explosive barrel, a target dummy,
// a loose crate (proving_recipes.cpp), a sentry gun and a security camera (proving_turrets.cpp).
void MakeProvingLevel(CRecipeParams& params, t_recipe_result* result);

// A data-container template of the core's own factory carrying one data extension (scene_recipes.cpp).
void MakeDCTemplate(CRecipeParams& params, t_recipe_result* result);
