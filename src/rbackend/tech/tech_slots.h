// The renderer's named techniques and standard parameters, resolved once at
// start-up so that the frame passes index them by position: three slot
// tables (light map, scene, post effects) whose techniques enter the
// technique tree under fixed keys (base + position), eight system techniques
// held directly, and 26 standard parameter handles of the main effect. The
// effects are the renderer's five system effects, in the order of
// ERendererEffect. A missing technique leaves its slot at -1 (the frame
// passes fall back to "T_OUTDOOR_INVALID" or "T_LMAP_INVALID"), a missing
// system technique its entry empty, a missing parameter its handle null;
// each is reported once. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "render/render_types.h"

#include <cstdint>

class CDX9_HLSL_Shader;
class CRTechTree;

enum ERendererEffect : int32_t {
    REFFECT_SHADING = 0,
    REFFECT_SYSTEM = 1,
    REFFECT_SHADOWS = 2,
    REFFECT_IMG_PROCESS = 3,
    REFFECT_LIGHTMAP = 4,
    REFFECT_COUNT = 5,
};

enum ETechSlotTable : int32_t { TST_LIGHTMAP = 0, TST_SCENE = 1, TST_POST = 2, TST_COUNT = 3 };

constexpr int kLightmapSlots = 23;
constexpr int kSceneSlots = 92;
constexpr int kPostSlots = 14;
constexpr int kSystemTechniques = 8;
constexpr int kStdParams = 27;
// Tree keys of the tables: base + position.
constexpr uint32_t kLightmapKeyBase = 66535;
constexpr uint32_t kSceneKeyBase = 67535;
constexpr uint32_t kPostKeyBase = 68535;

// Positions of the scene table the frame passes name: the 17 named techniques first, the 64
// dynamic-light techniques from T_DLIGHT_FIRST, then the 11 closing ones.
enum ESceneTechnique : int32_t {
    T_OUTDOOR_DX9_TERRAIN = 0,
    T_OUTDOOR_DX9_CSM_TERRAIN = 1,
    T_OUTDOOR_DX9_CSM_TERRAIN_SOFT_SHADOWS = 2,
    T_WATER_CSM = 3,
    T_WATER_CSM_SOFT_SHADOWS = 4,
    T_DX9_SKY = 5,
    T_OUTDOOR_SIMPLE = 7,
    T_OUTDOOR_SIMPLE_LM_VERTEX = 8,
    T_DLIGHT_FIRST = 17,
    T_DECAL = 81,
    T_OUTDOOR_INVALID = 82,
    T_OUTDOOR_EDITOR_SELECTED_OBJ = 83,
    T_WIREFRAME_OVERLAY = 84,
    T_ZFILL = 85,
    T_ZFILL_DEPTH_CLAMP = 86,
    T_OCCL_QUERY = 87,
    T_COLOR_BLUE = 88,
    T_COLOR_GREEN = 89,
    T_COLOR_YELLOW = 90,
    T_COLOR_RED = 91,
};

// Positions of the post-effect table, in the order of its names.
enum EPostTechnique : int32_t {
    T_RADIAL_BLUR_PS2 = 0,
    T_RADIAL_BLUR_PS3 = 1,
    T_POISSON_BLUR_PS2 = 2,
    T_POISSON_BLUR_PS3 = 3,
    T_BRIGHT_PASS_FILTER = 4,
    T_GAUSSIAN_BLUR_H_PS2 = 5,
    T_GAUSSIAN_BLUR_H_PS3 = 6,
    T_GAUSSIAN_BLUR_V_PS2 = 7,
    T_GAUSSIAN_BLUR_V_PS3 = 8,
    T_ADD_BLOOM_GLOW = 9,
    T_DOWNSAMPLE_4 = 10,
    T_EXPLOSION_RADIAL_BLUR_PS_1_1 = 11,
    T_EXPLOSION_RADIAL_BLUR_PS2 = 12,
    T_EXPLOSION_RADIAL_BLUR_PS3 = 13,
};

