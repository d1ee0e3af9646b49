// The record of the subdivided draw mesh: a built mesh written and read
// back in both forms, the older versions and the index-less forms, and
// every malformed count or link refused with the mesh cleared.
#include "mesh_base_fixture.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "mesh/subdiv/subdiv_indices.h"
#include "support/mesh/draw_subdiv_fakes.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace mesh_test {
namespace {

using Impl = CMeshDrawSubdivImpl;

// Sends meshes through Write and Load in memory, with an index holder that needs no render device.
// Written gives the bytes of a mesh in text or binary form, and LoadBytes feeds bytes back through
// the matching lexer. It returns -1 when the stream does not open and otherwise the result of
// Load, so an expected 0 means that Load itself refused the record. The handwritten records start
// from one valid text record, in which Record swaps a single line to break one rule at a time.
// Several tests load into the same mesh repeatedly, so they also check that a load replaces or
// clears what was there.
int LoadBytes(Impl& mesh, const std::string& bytes, int binary)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream in;
    if (!in.OpenSource("subdiv", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary))
        return -1;
    return mesh.Load(&in, 0, std::make_unique<CMeshDrawSubdivMemIndices>());
}

// The bytes belong to the stream's file, so they are copied into the string before the stream goes
// out of scope. The length is passed along because the binary form may contain zero bytes.
std::string Written(Impl& mesh, int binary)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    EXPECT_TRUE(mesh.Write(&out, nullptr));
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// A mesh without an index holder gives an empty list, so an empty result alone does not tell a
// missing holder from an empty one.
std::vector<int32_t> Indices(Impl& mesh)
{
    std::vector<int32_t> indices;
    if (mesh.GetIndices())
        mesh.GetIndices()->ReadToList(&indices);
    return indices;
}

// Floats are compared exactly, without a tolerance. A size mismatch ends only this helper, not the
// calling test, and keeps the loops from reading past the shorter array.
void ExpectSameArrays(Impl& a, Impl& b)
{
    ASSERT_EQ(a.GetElements().size(), b.GetElements().size());
    for (size_t i = 0; i < a.GetElements().size(); ++i) {
        const auto &x = a.GetElements()[i], &y = b.GetElements()[i];
        EXPECT_EQ(std::vector<int>({x.material, x.first_index, x.triangle_count, x.min_vertex, x.max_vertex}),
                  std::vector<int>({y.material, y.first_index, y.triangle_count, y.min_vertex, y.max_vertex}));
    }
    ASSERT_EQ(a.GetNodes().size(), b.GetNodes().size());
    for (size_t i = 0; i < a.GetNodes().size(); ++i) {
        const auto &x = a.GetNodes()[i], &y = b.GetNodes()[i];
        EXPECT_EQ(std::vector<float>({x.min.x, x.min.y, x.min.z, x.max.x, x.max.y, x.max.z}),
                  std::vector<float>({y.min.x, y.min.y, y.min.z, y.max.x, y.max.y, y.max.z}));
        EXPECT_EQ(std::vector<int>({x.child[0], x.child[1], x.first_element, x.element_count, x.flags,
                                    int(x.link_count), int(x.first_link)}),
                  std::vector<int>({y.child[0], y.child[1], y.first_element, y.element_count, y.flags,
                                    int(y.link_count), int(y.first_link)}));
    }
    EXPECT_EQ(a.GetLeafLinks(), b.GetLeafLinks());
    EXPECT_EQ(Indices(a), Indices(b));
    EXPECT_EQ(a.GetIndexCount(), b.GetIndexCount());
}

// A valid version-4 record, one line per item: a root over two leaves, two elements, two leaf
// links and six indices.
const std::vector<std::string> kRecord = {
    "{ 4",
    "2",
    "0 0 1 0 2",
    "1 3 1 0 2",
    "3",
    "0 0 0 2 1 1 1 2 -1 0 0 0 0",
    "0 0 0 1 1 1 -1 -1 0 1 0 1 0",
    "1 0 0 2 1 1 -1 -1 1 1 0 1 1",
    "2 8\n02 00 00 00 01 00 00 00",
    "1 24\n00 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00",
    "}",
};

std::string Record(int line = -1, const std::string& replacement = "")
{
    std::string text;
    for (size_t i = 0; i < kRecord.size(); ++i)
        text += (int(i) == line ? replacement : kRecord[i]) + "\n";
    return text;
}

using DrawSubdivRecordTest = MeshTest;

TEST_F(DrawSubdivRecordTest, ABuiltMeshReadsBackIdenticallyInBothForms)
{
    // A step of 1.37 has no exact float value, so the text form must carry enough digits to
    // restore the same bits.
    auto built = BuildTestMesh(MakeTestGrid(6, 6, 1.37f, {4, 1}).triangles, 8);
    ASSERT_NE(built, nullptr);
    // Without links in the built mesh, the comparison of the link arrays would prove nothing.
    ASSERT_FALSE(built->GetLeafLinks().empty());
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary ? "binarized" : "text");
        Impl read;
        ASSERT_EQ(LoadBytes(read, Written(*built, binary), binary), 1);
        ExpectSameArrays(*built, read);
    }
}

