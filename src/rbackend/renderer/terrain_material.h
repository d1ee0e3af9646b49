// What the terrain pass reads of a terrain shader: the scales and textures of
// its first three material layers, its blend map and its first extra
// texture. The terrain shader answers it; the pass asks any atom shader
// through a cast and skips atoms whose shader has no terrain data.
#pragma once

#include "render/render_types.h"

struct t_terrain_material {
    float layer_scales[3] = {1.0f, 1.0f, 1.0f};
    TexHandle layer_textures[3] = {};
    TexHandle blend_map = 0;      // 0: the renderer's white system texture stands in
    TexHandle extra_texture = 0;  // stage 3
};

class ITerrainMaterialSource {
public:
    virtual ~ITerrainMaterialSource() = default;
    // The material, or null when the shader has no terrain data.
    virtual const t_terrain_material* GetTerrainMaterial() = 0;
};
