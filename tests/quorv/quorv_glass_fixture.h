// Fixture of the glass tests: a files core with the glass shaders, a recording render device, a
// plug-in context laid over a scene whose subdivision knows only its box, panes made on them, and
// a check of the broken pane's bookkeeping that every test of a break runs.
#pragma once

#include "render/texture_fixture.h"

#include "quorv_box_subdiv.h"
#include "quorv_fixture.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "quorv/actuators/glass/actuator2_glass.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/test_scene.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quorv_test {

// A context that can refuse to make bodies.
class CGlassTestCtx : public CQuorvSimCtx {
public:
    using CQuorvSimCtx::CQuorvSimCtx;
    CPhysObjBase* CreatePhysObj(int type, int flags) override
    {
        return m_refuse_bodies ? nullptr : CQuorvSimCtx::CreatePhysObj(type, flags);
    }
    int m_refuse_bodies = 0;
};

class QuorvGlassTest : public render_test::FilesDeviceTest {
protected:
    static constexpr const char* kSeeThrough = "{ DONT_BLOCK_LOS STAGE MTEX BLEND ONE ZERO 0 { } }";
    static constexpr const char* kShootThrough = "{ DONT_BLOCK_LOF STAGE MTEX BLEND ONE ZERO 0 { } }";
    static constexpr const char* kSolid = "{ STAGE MTEX BLEND ONE ZERO 0 { } }";

    void SetUp() override
    {
        FilesDeviceTest::SetUp();
        Write("DATA/SHADERS/actuator_glass.shader", kSeeThrough);
        Write("DATA/SHADERS/shoot_through.shader", kShootThrough);
        Write("DATA/SHADERS/solid.shader", kSolid);
        Write("DATA/SHADERS/invalid_shader.shader", kSolid);
        m_device = std::make_unique<CRecordingRendDevice>(m_core.get());
        ASSERT_EQ(m_device->Init(64, 64, 0, 0, nullptr, nullptr), 1);
        m_dde = std::make_unique<CDDE_Server>(nullptr);
        m_records = std::make_unique<CDDE_RecordService>(*m_dde, m_dde_messages);
        SetDDERecordService(m_records.get());
        m_engine = std::make_unique<CQuorvPhysicsEngine>();
        m_ctx = std::make_unique<CGlassTestCtx>(nullptr, m_engine.get());
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        m_scene->m_sim_ctx = m_ctx.get();
        m_scene->m_subdivision = &m_subdiv;
        m_ctx->SetScene(m_scene.get());
        TakeLines();
    }
    void TearDown() override
    {
        m_panes.clear();
        m_scene.reset();
        m_ctx.reset();
        m_engine.reset();
        SetDDERecordService(nullptr);
        m_records.reset();
        m_dde.reset();
        m_device.reset();
        FilesDeviceTest::TearDown();
    }
    // A pane of the half sizes and piece count at the placement, built.
    CActuator2_Glass* Pane(float sx = 10.0f, float sy = 10.0f, int32_t pieces = 60, const Matrix44& at = Placement(1, 0))
    {
        m_panes.push_back(std::make_unique<CActuator2_Glass>(m_scene.get(), m_device.get()));
        CActuator2_Glass* pane = m_panes.back().get();
        pane->m_prop_glass_sizex = sx;
        pane->m_prop_glass_sizey = sy;
        pane->m_prop_glass_particlecount = pieces;
        pane->SetAttachTM(0, at);
        EXPECT_EQ(pane->Rebuild(0), 1);
        return pane;
    }
    // The mesh's vertices as they stand.
    static std::vector<CActuatorMesh::t_vertex> Vertices(CActuator2_Glass* pane)
    {
        CActuatorMesh& mesh = pane->GetMesh();
        EXPECT_EQ(mesh.Lock(), 1);
        std::vector<CActuatorMesh::t_vertex> out(mesh.GetLockedVertices(),
                                                 mesh.GetLockedVertices() + mesh.GetUsedVertexCount());
        EXPECT_EQ(mesh.Unlock(), 1);
        return out;
    }
    // The bookkeeping of a broken pane: neighbour entries mutual or border / removed, live triangles
    // below the live end with their freed bit clear, every shard in the shard region with its bit
    // set, the used counts within the buffers, and every live triangle held by the border.
    static void ExpectConsistent(CActuator2_Glass* pane)
    {
        CActuatorMesh& mesh = pane->GetMesh();
        const int32_t end = pane->GetLiveEnd();
        ASSERT_GE(end, 0);
        ASSERT_EQ(end % 3, 0);
        EXPECT_LE(mesh.GetUsedVertexCount(), mesh.GetVertexCapacity());
        EXPECT_LE(mesh.GetUsedIndexCount(), mesh.GetIndexCapacity());
        EXPECT_LE(end, mesh.GetUsedIndexCount());
        const std::vector<uint16_t>& table = mesh.m_neighbours;
        const int32_t live = end / 3;
        std::vector<int> held(size_t(live), 0), stack;
        for (int32_t t = 0; t < live; ++t) {
            EXPECT_EQ(mesh.IsTriangleFreed(3 * t), 0) << "live triangle " << t;
            for (int k = 0; k < 3; ++k) {
                const uint16_t other = table[size_t(3 * t + k)];
                if (other == CActuatorMesh::kBorderEdge && !held[size_t(t)]) {
                    held[size_t(t)] = 1;
                    stack.push_back(t);
                }
                if (other >= CActuatorMesh::kBorderEdge)
                    continue;
                ASSERT_LT(other, live) << "triangle " << t << " lists a shard";
                int back = 0;
                for (int j = 0; j < 3; ++j)
                    back += table[size_t(3 * other + j)] == t;
                EXPECT_EQ(back, 1) << "triangles " << t << " and " << other;
            }
        }
        while (!stack.empty()) {
            const int t = stack.back();
            stack.pop_back();
            for (int k = 0; k < 3; ++k) {
                const uint16_t other = table[size_t(3 * t + k)];
                if (other < CActuatorMesh::kBorderEdge && !held[other]) {
                    held[other] = 1;
                    stack.push_back(other);
                }
            }
        }
        for (int32_t t = 0; t < live; ++t)
            EXPECT_EQ(held[size_t(t)], 1) << "triangle " << t << " hangs free";
        for (const GlassShard& shard : pane->GetShards()) {
            EXPECT_GE(int32_t(shard.firstVertex), end);
            EXPECT_EQ(mesh.IsTriangleFreed(shard.firstVertex), 1);
        }
    }
    // The velocity a particle was given (its position less its previous over the time step).
    static Vec3 Velocity(CQuorvParticleSystem* system, int32_t particle)
    {
        const CQuorvParticleSystem::t_particle& p = system->GetParticle(particle);
        return Vec3Scale(Vec3Sub(p.position, p.previous), 1.0f / system->Settings().timeStep);
    }
    // The break reports logged since the last call.
    int Reports()
    {
        const std::string lines = TakeLines();
        int count = 0;
        for (size_t at = lines.find("break reported by"); at != std::string::npos;
             at = lines.find("break reported by", at + 1))
            ++count;
        return count;
    }

    std::unique_ptr<CRecordingRendDevice> m_device;
    std::unique_ptr<CDDE_Server> m_dde;
    CBaseObject m_dde_messages;
    std::unique_ptr<CDDE_RecordService> m_records;
    std::unique_ptr<CQuorvPhysicsEngine> m_engine;
    std::unique_ptr<CGlassTestCtx> m_ctx;
    CBoxOnlySubdiv m_subdiv;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::vector<std::unique_ptr<CActuator2_Glass>> m_panes;
};

}  // namespace quorv_test
