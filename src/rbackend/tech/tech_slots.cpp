/*
 * Turns the fixed name tables below into slots, and each slot into a tree key, an effect/technique
 * pair or a parameter handle. ResolveTechniqueSlots walks the light-map, scene and post tables,
 * asks the matching effect for each name, stores the key in the slot and adds the technique to the
 * tree under that key. ResolveSystemTechniques and ResolveStandardParams fill their arrays
 * directly, without the tree. The getters then only index these arrays, so the resolve calls must
 * come first. A name's position is its identity: the enums in the header number the same order.
 */
#include "rbackend/tech/tech_slots.h"

#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/tech/tech_tree.h"

#include <array>
#include <string>

CRTTI CTechSlots::ms_rtti("CTechSlots", sizeof(CTechSlots), &CBaseObject::ms_rtti);

namespace {

// A name's position here is its slot and must agree with ELightmapTechnique:
// "T_LMAP_COMBINE_DIFF_LIGHTING" stands at 10, and its variant with material map, vertex light map
// and soft shadows at 10 + 6 + 3 + 1 = 20. Moving a name without the enum makes a pass pick
// another technique.
constexpr const char* kLightmapNames[kLightmapSlots] = {
    "T_LMAP",
    "T_LMAP_LIGHT0_DBG",
    "T_LMAP_LIGHT1_DBG",
    "T_LMAP_LIGHT2_DBG",
    "T_LMAP_LIGHT3_DBG",
    "T_LMAP_LIGHT4_DBG",
    "T_LMAP_AMBIENT_SKY",
    "T_LMAP_AMBIENT_SKY_TRANSPARENT",
    "T_LMAP_SUN_CSM",
    "T_LMAP_SUN_CSM_SOFT",
    "T_LMAP_COMBINE_DIFF_LIGHTING",
    "T_LMAP_COMBINE_DIFF_LIGHTING_SOFT_SHADOWS",
    "T_LMAP_COMBINE_DIFF_LIGHTING_NO_CSM",
    "T_LMAP_COMBINE_DIFF_LIGHTING_LM_VERTEX",
    "T_LMAP_COMBINE_DIFF_LIGHTING_LM_VERTEX_SOFT_SHADOWS",
    "T_LMAP_COMBINE_DIFF_LIGHTING_LM_VERTEX_NO_CSM",
    "T_LMAP_COMBINE_DIFF_MAT_LIGHTING",
    "T_LMAP_COMBINE_DIFF_MAT_LIGHTING_SOFT_SHADOWS",
    "T_LMAP_COMBINE_DIFF_MAT_LIGHTING_NO_CSM",
    "T_LMAP_COMBINE_DIFF_MAT_LIGHTING_LM_VERTEX",
    "T_LMAP_COMBINE_DIFF_MAT_LIGHTING_LM_VERTEX_SOFT_SHADOWS",
    "T_LMAP_COMBINE_DIFF_MAT_LIGHTING_LM_VERTEX_NO_CSM",
    "T_LMAP_INVALID",
};

constexpr const char* kScenePrefix[17] = {
    "T_OUTDOOR_DX9_TERRAIN",
    "T_OUTDOOR_DX9_CSM_TERRAIN",
    "T_OUTDOOR_DX9_CSM_TERRAIN_SOFT_SHADOWS",
    "T_WATER_CSM",
    "T_WATER_CSM_SOFT_SHADOWS",
    "T_DX9_SKY",
    "T_OUTDOOR_TERRAIN_SIMPLE",
    "T_OUTDOOR_SIMPLE",
    "T_OUTDOOR_SIMPLE_LM_VERTEX",
    "T_DYNAMIC_SPOTLIGHT_1",
    "T_DYNAMIC_SPOTLIGHT_1_MAT",
    "T_DYNAMIC_SPOTLIGHT_1_CHEAP",
    "T_DYNAMIC_SPOTLIGHT_1_CHEAP_SOFTSHADOWS",
    "T_DYNAMIC_SPOTLIGHT_1_CHEAP_NONSHADOWED",
    "T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT",
    "T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT_SOFTSHADOWS",
    "T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT_NONSHADOWED",
};

// These follow the 17 prefix names and the 64 generated ones, so "T_DECAL" lands at 17 + 64 = 81,
// the value of T_DECAL in ESceneTechnique.
constexpr const char* kSceneSuffix[11] = {
    "T_DECAL",     "T_OUTDOOR_INVALID", "T_OUTDOOR_EDITOR_SELECTED_OBJ", "T_WIREFRAME_OVERLAY",
    "T_ZFILL",     "T_ZFILL_DEPTH_CLAMP", "T_OCCL_QUERY",                "T_COLOR_BLUE",
    "T_COLOR_GREEN", "T_COLOR_YELLOW",  "T_COLOR_RED",
};

// The array size is fixed: a name too many fails to compile, but a name too few would leave a null
// pointer in the last slot.
constexpr const char* kPostNames[kPostSlots] = {
    "T_RADIAL_BLUR_PS2",      "T_RADIAL_BLUR_PS3",       "T_POISSON_BLUR_PS2",
    "T_POISSON_BLUR_PS3",     "T_BRIGHT_PASS_FILTER",    "T_GAUSSIAN_BLUR_H_PS2",
    "T_GAUSSIAN_BLUR_H_PS3",  "T_GAUSSIAN_BLUR_V_PS2",   "T_GAUSSIAN_BLUR_V_PS3",
    "T_ADD_BLOOM_GLOW",       "T_DOWNSAMPLE_4",          "T_EXPLOSION_RADIAL_BLUR_PS_1_1",
    "T_EXPLOSION_RADIAL_BLUR_PS2", "T_EXPLOSION_RADIAL_BLUR_PS3",
};

// One system technique; effect is an ERendererEffect value that indexes the array given to
// ResolveSystemTechniques, since these techniques are spread over three effects.
struct t_system_name {
    const char* name;
    int effect;
};

constexpr t_system_name kSystemNames[kSystemTechniques] = {
    {"T_FOG_ONLY_GENERIC", REFFECT_SYSTEM}, {"T_FOG_ONLY_DX8", REFFECT_SYSTEM},
    {"T_FOG_ONLY_DX8_PLUS", REFFECT_SYSTEM}, {"T_FOG_ONLY_DX9", REFFECT_SYSTEM},
    {"T_INVALID_SHADER", REFFECT_SYSTEM},   {"T_FILL_SB", REFFECT_SHADOWS},
    {"T_BLUR_FAKE_SMAP", REFFECT_IMG_PROCESS}, {"T_BOX_FILTER", REFFECT_IMG_PROCESS},
};

// Same order as EStdParam, because a handle is stored at its name's position and fetched by the
// enum value.
constexpr const char* kStdParamNames[kStdParams] = {
    "SH_Lighting",     "LightPlane",      "CamPlane",    "ShadowColor",     "LightDir",      "ViewDir",
    "ViewerPos",       "World",           "View",        "Proj",            "ViewProj",      "AtmosphereParams",
    "DbgColor",        "SunColor",        "SkyColor",    "SunSpecularColor", "terrain_min",  "terrain_max",
    "terrain_U_scale", "terrain_V_scale", "PointLights", "SpotLights",      "LightingParams", "WaterParams",
    "CSMParams",       "TwoSidedLighting", "BaseMapWeight",
};

// The scene table: 17 named techniques, 64 dynamic-light techniques in eight groups (shadow word
// outer, then without and with "_MAT"; within a group S0..S3 with P0, then with P4), 11 more.
const std::array<std::string, kSceneSlots>& SceneNames()
{
    // Built once, on the first call, and kept for the rest of the program, because TechSlotName
    // hands out c_str() pointers into these strings.
    static const std::array<std::string, kSceneSlots> names = [] {
        std::array<std::string, kSceneSlots> made;
        int at = 0;
        for (const char* name : kScenePrefix)
            made[size_t(at++)] = name;
        // The nesting order fixes the slot: 17 + 16 * shadow + 8 * material + 4 (for P4) + spots.
        // "T_DLIGHT_S2_P4_CSM_HARD_SHADOWS_MAT" gets 17 + 32 + 8 + 4 + 2 = 63. Swapping two loops
        // would renumber the techniques counted from T_DLIGHT_FIRST.
        for (const char* shadow : {"NO_SHADOWS", "SOFT_NO_SHADOWS", "HARD_SHADOWS", "SOFT_SHADOWS"})
            for (const char* material : {"", "_MAT"})
                for (const char* points : {"0", "4"})
                    for (const char* spots : {"0", "1", "2", "3"})
                        made[size_t(at++)] = std::string("T_DLIGHT_S") + spots + "_P" + points + "_CSM_" + shadow +
                                             material;
        for (const char* name : kSceneSuffix)
            made[size_t(at++)] = name;
        return made;
    }();
    return names;
}

// Both arrays are indexed by ETechSlotTable, so their order must follow that enum.
constexpr int kEffectOfTable[TST_COUNT] = {REFFECT_LIGHTMAP, REFFECT_SHADING, REFFECT_IMG_PROCESS};
// The bases lie 1000 apart, so a table must stay below 1000 slots to keep its keys off the next
// one's; the scene keys run from 67535 to 67626.
constexpr uint32_t kKeyBase[TST_COUNT] = {kLightmapKeyBase, kSceneKeyBase, kPostKeyBase};

} // namespace

