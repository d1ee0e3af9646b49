/*
 * Maps a recipe's name to the function that makes its output, through one constant table and a
 * linear search over it. A caller looks the name up, then calls the row's make with the parameters
 * and a result to fill.
 */
#include "recipes.h"

namespace {

// The kind must match the result field that make fills: MakeDemoLevel sets result->text, so its
// row says TEXT. Declaring a maker in recipes.h does not make it findable; it needs a row here.
const t_recipe c_recipes[] = {
    {"tone", ERecipeKind::SOUND, MakeTone},
    {"noise", ERecipeKind::SOUND, MakeNoise},
    {"melody", ERecipeKind::SOUND, MakeMelody},
    {"panel", ERecipeKind::PICTURE, MakePanel},
    {"checker", ERecipeKind::PICTURE, MakeChecker},
    {"quarters", ERecipeKind::PICTURE, MakeQuarters},
    {"gradient", ERecipeKind::PICTURE, MakeGradient},
    {"cursor", ERecipeKind::PICTURE, MakeCursor},
    {"silhouette", ERecipeKind::PICTURE, MakeSilhouette},
    {"glow", ERecipeKind::PICTURE, MakeGlow},
    {"cube", ERecipeKind::PICTURE, MakeCube},
    {"font_atlas", ERecipeKind::PICTURE, MakeFontAtlas},
    {"font_charset", ERecipeKind::TEXT, MakeFontCharset},
    {"box_mesh", ERecipeKind::TEXT, MakeBoxMesh},
    {"grid_mesh", ERecipeKind::TEXT, MakeGridMesh},
    {"cylinder_mesh", ERecipeKind::TEXT, MakeCylinderMesh},
    {"hemisphere_mesh", ERecipeKind::TEXT, MakeHemisphereMesh},
    {"ramp_mesh", ERecipeKind::TEXT, MakeRampMesh},
    {"figure_mesh", ERecipeKind::TEXT, MakeFigureMesh},
    {"skeleton", ERecipeKind::TEXT, MakeSkeleton},
    {"model", ERecipeKind::TEXT, MakeModel},
    {"turret_model", ERecipeKind::TEXT, MakeTurretModel},
    {"anim", ERecipeKind::TEXT, MakeAnimClip},
    {"demo_level", ERecipeKind::TEXT, MakeDemoLevel},
    {"intro_level", ERecipeKind::TEXT, MakeIntroLevel},
    {"proving_level", ERecipeKind::TEXT, MakeProvingLevel},
    {"dc_template", ERecipeKind::TEXT, MakeDCTemplate},
};

}  // namespace

const t_recipe* FindRecipe(const std::string& name)
{
    // Compares contents, case-sensitively: "Tone" does not find "tone". With duplicate names the
    // earlier row would win.
    for (const t_recipe& recipe : c_recipes)
        if (name == recipe.name)
            return &recipe;
    return nullptr;
}
