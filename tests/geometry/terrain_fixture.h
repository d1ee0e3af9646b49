// Fixture of the terrain manager's tests: the elevation-grid fixture's core
// with game-database keys of the test's choosing and a switch that hides its
// render device, managers made in the bare test scene, and the drawn frame
// read back from the recording device's buffers as samples (column, row).
#pragma once

#include "egrid_fixture.h"

#include "game/camera/camera.h"
#include "geometry/terrain/terrain_mgr_simple.h"
#include "support/scene/render_atom_harness.h"

#include <array>
#include <map>
#include <string>

namespace geometry_test {

// The terrain layers' core answering configuration paths from a table.
class CTerrainKeysCore : public CTerrainLayerCore {
public:
    int ReadCVarValue(const CNTuple& path, CNTuple& value, CBaseObject* start = nullptr) override;
    CRenderDeviceIface* GetRenderDevice() override
    {
        return m_hide_device ? nullptr : CTerrainLayerCore::GetRenderDevice();
    }

    std::map<std::string, int32_t> m_keys;  // dotted path → value
    bool m_hide_device = false;
};

// One drawn frame as samples: each vertex's (column, row) and each triangle's three vertices.
struct t_terrain_frame {
    using t_sample = std::array<int32_t, 2>;
    std::vector<t_sample> vertices;
    std::vector<std::array<t_sample, 3>> triangles;
};

class TerrainTest : public EGridTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A manager of the scene, kept until the test ends.
    CTerrainMgrSimple* NewManager();
    // A manager whose grid has n samples a side 1 apart and every height 0 (error metric 0).
    CTerrainMgrSimple* NewFlatManager(int32_t n = 257);
    // One gathering pass over the manager with the camera at the eye and the planes (four floats
    // each) → the harness's answer; the atoms drawn are in m_harness.drawn.
    int Draw(CTerrainMgrSimple* manager, const Vec3& eye, const std::vector<float>& planes = {});
    // The frame of the atom read back from the device's buffers, in the grid's samples.
    t_terrain_frame ReadFrame(const CRenderAtom& atom, const CRegularEGrid* grid);

    CTerrainKeysCore* m_keys_core = nullptr;
    CCamera m_camera;
    scene_support::CRenderAtomHarness m_harness{8};
    std::vector<std::unique_ptr<CTerrainMgrSimple>> m_managers;
};

}  // namespace geometry_test
