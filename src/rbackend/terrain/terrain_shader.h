// CTerrainShader: the shader that a shader script's custom block
// ("CUSTOMSHADER \"terrain_shader\"") makes for terrain. It does not draw by
// itself: it holds the terrain's material layers and two terrain parameters,
// read from its block. The frame passes find it by class (the class registry
// knows "CTerrainShader" under "CShader") and draw the terrain layers from
// GetMatLayers.
//
// The block: five numbers (the first two become the parameters, the other
// three are read and not used), then a string naming the layer file relative
// to the folder of the shader script. The layer file is read through the
// core's file systems as a text token stream; a file that cannot be opened
// reports "Cannot load \"%s\"" and leaves the layers as constructed, and the
// block still counts as read. A missing number or string reports
// "Error parsing CTerrainShader from \"%s\"" and the block fails.
//
// Life: the factory "terrain_shader" makes it on the core's render device
// (none without a device); the constructor makes the material layers on that
// device (the core render object's shared blend map), every layer scale
// 64.0, and sets the sort value 30; destruction frees the layers. Main
// thread only.
#pragma once

#include "rbackend/renderer/terrain_material.h"
#include "render/shader/shader.h"

#include <memory>

class CTerrainMatLayer;

class CTerrainShader : public CShader, public ITerrainMaterialSource {
    CV_DECLARE_RTTI()

public:
    // The scale every layer starts with.
    static constexpr float kLayerScale = 64.0f;
    static constexpr int32_t kSortValue = 30;

    // The device must be the one of a core render object (its blend map is shared).
    explicit CTerrainShader(CRendDevice* device);
    ~CTerrainShader() override;

    // ---- the custom block ----
    // Reads the block (above) → 1; 0 when a number or the string is missing.
    virtual int Parse(CIStream* stream);
    // Parse → whether it succeeded; no custom shader.
    bool Init(CIStream* stream, CShader** custom, const ShaderSymbolSources& sources, int load_option) override;

    // ---- what differs from CShader ----
    int GetShaderType() override { return 2; }
    int IsDrawnByRenderer() override { return 1; }
    // The terrain has no fixed-function passes → 0.
    int PrepareFixedPasses() override { return 0; }
    int GetPassCount() override { return 1; }
    // The frame passes draw the layers: nothing to apply or end → 1.
    virtual int ApplyMaterial(int skip, int reserved, float time, int reserved2);
    virtual int EndAll(int reserved, int reserved2, int end_technique);

    // ---- the terrain's own ----
    CTerrainMatLayer* GetMatLayers() const { return m_layers.get(); }
    void SetParams(float first, float second);
    float GetFirstParam() const { return m_params[0]; }
    float GetSecondParam() const { return m_params[1]; }
    // The terrain pass's view of the first three layers: their scales and texture handles (the
    // blend map and the extra texture stand in with the renderer's own, 0) → never null.
    const t_terrain_material* GetTerrainMaterial() override;

private:
    // Reads the layer file (engine path) into the layers; "Cannot load" when it does not open.
    void LoadLayers(const std::string& path);

    std::unique_ptr<CTerrainMatLayer> m_layers;
    float m_params[2] = {};
    t_terrain_material m_material;
};
