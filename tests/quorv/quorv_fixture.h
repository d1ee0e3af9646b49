// Fixtures of the plug-in's tests: an engine without a core and shapes that keep what they log;
// helpers that build placements and read a compiled shape's words.
#pragma once

#include "core/core_fixture.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "support/physics/recording_cd_shape.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace quorv_test {

using CKeptShape = physics_test::TKeepLines<CQuorvCDShapeRigid>;

// A rotation about the axis (0 x, 1 y, 2 z) by a multiple of 90 degrees, with a translation.
inline Matrix44 Placement(int axis, int quarter_turns, const Vec3& t = Vec3())
{
    Matrix44 m;
    m.SetIdentity();
    const float angle = float(quarter_turns) * 1.57079632679f;
    const float c = std::round(std::cos(angle)), s = std::round(std::sin(angle));
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    m.m[4 * a + a] = c;
    m.m[4 * a + b] = -s;
    m.m[4 * b + a] = s;
    m.m[4 * b + b] = c;
    m.m[3] = t.x;
    m.m[7] = t.y;
    m.m[11] = t.z;
    return m;
}

inline float WordFloat(const int32_t* words, int i) { return std::bit_cast<float>(words[i]); }

// An engine without a core (no materials file), quiet logs, and a shape of it.
class QuorvShapeTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        m_engine = std::make_unique<CQuorvPhysicsEngine>();
        m_shape = std::make_unique<CKeptShape>(m_engine.get());
        m_shape->SetName("crate");
    }
    void TearDown() override
    {
        m_shape.reset();
        m_engine.reset();
        LoggingTest::TearDown();
    }
    CKeptShape& Shape() { return *m_shape; }
    // The compiled root node (word 7 of the block); null without a tree.
    const int32_t* Root()
    {
        const CompiledShape* tree = m_shape->GetTree();
        return tree ? tree->Root() : nullptr;
    }

    std::unique_ptr<CQuorvPhysicsEngine> m_engine;
    std::unique_ptr<CKeptShape> m_shape;
};

} // namespace quorv_test
