/*
 * Checks the engine's registry of collision shapes, its dump and its interface lookup. NewShape
 * makes a named shape; registering it gives the engine the first reference, AddRefCDShape adds
 * one, and the release that drops the last deletes the shape. So a test has to release a shape as
 * often as it was referenced. The line-keeping wrappers collect printed text, which the tests
 * compare whole.
 */
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "physics/iface/phys_sim.h"
#include "support/physics/recording_cd_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace physics_test {
namespace {

using CKeptEngine = TKeepLines<CPhysicsSim>;
using CKeptOut = TKeepLines<CBaseObject>;

CPhysCDShape* NewShape(const char* name)
{
    auto* shape = new CRecordingCDShape;
    shape->SetName(name);
    return shape;
}

TEST(PhysicsSimEngine, RenamingARegisteredShapeKeepsItsKey)
{
    CPhysicsSim engine;
    CPhysCDShape* shape = NewShape("crate");
    ASSERT_EQ(engine.RegisterCDShape(shape), 1);
    shape->SetName("barrel");  // the shape's old name text is released here
    // The registry goes by the name at registration, so it cannot point at the shape's own text.
    // The releases below also need the old name.
    EXPECT_EQ(engine.FindCDShape("crate"), shape);
    EXPECT_EQ(engine.FindCDShape("barrel"), nullptr);
    EXPECT_EQ(engine.AddRefCDShape("crate"), shape);
    EXPECT_EQ(engine.FindCDShape(nullptr), nullptr);
    EXPECT_EQ(engine.ReleaseCDShape(nullptr), 0);
    // Registration and AddRefCDShape made two references, so two releases are due.
    EXPECT_EQ(engine.ReleaseCDShape("crate"), 1);
    EXPECT_EQ(engine.ReleaseCDShape("crate"), 1);  // deletes it
    EXPECT_EQ(engine.GetCDShapeCount(), 0);
}

TEST(PhysicsSimEngine, DumpWritesShapesAndMaterialsInKeyOrder)
{
    CKeptOut fresh_out;
    CPhysicsSim fresh;
    fresh.Dump(&fresh_out);
    EXPECT_EQ(fresh_out.lines, (std::vector<std::string>{"--------- Physics Manager dump ---------",
                                                         "--------- 0 CD-shapes ---------",
                                                         "--------- 0 materials ---------"}));

    CKeptEngine engine;
    CSourceMem source;
    // Materials and shapes go in against key order (stone before Metal, wall before Door), so the
    // sorted dump cannot come out right by insertion order.
    source.SetText("{ ID stone } { ID Metal }");
    CIStream stream;
    stream.OpenSource("materials.def", &source, nullptr, 0);
    ASSERT_EQ(engine.LoadMaterialDEFs(&stream), 1);
    engine.RegisterCDShape(NewShape("wall"));
    engine.RegisterCDShape(NewShape("Door"));
    engine.AddRefCDShape("wall");
    CKeptOut out;
    engine.Dump(&out);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"--------- Physics Manager dump ---------",
                                                   "--------- 2 CD-shapes ---------",
                                                   "CD-Shape \"Door\" , ref_cnt 1",
                                                   "CD-Shape \"wall\" , ref_cnt 2",
                                                   "--------- 2 materials ---------",
                                                   "Material #0, \"Metal\"",
                                                   "Material #1, \"stone\""}));
    engine.ReleaseCDShape("Door");
    engine.ReleaseCDShape("wall");
    engine.ReleaseCDShape("wall");
}

TEST(PhysicsSimEngine, AnswersTheCoreInterfaceAndSaysOnceThatItMakesNoContext)
{
    CKeptEngine engine;
    CPhysicsEngineIface* iface = QueryCoreIface<CPhysicsEngineIface>(&engine);
    // The cast gives the address of the engine's interface part, which need not equal the engine's
    // own.
    EXPECT_EQ(iface, static_cast<CPhysicsEngineIface*>(&engine));
    EXPECT_EQ(engine.QueryInterface(Crc32("CAnimEngineIface"), kCoreIfaceCode), nullptr);
    EXPECT_EQ(engine.CreateSimCtx(), nullptr);
    EXPECT_EQ(engine.CreateSimCtx(), nullptr);
    // Two calls, one line: the second null is returned silently.
    EXPECT_EQ(engine.lines,
              std::vector<std::string>{"physics engine \"default_physics_engine\" creates no simulation context"});
}

} // namespace
} // namespace physics_test