// Positions of the light-map table the light-buffer and material passes name: the indirect
// light, then the twelve material combinations from T_LMAP_COMBINE_DIFF_LIGHTING (+1 soft
// shadows, +2 without cascades, +3 vertex light map, +6 material map), and the stand-by.
enum ELightmapTechnique : int32_t {
    T_LMAP_AMBIENT_SKY = 6,
    T_LMAP_AMBIENT_SKY_TRANSPARENT = 7,
    T_LMAP_COMBINE_DIFF_LIGHTING = 10,
    T_LMAP_INVALID = 22,
};

// Positions of the scene table the light buffer's dynamic spot lights take.
enum ESpotLightTechnique : int32_t {
    T_DYNAMIC_SPOTLIGHT_1_CHEAP = 11,
    T_DYNAMIC_SPOTLIGHT_1_CHEAP_SOFTSHADOWS = 12,
    T_DYNAMIC_SPOTLIGHT_1_CHEAP_NONSHADOWED = 13,
    T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT = 14,
    T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT_SOFTSHADOWS = 15,
};

// Standard parameters of the main effect, in the order the frame passes index them.
enum EStdParam : int32_t {
    SP_SH_LIGHTING, SP_LIGHT_PLANE, SP_CAM_PLANE, SP_SHADOW_COLOR, SP_LIGHT_DIR, SP_VIEW_DIR, SP_VIEWER_POS,
    SP_WORLD, SP_VIEW, SP_PROJ, SP_VIEW_PROJ, SP_ATMOSPHERE_PARAMS, SP_DBG_COLOR, SP_SUN_COLOR, SP_SKY_COLOR,
    SP_SUN_SPECULAR_COLOR, SP_TERRAIN_MIN, SP_TERRAIN_MAX, SP_TERRAIN_U_SCALE, SP_TERRAIN_V_SCALE,
    SP_POINT_LIGHTS, SP_SPOT_LIGHTS, SP_LIGHTING_PARAMS, SP_WATER_PARAMS, SP_CSM_PARAMS, SP_TWO_SIDED_LIGHTING,
    SP_BASE_MAP_WEIGHT,
};

// The number of slots of a table, and the name of slot i (null outside the table).
int TechSlotCount(int table);
const char* TechSlotName(int table, int slot);
// The system technique k: its name and the effect that holds it.
const char* SystemTechniqueName(int k);
int SystemTechniqueEffect(int k);
const char* StdParamName(int k);

// A technique of an effect, or none (effect null).
struct t_system_technique {
    int32_t technique = -1;
    CDX9_HLSL_Shader* effect = nullptr;
};

class CTechSlots : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    CTechSlots();
    // Fills the three tables from their effects (null: every slot missing) and adds the found
    // techniques to the tree under their keys; "Missing r-technique %s" for each one missing.
    void ResolveTechniqueSlots(CDX9_HLSL_Shader* const effects[REFFECT_COUNT], CRTechTree* tree);
    // "%s: undefined rendering technique "%s"" for each system technique missing.
    void ResolveSystemTechniques(CDX9_HLSL_Shader* const effects[REFFECT_COUNT]);
    // The handles of the main effect; "%s: undefined shader param "%s"" for each one missing.
    void ResolveStandardParams(CDX9_HLSL_Shader* shading);

    // The key of slot i of a table, -1 when its technique is missing.
    int32_t GetSlotKey(int table, int slot) const;
    const t_system_technique& GetSystemTechnique(int k) const { return m_system[k]; }
    FxHandle GetStdParam(int k) const { return m_params[k]; }

private:
    int32_t m_lightmap[kLightmapSlots];
    int32_t m_scene[kSceneSlots];
    int32_t m_post[kPostSlots];
    t_system_technique m_system[kSystemTechniques];
    FxHandle m_params[kStdParams] = {};
};
