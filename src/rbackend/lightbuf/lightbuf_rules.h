// The decisions of the light buffer and the light-mapped material pass that
// depend on nothing but their inputs: the element flag bits, the technique an
// element or a lit receiver takes, the two element orders and the screen-space
// offset at which the material pass samples the light buffer. Main thread only.
#pragma once

#include "rbackend/renderer/hlsl_renderer.h"

#include <cstdint>

struct CRElement;

// Bits of a render element's tag byte: bit 0 an alpha-tested (or unusable) material, bit 1 a
// vertex light map, bit 2 a receiver of the sun's cascaded shadows.
constexpr uint8_t kElementAlphaTested = 0x1;
constexpr uint8_t kElementVertexLightMap = 0x2;
constexpr uint8_t kElementCascadeReceiver = 0x4;

// The engine vertex format of light-map geometry: position, diffuse colour and two coordinate
// sets (FVF_XYZ | FVF_DIFFUSE | FVF_UV0 | FVF_UV1).
constexpr uint32_t kLightMapVertexFormat = 3081;

// The light-map technique of the element's material pass: T_LMAP_INVALID without a material
// (or one without a shader); else T_LMAP_COMBINE_DIFF_LIGHTING, +6 for a material map
// (enable_material_maps and the material has one), +3 for a vertex light map, then, when
// lm_separate_csm_rendering is clear or the element receives the cascades, +1 with
// enable_soft_shadows, else +2 (no cascades).
int SelectMaterialTechnique(const CHLSL_Renderer::t_settings& settings, const CRElement& element);

// The scene-table technique of a dynamic spot light on a light-mapped receiver: without
// enable_local_shadows the unshadowed one; else the soft-shadowed one when enable_soft_shadows
// is set and the light's shadow map is at least 1024 texels wide, else the cheap one; the
// material-map variants with enable_material_maps.
int SelectSpotLightTechnique(const CHLSL_Renderer::t_settings& settings, int shadow_map_size);

// "LightBuffer_UV_offs": half a texel of a light buffer of the size, (0.5 / w, 0.5 / h). The
// layer keeps Direct3D's pixel-centre rule, so the half texel stays.
void LightBufferUVOffset(int width, int height, float offset[2]);

// The indirect pass's order: translucency byte, technique, alpha-tested bit, page, material,
// vertex buffer, each ascending.
bool CompareLightMapElements(const CRElement* a, const CRElement* b);
// The material pass's order: translucency byte, technique, alpha-tested bit, material, vertex
// buffer, each ascending.
bool CompareMaterialElements(const CRElement* a, const CRElement* b);