// An unknown table counts 0 slots. TechSlotName and GetSlotKey rely on this: their slot check then
// rejects every slot before the table number is used as an index.
int TechSlotCount(int table)
{
    static constexpr int kCounts[TST_COUNT] = {kLightmapSlots, kSceneSlots, kPostSlots};
    return table >= 0 && table < TST_COUNT ? kCounts[table] : 0;
}

const char* TechSlotName(int table, int slot)
{
    if (slot < 0 || slot >= TechSlotCount(table))
        return nullptr;
    if (table == TST_LIGHTMAP)
        return kLightmapNames[slot];
    if (table == TST_SCENE)
        return SceneNames()[size_t(slot)].c_str();
    return kPostNames[slot];
}

// k is not checked here or in the two functions below; the caller must keep it below
// kSystemTechniques, or kStdParams for StdParamName.
const char* SystemTechniqueName(int k)
{
    return kSystemNames[k].name;
}

int SystemTechniqueEffect(int k)
{
    return kSystemNames[k].effect;
}

const char* StdParamName(int k)
{
    return kStdParamNames[k];
}

// Slots read as missing until they are resolved; the system techniques and parameter handles get
// their empty values from their own initialisers.
CTechSlots::CTechSlots()
{
    for (int32_t& slot : m_lightmap)
        slot = -1;
    for (int32_t& slot : m_scene)
        slot = -1;
    for (int32_t& slot : m_post)
        slot = -1;
}

