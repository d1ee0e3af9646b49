// The animated objects' shape service over the core's physics engine: shapes
// made, named, read with the model's meshes, registered, shared, drawn and
// released through the engine's registry; nothing without an engine.
#include "anim/anim_imports.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "physics/iface/phys_sim.h"
#include "physics/sim/phys_anim_shapes.h"
#include "support/physics/recording_cd_shape.h"
#include "support/render/recording_rend_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace physics_test {
namespace {

// An engine that makes recording shapes, as the simulation plug-in's makes rigid ones.
class CShapeEngine : public CPhysicsSim {
public:
    CPhysCDShape* CreateCDShape(int) override { return new CRecordingCDShape; }
};

// A core handing out the engine the test sets.
class CShapeCore : public CEngineCore {
public:
    CPhysicsEngineIface* GetPhysics() override { return engine; }
    CPhysicsEngineIface* engine = nullptr;
};

TEST(PhysAnimShapes, ShapesAreMadeReadSharedDrawnAndReleasedThroughTheCoresEngine)
{
    CShapeEngine engine;
    CShapeCore core;
    core.engine = &engine;
    IAnimShapeService* service = PhysicsAnimShapeService();
    CBaseObject* shape = service->CreateShape(&core, "0A_crate", "crate");
    ASSERT_TRUE(shape);
    EXPECT_STREQ(service->GetShapeName(shape), "0A_crate");
    EXPECT_STREQ(service->GetShapeSourceName(shape), "crate");

    CMeshSysMem rock;
    rock.AllocVertices(3, 8);
    rock.AllocIndices(6, 0);
    const std::string definition = "{ 2 2 1 0 0 0 0 1 0 0 0 0 1 0 5 \"rock\" 1 0 0 0 0 1 0 0 0 0 1 0 1 0.5 }";
    CSourceMem source;
    source.SetData(definition.data(), definition.size());
    CIStream stream;
    stream.OpenSource("crate.mdl", &source, &g_TextLexer, 0);
    std::string asked;
    const IAnimShapeService::t_mesh_lookup lookup = [&](const char* name) -> CMesh* {
        asked = name;
        return &rock;
    };
    ASSERT_EQ(service->ReadShape(shape, &stream, lookup), 1);
    EXPECT_EQ(asked, "rock");
    auto* recorded = static_cast<CRecordingCDShape*>(shape);
    ASSERT_EQ(recorded->prims.size(), 2u);
    EXPECT_EQ(recorded->prims[0].mesh, &rock);
    EXPECT_EQ(service->IsShapeUsable(shape), 1);

    EXPECT_EQ(service->RegisterShape(&core, shape), 1);
    EXPECT_EQ(service->RegisterShape(&core, shape), 0);  // the name is taken
    EXPECT_EQ(service->AcquireShape(&core, "0A_crate"), shape);
    EXPECT_EQ(service->AcquireShape(&core, "0B_crate"), nullptr);

    CRecordingRendDevice device;
    service->DrawShape(shape, &device, 0xFF00FF00u);
    EXPECT_FALSE(device.m_lines.empty());  // the sphere

    service->ReleaseShape(&core, shape);
    EXPECT_EQ(engine.FindCDShape("0A_crate"), shape);
    service->ReleaseShape(&core, shape);
    EXPECT_EQ(engine.GetCDShapeCount(), 0);

    // A shape that never was registered is deleted by its release (the leak check sees it).
    service->ReleaseShape(&core, service->CreateShape(&core, "0C_crate", "crate"));
    EXPECT_EQ(engine.GetCDShapeCount(), 0);
}

TEST(PhysAnimShapes, ACoreWithoutAnEngineMakesAndFindsNoShapes)
{
    CShapeCore core;
    IAnimShapeService* service = PhysicsAnimShapeService();
    EXPECT_EQ(service->CreateShape(&core, "0A_crate", "crate"), nullptr);
    EXPECT_EQ(service->AcquireShape(&core, "0A_crate"), nullptr);
    EXPECT_EQ(service->CreateShape(nullptr, "0A_crate", "crate"), nullptr);
    CPhysicsSim plain;  // the default engine makes none either
    core.engine = &plain;
    EXPECT_EQ(service->CreateShape(&core, "0A_crate", "crate"), nullptr);
}

} // namespace
} // namespace physics_test
