// CTerrainMgrSimple: the terrain manager of one regular elevation grid
// ("terrain_mgr_simple"). It builds its own grid (no stored form: reading,
// writing, cloning and copying refuse), sizes its render cache from the game
// database's terrain keys and draws the grid's fans from that cache each
// frame. While it lives it is the core's run-time value "terrain".
//
// Construction: the cache (max_verts_per_frame vertices, 3 x max_tris_per_frame
// indices, each key clamped to 1000..1000000), the default grid of 1025 x 1025
// samples 50 apart centred on the node, the Log line "%s: %d kB occupied by
// caches, %d kB occupied by terrain grid", then the "terrain" value. Main
// thread only.
#pragma once

#include "core/cvar/cvar.h"
#include "geometry/terrain/terrain_mgr.h"
#include "geometry/terrain/terrain_render_cache.h"

#include <memory>

class CRegularEGrid;

class CTerrainMgrSimple : public CTerrainMgr, public CTerrainRenderCache {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "terrain_mgr_simple";
    // The game database's keys and their defaults; the last three are declared and not read.
    static constexpr const char* kMaxTrisKey = "core.db.config.terrain.max_tris_per_frame";
    static constexpr const char* kMaxVertsKey = "core.db.config.terrain.max_verts_per_frame";
    static constexpr const char* kDefaultGridSizeKey = "core.db.config.terrain.default_elevation_grid_size";
    static constexpr const char* kMaxGridSizeKey = "core.db.config.terrain.max_elevation_grid_size";
    static constexpr const char* kGridSpacingKey = "core.db.config.terrain.elevation_grid_spacing";
    static constexpr int32_t kDefaultMaxTris = 60000;
    static constexpr int32_t kDefaultMaxVerts = 60000;
    // Both budgets are clamped to this range.
    static constexpr int32_t kMinBudget = 1000;
    static constexpr int32_t kMaxBudget = 1000000;
    // The grid built at construction.
    static constexpr int32_t kDefaultGridSize = 1025;
    static constexpr float kDefaultGridSpacing = 50.0f;
    // Outside this range the default grid's size and spacing are clamped.
    static constexpr int32_t kMinGridSize = 257;
    static constexpr int32_t kMaxGridSize = 32767;

    explicit CTerrainMgrSimple(CScene* scene);
    // Removes the "terrain" value, releases the buffers and the grid.
    ~CTerrainMgrSimple() override;

    const char* GetFactoryName() const override { return kFactoryName; }
    // No stored form: each answers null or 0.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    int CopyFrom(CSceneObject* other) override;
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;
    // The grid's bounds and answer; without a grid (-10, -10, -10)..(10, 10, 10) → 0.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // The grid's TraceLine; 0 without a grid.
    int RayPick(t_trace_query& query) override;
    // The grid's visit (1); 0 without a grid.
    int CollideShape(t_collide_query& query) override;
    // Locks the cache, has the grid write its fans and append its atom, unlocks → 1; 0 when the
    // cache cannot be locked (the terrain is skipped for the frame); 1 with no atom without a grid.
    int GetRenderAtoms(CRenderAtomRequest* request) override;
    // The grid's label; 1 without a grid.
    int DrawDebugLabel(float x, float y, CRendDevice* device) override;

    // Makes the cache from the two budget keys → the cache's answer.
    int AllocCaches();
    // A grid of count x count samples (clamped to 257..32767) spacing apart (clamped to 1..10000),
    // centred on the node (a child of it, at its origin), with the test surface 1000 sin(0.05 col)
    // cos(0.03 row), level-of-detail parameters (8, 16) and its node tree → 1. 0 when count - 1 is not a power of two (the
    // current grid stays) or the grid cannot be sized (no grid then).
    int CreateDefaultGrid(int32_t count, float spacing);
    // The grid (owned), or null.
    CRegularEGrid* GetGrid() const { return m_grid.get(); }

private:
    std::unique_ptr<CRegularEGrid> m_grid;
    CCVar m_max_tris;
    CCVar m_max_verts;
    CCVar m_default_grid_size;
    CCVar m_max_grid_size;
    CCVar m_grid_spacing;
    bool m_registered = false;  // as the core's "terrain" value
};