// Can run with some effects null: each name of such a table is then reported and its slot set to
// -1. The tree should not hold these keys yet, since Add keeps an entry that is already there.
void CTechSlots::ResolveTechniqueSlots(CDX9_HLSL_Shader* const effects[REFFECT_COUNT], CRTechTree* tree)
{
    int32_t* const tables[TST_COUNT] = {m_lightmap, m_scene, m_post};
    for (int table = 0; table < TST_COUNT; ++table) {
        CDX9_HLSL_Shader* effect = effects[kEffectOfTable[table]];
        for (int slot = 0; slot < TechSlotCount(table); ++slot) {
            const char* name = TechSlotName(table, slot);
            const int technique = effect ? effect->FindTechnique(name) : -1;
            if (technique < 0) {
                Error("Missing r-technique %s", name);
                tables[table][slot] = -1;
                continue;
            }
            const uint32_t key = kKeyBase[table] + uint32_t(slot);
            // The slot holds the tree key, not the technique index: scene slot 82 gets 67535 + 82
            // = 67617. The keys fit in int32_t and are positive, so -1 stays free to mean missing.
            tables[table][slot] = int32_t(key);
            // The four name ids stay 0, as this entry is reached by its fixed key and not through
            // TechniqueKey.
            t_tech_entry entry;
            entry.technique = technique;
            entry.effect = effect;
            tree->Add(key, entry);
        }
    }
}

void CTechSlots::ResolveSystemTechniques(CDX9_HLSL_Shader* const effects[REFFECT_COUNT])
{
    for (int k = 0; k < kSystemTechniques; ++k) {
        CDX9_HLSL_Shader* effect = effects[kSystemNames[k].effect];
        const int technique = effect ? effect->FindTechnique(kSystemNames[k].name) : -1;
        // Cleared before the test, so a name that is not found leaves an empty entry and no pair
        // from an earlier call.
        m_system[k] = t_system_technique();
        if (technique < 0) {
            Error("%s: undefined rendering technique \"%s\"", "CHLSL_Renderer", kSystemNames[k].name);
            continue;
        }
        m_system[k].technique = technique;
        m_system[k].effect = effect;
    }
}

void CTechSlots::ResolveStandardParams(CDX9_HLSL_Shader* shading)
{
    for (int k = 0; k < kStdParams; ++k) {
        m_params[k] = shading ? shading->GetParamHandle(kStdParamNames[k], nullptr) : nullptr;
        if (!m_params[k])
            Error("%s: undefined shader param \"%s\"", "CHLSL_Renderer", kStdParamNames[k]);
    }
}

// Returns -1 both for a position outside the table and for a missing technique; a caller cannot
// tell the two apart.
int32_t CTechSlots::GetSlotKey(int table, int slot) const
{
    if (slot < 0 || slot >= TechSlotCount(table))
        return -1;
    const int32_t* const tables[TST_COUNT] = {m_lightmap, m_scene, m_post};
    return tables[table][slot];
}
