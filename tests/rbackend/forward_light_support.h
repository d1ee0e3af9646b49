// Support of the forward-lighting tests. CLightSetRenderer: the renderer with
// the frame's light sets and the spot shadow maps given by the test, so that
// the forward pass can be driven without the dynamic-light system's culling.
// CLightRecords: the shipped data-extension definitions loaded through the
// core's files and their record service installed, so that lights keep their
// colour, intensity, radius and type (one at a time; it uninstalls the
// service when it goes).
#pragma once

#include "foundation/fs_fixture.h"
#include "foundation/object/base_object.h"
#include "rbackend/dlight/light_node_sweep_prune.h"
#include "rbackend/renderer/hlsl_renderer.h"

#include <map>
#include <memory>
#include <vector>

class CDDE_RecordService;
class CDDE_Server;
class CEngineCore;
class CShader;

namespace rbackend_test {

// Shader texts of plain materials: opaque, and blended source alpha over inverse source alpha.
inline constexpr const char* kOpaqueMaterial = "{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { } } }";
inline constexpr const char* kTranslucentMaterial = "{ STAGE MTEX BLEND SRCALPHA INVSRCALPHA 1 { TOP_MUL 0 { } } }";

// A material read from the shader text, with the surface flags added (SURFACE_ALPHATEST, ...)
// before its material record is built; null when the text does not read.
std::unique_ptr<CShader> MakeMaterial(CRendDevice* device, const char* text, uint32_t surface_flags = 0);

class CLightRecords {
public:
    // Writes DATA/DDE/engine.dde of the source tree into the folder (the core's files must reach
    // it), loads and links the definitions and installs their record service.
    CLightRecords(CEngineCore* core, const fixture::TempDir& dir);
    ~CLightRecords();
    bool IsReady() const { return m_ready; }

private:
    std::unique_ptr<CDDE_Server> m_dde;
    CBaseObject m_messages;
    std::unique_ptr<CDDE_RecordService> m_records;
    bool m_ready = false;
};

class CLightSetRenderer : public CHLSL_Renderer {
public:
    using CHLSL_Renderer::CHLSL_Renderer;
    const t_light_set* GetFrameLightSets(int* count) override
    {
        *count = int(m_sets.size());
        return m_sets.empty() ? nullptr : m_sets.data();
    }
    IDirect3DBaseTexture9* GetSpotShadowMap(CLight* light) override
    {
        const auto found = m_shadow_maps.find(light);
        return found == m_shadow_maps.end() ? nullptr : found->second;
    }
    // Appends a set of the lights (type 0 counted as points, type 1 as spots) → its index.
    int AddSet(const std::vector<CLight*>& lights);

    std::vector<t_light_set> m_sets;
    std::map<CLight*, IDirect3DBaseTexture9*> m_shadow_maps;
};

}  // namespace rbackend_test