TEST_F(DrawSubdivRecordTest, OlderVersionsAndRecordsWithoutIndicesLoad)
{
    Impl mesh;
    ASSERT_EQ(LoadBytes(mesh, Record(), 0), 1);
    EXPECT_EQ(mesh.GetNodeCount(), 3);
    // The link bytes are little-endian 32-bit numbers: 02 00 00 00 is 2. Leaf 1 takes one link
    // from position 0 and leaf 2 one from position 1, so the two leaves name each other.
    EXPECT_EQ(mesh.GetLeafLinks(), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(Indices(mesh), (std::vector<int32_t>{0, 1, 2, 0, 2, 1}));
    EXPECT_TRUE(mesh.CheckBoxes());

    // Version 2: fourteen extra numbers a node, no flags, no links.
    const std::string v2 = "{ 2 1 3 0 1 0 2 1 0 0 0 1.5 1 1 " + std::string("0 1 2 3 4 5 6 7 8 9 10 11 12.5 13 ") +
                           "-1 -1 0 1 1 12\n00 00 00 00 01 00 00 00 02 00 00 00 }";
    // The mesh still holds the three-node record here, so the checks below also show that its
    // nodes and its links {2, 1} are gone.
    ASSERT_EQ(LoadBytes(mesh, v2, 0), 1);
    ASSERT_EQ(mesh.GetNodes().size(), 1u);
    // 1.5 sits in the box just before the fourteen extra numbers. The element fields come right
    // after them, so a wrong number skipped would spoil those.
    EXPECT_EQ(mesh.GetNodes()[0].max.x, 1.5f);
    EXPECT_EQ(mesh.GetNodes()[0].link_count, 0u);
    EXPECT_TRUE(mesh.GetLeafLinks().empty());
    EXPECT_EQ(mesh.GetTriangleCount(), 1);

    // Without indices, and with an empty holder (byte count 0): no holder, index count 0.
    for (const char* tail : {"0 }", "1 0 }"}) {
        // The last 0 before the tail is the link count. With no links, no byte count follows it,
        // and the tail begins with the has-indices number.
        const std::string record = "{ 4 0 1 0 0 0 1 1 1 -1 -1 -1 0 0 0 0 0 " + std::string(tail);
        ASSERT_EQ(LoadBytes(mesh, record, 0), 1) << record;
        EXPECT_EQ(mesh.GetIndices(), nullptr);
        EXPECT_EQ(mesh.GetIndexCount(), 0);
        EXPECT_EQ(mesh.GetNodeCount(), 1);
    }
    // An empty holder writes has-indices 1 and byte count 0.
    auto empty = BuildTestMesh(MakeTestGrid(1, 1, 1.0f).triangles, 100);
    ASSERT_NE(empty, nullptr);
    // The holder stays in the mesh but has no indices left. Written this way, the record loads
    // back with no holder at all, as the loop above shows.
    empty->GetIndices()->ReleaseIndices();
    EXPECT_THAT(Written(*empty, 0), testing::EndsWith("1\n0\n}\n"));
}

TEST_F(DrawSubdivRecordTest, MalformedCountsAndLinksAreRefusedWithTheMeshCleared)
{
    struct t_case {
        const char* what;
        // An index into kRecord, as Record takes it.
        int line;
        const char* replacement;
    };
    // Each case breaks one rule and leaves the other lines valid. "1 3 2 0 2" starts at index 3
    // with two triangles and so ends at 9, past the six indices. "0 0 2 0 2" fits on its own (0 to
    // 6), but with the other element the leaves name three triangles where the indices hold two.
    // The bytes 00 00 01 00 are 65536, the first value past 16 bits.
    const t_case cases[] = {
        {"a version that is not read", 0, "{ 5"},
        {"link byte count other than 4 L", 8, "2 12\n02 00 00 00 01 00 00 00 00 00 00 00"},
        {"index byte count not a multiple of 4", 9, "1 6\n00 00 00 00 01 00"},
        {"element count above 32767", 1, "32768"},
        {"node count above 32767", 4, "32768"},
        {"child outside the nodes", 5, "0 0 0 2 1 1 1 3 -1 0 0 0 0"},
        {"child before its parent", 6, "0 0 0 1 1 1 0 -1 0 1 0 1 0"},
        {"one child twice", 5, "0 0 0 2 1 1 1 1 -1 0 0 0 0"},
        {"elements outside their array", 7, "1 0 0 2 1 1 -1 -1 1 2 0 1 1"},
        {"links outside their array", 7, "1 0 0 2 1 1 -1 -1 1 1 0 2 1"},
        {"element outside the indices", 3, "1 3 2 0 2"},
        {"leaves naming more triangles than the indices hold", 2, "0 0 2 0 2"},
        {"index above 65535", 9, "1 24\n00 00 01 00 01 00 00 00 02 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00"},
        {"text in place of a number", 5, "\"x\" 0 0 2 1 1 1 2 -1 0 0 0 0"},
        {"no block end", 10, ""},
        {"bytes cut short", 9, "1 24\n00 00 00 00"},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        Impl mesh;
        // The good record is loaded first so that there is something to clear. On a fresh mesh the
        // checks for emptiness would hold even if the refusal cleared nothing.
        ASSERT_EQ(LoadBytes(mesh, Record(), 0), 1);
        EXPECT_EQ(LoadBytes(mesh, Record(c.line, c.replacement), 0), 0);
        EXPECT_EQ(mesh.GetNodeCount(), 0);
        EXPECT_TRUE(mesh.GetElements().empty());
        EXPECT_TRUE(mesh.GetLeafLinks().empty());
        EXPECT_EQ(mesh.GetIndices(), nullptr);
    }
    TakeLines();
}

TEST_F(DrawSubdivRecordTest, CheckBoxesCatchesAChildOutsideItsParent)
{
    Impl mesh;
    // The second leaf reaches x = 2.1 while the root ends at 2. Load accepts this, since it does
    // not compare boxes; only CheckBoxes finds it.
    ASSERT_EQ(LoadBytes(mesh, Record(7, "1 0 0 2.1 1 1 -1 -1 1 1 0 1 1"), 0), 1);
    EXPECT_FALSE(mesh.CheckBoxes());
}

} // namespace
} // namespace mesh_test
