// Fixture of the elevation-grid tests: a started kernel whose console records
// every line, the terrain layers' core (the grids' material layers take its
// shared blend map), a bare test scene of that core and grids made for it,
// with small helpers to fill heights.
#pragma once

#include "../foundation/test_core.h"
#include "support/geometry/terrain_layer_core.h"
#include "support/scene/test_scene.h"

#include "foundation/kernel/output_channels.h"
#include "geometry/terrain/regular_egrid.h"

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace geometry_test {

class EGridTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        m_core = std::make_unique<CTerrainLayerCore>();
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
    }
    void TearDown() override
    {
        m_grids.clear();
        m_scene.reset();
        m_core.reset();
        KernelCoreTest::TearDown();
    }
    // A new grid of n samples a side (0: left empty) with the spacing and origin, kept until the
    // test ends.
    CRegularEGrid* NewGrid(int32_t n = 33, float spacing = 1.0f, Vec3 origin = Vec3(0.0f, 0.0f, 0.0f))
    {
        m_grids.emplace_back(NewSceneObject<CRegularEGrid>(m_scene.get()));
        CRegularEGrid* grid = m_grids.back().get();
        if (n > 0) {
            EXPECT_EQ(grid->Init(n, spacing, origin, 0), 1);
        }
        return grid;
    }
    // Every sample's height from the function of (col, row).
    static void Fill(CRegularEGrid* grid, const std::function<float(int32_t, int32_t)>& height)
    {
        for (int32_t row = 0; row < grid->GetSize(); ++row)
            for (int32_t col = 0; col < grid->GetSize(); ++col)
                grid->SetHeight(col, row, height(col, row));
    }
    // Heights drawn from -range..range with the seed.
    static void FillRandom(CRegularEGrid* grid, uint32_t seed, int range)
    {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> draw(-range, range);
        Fill(grid, [&](int32_t, int32_t) { return float(draw(random)); });
    }
    // Every logged line, errors marked "E:", one a line; the record is emptied.
    std::string TakeLog()
    {
        std::string all;
        for (const auto& [colour, text] : m_console.m_lines)
            all += (colour == kColourError ? "E:" : "") + text + "\n";
        m_console.m_lines.clear();
        return all;
    }

    std::unique_ptr<CTerrainLayerCore> m_core;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::vector<std::unique_ptr<CRegularEGrid>> m_grids;
};

}  // namespace geometry_test
