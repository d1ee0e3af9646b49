/*
 * Holds the choices of the light buffer passes as functions without state: the technique for a
 * material element or a spot light, the half-texel offset and the two sort orders. The passes
 * store the chosen technique in each element and then sort with the matching comparison.
 * DrawElementRuns depends on that order to find long runs of one technique.
 */
#include "rbackend/lightbuf/lightbuf_rules.h"

#include "mesh/meshes/mesh_base.h"
#include "mesh/render_atom.h"
#include "render/shader/shader.h"

#include <cstdint>
#include <tuple>

namespace {

// The steps are offsets into the technique enumeration, so its order must match them. Material
// map, vertex light map and one shadow step add up to a distinct offset from 0 to 11.
constexpr int kMaterialMapStep = 6;
constexpr int kVertexLightMapStep = 3;
constexpr int kSoftShadowStep = 1;
constexpr int kNoCascadeStep = 2;
constexpr int kSoftShadowMapSize = 1024;

const CShader* ShaderOf(const CRElement& element)
{
    const auto* material = static_cast<const CMesh::t_material*>(element.material);
    return material ? material->shader : nullptr;
}

} // namespace

int SelectMaterialTechnique(const CHLSL_Renderer::t_settings& settings, const CRElement& element)
{
    const CShader* shader = ShaderOf(element);
    if (!shader)
        return T_LMAP_INVALID;
    int technique = T_LMAP_COMBINE_DIFF_LIGHTING;
    // For example, a material map and a vertex light map with soft shadows on a cascade receiver
    // give 6 + 3 + 1 = 10 above the base technique.
    if (settings.enable_material_maps && shader->GetMaterialInfo().textures[2])
        technique += kMaterialMapStep;
    if (element.tag & kElementVertexLightMap)
        technique += kVertexLightMapStep;
    if (!settings.lm_separate_csm_rendering || (element.tag & kElementCascadeReceiver))
        technique += settings.enable_soft_shadows ? kSoftShadowStep : 0;
    else
        technique += kNoCascadeStep;
    return technique;
}

int SelectSpotLightTechnique(const CHLSL_Renderer::t_settings& settings, int shadow_map_size)
{
    if (!settings.enable_local_shadows)
        return T_DYNAMIC_SPOTLIGHT_1_CHEAP_NONSHADOWED;
    // A 1024 texel map qualifies for soft shadows, a 512 texel map does not.
    const bool soft = settings.enable_soft_shadows && shadow_map_size >= kSoftShadowMapSize;
    if (settings.enable_material_maps)
        return soft ? T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT_SOFTSHADOWS : T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT;
    return soft ? T_DYNAMIC_SPOTLIGHT_1_CHEAP_SOFTSHADOWS : T_DYNAMIC_SPOTLIGHT_1_CHEAP;
}

void LightBufferUVOffset(int width, int height, float offset[2])
{
    // A 1000 by 500 buffer gives (0.0005, 0.001). A size of zero or less gives 0 instead of a
    // division by zero.
    offset[0] = width > 0 ? 0.5f / float(width) : 0.0f;
    offset[1] = height > 0 ? 0.5f / float(height) : 0.0f;
}

// Tuples compare field by field, which gives std::sort the strict ordering it requires. Pointers
// are compared as integers merely to group equal ones, so their order can differ between program
// runs.
bool CompareLightMapElements(const CRElement* a, const CRElement* b)
{
    const auto key = [](const CRElement* e) {
        return std::make_tuple(e->translucent, e->technique, e->tag & kElementAlphaTested, e->page,
                               reinterpret_cast<uintptr_t>(e->material), reinterpret_cast<uintptr_t>(e->vb));
    };
    return key(a) < key(b);
}

bool CompareMaterialElements(const CRElement* a, const CRElement* b)
{
    const auto key = [](const CRElement* e) {
        return std::make_tuple(e->translucent, e->technique, e->tag & kElementAlphaTested,
                               reinterpret_cast<uintptr_t>(e->material), reinterpret_cast<uintptr_t>(e->vb));
    };
    return key(a) < key(b);
}
