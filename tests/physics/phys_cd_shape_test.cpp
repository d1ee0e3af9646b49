/*
 * Checks the rigid collision shape: reading its definition from a token stream, writing it back,
 * transforming it and drawing it. CRecordingCDShape keeps the primitives it is given in prims and
 * the messages in lines, so a test can compare both with the definition text. ReadText feeds a
 * text through the text lexer, and a mesh resolver turns the mesh names in it into meshes.
 * Matrices are stored row by row with the translation in the fourth column, which is why the tests
 * look at elements 3, 5 and 15.
 */
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "support/physics/recording_cd_shape.h"
#include "support/render/recording_rend_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace physics_test {
namespace {

// A transform in a definition is three rows of four numbers, the fourth of each row being the
// translation.
constexpr const char* kIdentity = "1 0 0 0  0 1 0 0  0 0 1 0 ";

// Reads the definition text into the shape with the text lexer → Read's answer.
int ReadText(CPhysCDShapeRigid* shape, const std::string& text, IMeshResolver* resolver = nullptr)
{
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("shape", &source, &g_TextLexer, 0);
    return shape->Read(&stream, resolver);
}

// A mesh of the triangle count, on three vertices.
std::unique_ptr<CMeshSysMem> Mesh(int triangles)
{
    // Three vertices allow the indices 0 to 2; a triangle takes three indices, so two triangles
    // make an index count of 6.
    auto mesh = std::make_unique<CMeshSysMem>();
    mesh->AllocVertices(3, 8);
    mesh->AllocIndices(3 * triangles, 0);
    return mesh;
}

// Keeps the lines that start with "E " and cuts that mark off, so the expected texts are written
// without it.
std::vector<std::string> Errors(const std::vector<std::string>& lines)
{
    std::vector<std::string> errors;
    for (const std::string& line : lines)
        if (line.rfind("E ", 0) == 0)
            errors.push_back(line.substr(2));
    return errors;
}

TEST(PhysCDShapeRead, PrimitivesTakeTheirParametersAndTransforms)
{
    CRecordingCDShape shape;
    shape.SetName("crate");
    // The second number is the count of primitives. Each has its transform first, then its kind
    // and the parameters of that kind: "0 -2 4 6" is a box with three sizes, "1 2.5" a sphere with
    // its radius.
    ASSERT_EQ(ReadText(&shape, std::string("{ 2 4\n") + "1 0 0 5  0 1 0 6  0 0 1 7  0 -2 4 6\n" + kIdentity +
                                   "1 2.5\n" + kIdentity + "2 0.5 -3\n" + kIdentity + "3 1 9 2\n}"),
              1);
    ASSERT_EQ(shape.prims.size(), 4u);
    const auto& box = shape.prims[0];
    EXPECT_EQ(box.kind, CDK_BOX);
    // The size given as -2 arrives as 2: a box takes its sizes without their sign, unlike the
    // cylinder's height below.
    EXPECT_EQ(std::vector<float>(box.params, box.params + 3), (std::vector<float>{2, 4, 6}));
    EXPECT_EQ(box.tm.GetTranslation().x, 5.0f);
    EXPECT_EQ(box.tm.GetTranslation().z, 7.0f);
    // The text has twelve numbers only, so the reader has to fill in the last row itself.
    EXPECT_EQ(box.tm.m[15], 1.0f);
    EXPECT_EQ(shape.prims[1].params[0], 2.5f);
    const auto& cylinder = shape.prims[2];
    EXPECT_EQ(cylinder.params[1], -3.0f);  // the height stays negative
    EXPECT_EQ(cylinder.tm.m[5], -1.0f);    // and the local y axis turns round
    EXPECT_EQ(cylinder.tm.m[0], 1.0f);
    EXPECT_EQ(shape.prims[3].params[1], 9.0f);
    EXPECT_TRUE(shape.lines.empty());
}

TEST(PhysCDShapeRead, DefinitionsAnswerByTheirTokensAndKinds)
{
    // The columns are the text, Read's answer, the number of primitives left in the shape and the
    // errors. An axis may differ a little from length 1: 1.04 passes in silence, while 1.06 is
    // reported but does not stop the read. A failed read is not undone, so a missing closing brace
    // answers 0 and still leaves the sphere read before it. Wrong tokens fail without an error
    // line, an unknown kind with one.
    const struct {
        const char* what;
        std::string text;
        int result;
        size_t prims;
        std::vector<std::string> errors;
    } cases[] = {
        {"count 0", "{ 2 0 }", 1, 0, {}},
        {"axis of length 1.04 passes", std::string("{ 1 1 1.04 0 0 0 0 1 0 0 0 0 1 0 1 1 }"), 1, 1, {}},
        {"axis of length 1.06 is reported and kept", std::string("{ 1 1 1 0 0 0 0 1.06 0 0 0 0 1 0 1 1 }"), 1, 1,
         {"CD-shape \"hull\" primitive #0 TM contains unsupported scale !"}},
        {"kind 4", std::string("{ 2 1 ") + kIdentity + "4 1 }", 0, 0,
         {"CD-shape \"hull\" primitive #0 has unknown kind 4"}},
        {"a string in place of a number", std::string("{ 2 1 ") + kIdentity + "0 1 \"2\" 3 }", 0, 0, {}},
        {"no closing brace", std::string("{ 2 1 ") + kIdentity + "1 1", 0, 1, {}},
        {"no opening brace", "2 0 }", 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordingCDShape shape;
        shape.SetName("hull");
        EXPECT_EQ(ReadText(&shape, c.text), c.result);
        EXPECT_EQ(shape.prims.size(), c.prims);
        EXPECT_EQ(Errors(shape.lines), c.errors);
    }
}

TEST(PhysCDShapeRead, MeshesBindOnceAndLaterTransformsReachTheirOwnPrimitives)
{
    auto rock = Mesh(2);
    auto broken = Mesh(1);
    int index_size = 0;
    static_cast<uint16_t*>(broken->LockIndices(&index_size, 0))[2] = 3;  // one past its three vertices
    CFakeMeshResolver resolver;
    resolver.meshes["rock"] = rock.get();
    resolver.meshes["broken"] = broken.get();
    CRecordingCDShape shape;
    // The identity moved by 3 along x, so that the sphere's transform can be told from those of
    // the mesh entries.
    const std::string moved = "1 0 0 3  0 1 0 0  0 0 1 0 ";
    // Five entries make two primitives: "rock" is bound once, its repetition is skipped without a
    // message, "lost" is unknown to the resolver and "broken" has an index out of range. None of
    // this makes the read fail.
    ASSERT_EQ(ReadText(&shape,
                       std::string("{ 2 5 ") + kIdentity + "5 \"rock\" " + kIdentity + "5 \"lost\" " + kIdentity +
                           "5 \"rock\" " + kIdentity + "5 \"broken\" " + moved + "1 2 }",
                       &resolver),
              1);
    EXPECT_EQ(shape.lines, (std::vector<std::string>{"E CPhysCDShapeRigid: unable to bind mesh \"lost\"",
                                                     "E CPhysCDShapeRigid: unable to bind mesh \"broken\""}));
    ASSERT_EQ(shape.prims.size(), 2u);
    EXPECT_EQ(shape.prims[0].mesh, rock.get());
    EXPECT_EQ(shape.prims[0].index_count, 6);
    EXPECT_EQ(shape.prims[0].vertex_count, 3);
    EXPECT_EQ(shape.prims[0].tm.m[3], 0.0f);  // not moved by the later entries
    // The sphere is entry 4 of the file but primitive 1 of the shape. Its transform must go to the
    // primitive's own index, not to its position in the file.
    EXPECT_EQ(shape.prims[1].kind, CDK_SPHERE);
    EXPECT_EQ(shape.prims[1].tm.m[3], 3.0f);
    int triangles = 0;
    EXPECT_EQ(shape.GetReadMeshTriangleCount(0, &triangles), 1);
    EXPECT_EQ(triangles, 2);
    // Entries that were skipped or could not be bound are not counted as read meshes, so "rock" is
    // the only one.
    EXPECT_EQ(shape.GetReadMeshTriangleCount(1, &triangles), 0);
}

TEST(PhysCDShapeRead, WrittenDefinitionsReadBackTheSamePrimitives)
{
    auto rock = Mesh(1);
    CFakeMeshResolver resolver;
    resolver.meshes["rock"] = rock.get();
    CRecordingCDShape first;
    // The negative cylinder height is the hard case. Reading turns the y axis round for it, so the
    // writer has to write the transform as it was before that turn; otherwise the second read
    // would turn it back and element 5 would be 1 instead of -1.
    ASSERT_EQ(ReadText(&first,
                       std::string("{ 2 5 ") + "0 -1 0 1.5  1 0 0 -2  0 0 1 0.25 0 1 2 3 " + kIdentity + "1 2 " +
                           kIdentity + "2 1 -3 " + kIdentity + "3 1 0.5 2 " + kIdentity + "5 \"rock\" }",
                       &resolver),
              1);
    for (int binarized : {0, 1}) {
        SCOPED_TRACE(binarized);
        COStreamMem out;
        out.SetMode(binarized, &g_TextLexer);
        ASSERT_EQ(first.Write(&out), 1);
        const uint8_t* data = nullptr;
        size_t length = 0;
        out.GetFile()->GetData(&data, &length);
        CSourceMem source;
        source.SetData(data, length);
        CIStream stream;
        // The lexer and the flag have to fit the form that SetMode chose for the writer.
        stream.OpenSource("written", &source, binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer,
                          binarized);
        CRecordingCDShape second;
        ASSERT_EQ(second.Read(&stream, &resolver), 1);
        ASSERT_EQ(second.prims.size(), first.prims.size());
        for (size_t i = 0; i < first.prims.size(); ++i) {
            EXPECT_EQ(second.prims[i].kind, first.prims[i].kind) << i;
            // All three parameter slots are compared, also for kinds that use fewer.
            EXPECT_EQ(std::vector<float>(second.prims[i].params, second.prims[i].params + 3),
                      std::vector<float>(first.prims[i].params, first.prims[i].params + 3))
                << i;
            EXPECT_EQ(std::vector<float>(second.prims[i].tm.m, second.prims[i].tm.m + 16),
                      std::vector<float>(first.prims[i].tm.m, first.prims[i].tm.m + 16))
                << i;
        }
        EXPECT_EQ(second.prims[4].mesh, rock.get());
    }
}

TEST(PhysCDShapeRigid, TransformRightMultipliesEveryPrimitive)
{
    CRecordingCDShape shape;
    const Vec3 size(1, 1, 1);
    shape.AddBox(&size);
    shape.AddSphere(1);
    Matrix44 place;
    place.SetIdentity();
    place.SetTranslation(Vec3(0, 2, 0));
    // Only the sphere, primitive 1, is placed away from the origin; the box shows the plain effect
    // of the turn.
    shape.SetPrimitiveTM(1, &place);
    Matrix44 turn;  // a quarter turn about z, then 5 along x
    turn.SetIdentity();
    turn.m[0] = 0, turn.m[1] = -1, turn.m[4] = 1, turn.m[5] = 0;
    turn.m[3] = 5;
    ASSERT_EQ(shape.Transform(&turn), 1);
    EXPECT_EQ(shape.prims[0].tm.GetTranslation().x, 5.0f);
    // The order shows in the numbers: place * turn moves the origin to (5, 0, 0) and then to (5,
    // 2, 0). The other order would turn (0, 2, 0) into (-2, 0, 0) and end at (3, 0, 0).
    const Vec3 moved = shape.prims[1].tm.GetTranslation();  // place * turn: turn first
    EXPECT_EQ(moved.x, 5.0f);
    EXPECT_EQ(moved.y, 2.0f);
    EXPECT_EQ(shape.prims[1].tm.m[1], -1.0f);
}

TEST(PhysCDShapeRigid, DebugDrawDrawsBoxesSpheresAndCylindersUnderTheirTransforms)
{
    CRecordingCDShape shape;
    const Vec3 size(2, 4, 6);
    shape.AddBox(&size);
    shape.AddCone(1, 0, 2);
    shape.AddSphere(0.5f);
    shape.AddCylinder(1, 3);
    CRecordingRendDevice device;
    const int colour = 0x00ff00;
    ASSERT_EQ(shape.DebugDraw(&device, &colour), 1);
    // Only the matrix and flush calls are kept, as their order is what matters here.
    std::vector<std::string> calls;
    for (const std::string& line : device.Lines())
        if (line.rfind("PushWorldMatrix", 0) == 0 || line.rfind("PopWorldMatrix", 0) == 0 ||
            line.rfind("FlushLines3D", 0) == 0)
            calls.push_back(line);
    // The lines have to be flushed while their primitive's matrix is still pushed; after the pop
    // they would be drawn under another one.
    const std::vector<std::string> one = {"PushWorldMatrix 1", "FlushLines3D", "PopWorldMatrix"};
    std::vector<std::string> three;
    for (int i = 0; i < 3; ++i)
        three.insert(three.end(), one.begin(), one.end());
    EXPECT_EQ(calls, three);  // box, sphere, cylinder; nothing for the cone
    // The box comes first and has twelve edges, so the first twelve lines are its own.
    ASSERT_GE(device.m_lines.size(), 12u);
    float box_x = 0;
    for (size_t i = 0; i < 12; ++i)
        box_x = std::max({box_x, device.m_lines[i].from.x, device.m_lines[i].to.x});
    // Half of the size 2: the box is drawn around its centre.
    EXPECT_EQ(box_x, 1.0f);
    // The largest y tells where the cylinder starts. The box reaches 2, half of its 4, and a
    // cylinder of height 3 around its centre would reach only 1.5, so 3 means that it stands on
    // the origin.
    float top = 0;
    for (const auto& line : device.m_lines)
        top = std::max({top, line.from.y, line.to.y});
    EXPECT_EQ(top, 3.0f);  // the cylinder reaches (0, height, 0)
}

} // namespace
} // namespace physics_test
