// The cached switch of the material render states every lit pass makes per
// shader: alpha test with its reference, alpha blend with depth writes, and
// the cull mode. The cache holds what the device has now; each change is
// counted. Main thread only.
#pragma once

#include <cstdint>

class CRendDevice;
class CShader;
struct t_material_info;

// Material flags the frame passes read beside the render library's EMaterialInfoFlags: a terrain
// material (the terrain pass draws it).
constexpr uint16_t kMaterialTerrain = 0x20;

// The device's material states as the pass last set or read them.
struct t_material_state_cache {
    int32_t cull_mode = 0;
    int32_t alpha_test = 0;
    int32_t alpha_ref = 0;
    int32_t alpha_blend = 0;
};

// Reads the four states from the device into a cache.
t_material_state_cache ReadMaterialStates(CRendDevice* device);

// Flag 1 turns alpha testing on (then the shader's reference byte when it differs), else off;
// flag 2 turns blending on and depth writes off, else back; flag 8 culls none (2), else
// counter-clockwise (1). Only changes reach the device, each counted in *changes → 1.
int ApplyMaterialStates(CRendDevice* device, CShader* shader, const t_material_info& material,
                        t_material_state_cache* cache, int* changes);
