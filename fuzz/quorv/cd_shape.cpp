// Collision shapes driven by arbitrary bytes: adds of every kind (meshes with arbitrary indices
// and vertex counts, ready triangle records, placements with NaN, infinities and zero axes),
// copies between two shapes, Clear, Build and segment traces. Nothing may crash or read outside
// an array; every compiled block must walk within its sizes, hold only known record codes and as
// many records as the shape compiles; a reported hit must lie on its segment.
//
// Input: a stream of operations, each one byte choosing it and the bytes it reads after it (floats
// from a table of special values or raw little-endian bits). The engine is made once.
#include "../core/quiet_kernel.h"
#include "fuzz_reader.h"

#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using quorv_fuzz::CReader;

void Fail(const char* what)
{
    std::fprintf(stderr, "cd shape: %s\n", what);
    std::abort();
}

CQuorvPhysicsEngine* g_engine = nullptr;

// Walks the node that must end at `end`: sizes, box headers and record codes → the records.
int WalkNode(const int32_t* node, const int32_t* end)
{
    if (node[0] == 0 || node + std::abs(node[0]) != end || end - node < kTreeNodeHeaderWords)
        Fail("a node's size word does not reach its end");
    if (node[1] != kTreeNodeBoxCode)
        Fail("a node without its box record");
    const int32_t* below = node + kTreeNodeHeaderWords;
    if (node[0] > 0) {
        if (below >= end || below[0] == 0 || below + std::abs(below[0]) >= end)
            Fail("an inner node without two children");
        const int32_t* second = below + std::abs(below[0]);
        return WalkNode(below, second) + WalkNode(second, end);
    }
    int records = 0;
    for (const int32_t* record = below; record < end; ++records) {
        const int32_t kind = PrimCodeKind(record[0]);
        if (PrimCodeExtra(record[0]) != 2 || (kind != PRIM_TRIANGLE && kind != PRIM_OBB && kind != PRIM_SPHERE &&
                                              kind != PRIM_CAPSULE && kind != PRIM_CYLINDER && kind != PRIM_CONE &&
                                              kind != PRIM_WALL))
            Fail("a record of a code the shape does not write");
        record = NextPrimitiveRecord(record);
        if (record > end)
            Fail("a record runs past its bucket");
    }
    return records;
}

// The records the shape compiles into (triangles count one each).
int CompiledRecordCount(CQuorvCDShapeRigid& shape)
{
    int records = 0;
    for (int i = 0; i < shape.GetPrimitiveCount(); ++i) {
        int triangles = 0;
        records += shape.GetMeshTriangleCount(i, &triangles) ? triangles : 1;
    }
    return records;
}

void CheckTree(CQuorvCDShapeRigid& shape)
{
    const CompiledShape* tree = shape.GetTree();
    if (!tree)
        return;
    if (tree->root_offset != CompiledShape::kRootOffset)
        Fail("word 0 is not the root's offset");
    const int32_t* root = tree->Root();
    int records = 1;
    if (root[0] != 0)
        records = WalkNode(root, root + std::abs(root[0]));
    if (records != CompiledRecordCount(shape))
        Fail("the tree holds another number of records than the shape compiles");
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void CheckTrace(CQuorvCDShapeRigid& shape, const Vec3& from, const Vec3& to, uint32_t flags)
{
    t_trace_hit hit;
    hit.mesh_hit.point = Vec3(1234.0f, 1234.0f, 1234.0f);
    t_trace_query query;
    query.start = &from;
    query.end = &to;
    query.flags = flags;
    query.hits = &hit;
    if (!shape.TraceSegment(&query) || !Finite(from) || !Finite(to))
        return;
    const Vec3 p = hit.mesh_hit.point;
    for (int i = 0; i < 3; ++i) {
        const float a = Vec3Get(from, i), b = Vec3Get(to, i), v = Vec3Get(p, i);
        const float slack = 1e-4f * (1.0f + std::fabs(a) + std::fabs(b));
        if (!(v >= std::fmin(a, b) - slack && v <= std::fmax(a, b) + slack))
            Fail("a hit off its segment");
    }
}

void RunOperation(CReader& in, CQuorvCDShapeRigid** shapes)
{
    CQuorvCDShapeRigid& shape = *shapes[in.Byte() & 1];
    switch (in.Byte() % 16) {
    case 0: {
        const Vec3 size = in.Point();
        shape.AddBox(&size);
        break;
    }
    case 1:
        shape.AddSphere(in.Float());
        break;
    case 2:
        shape.AddCylinder(in.Float(), in.Float());
        break;
    case 3:
        shape.AddCone(in.Float(), in.Float(), in.Float());
        break;
    case 4:
        shape.AddCapsule(in.Float(), in.Float());
        break;
    case 5: {
        const Vec3 p0 = in.Point(), p1 = in.Point();
        shape.AddWall(&p0, &p1, in.Float());
        break;
    }
    case 6: {
        std::vector<Vec3> vertices(in.Byte() % 8);
        for (Vec3& v : vertices)
            v = in.Point();
        const int claimed = int(in.Byte() % 10) - 1;  // the vertex count passed, right or wrong
        std::vector<int32_t> indices(in.Byte() % 40);
        for (int32_t& index : indices)
            index = int32_t(in.Byte()) - 8;
        // A claimed count beyond the array is the caller's error: pass at most the array's size.
        shape.AddMesh(vertices.data(), std::min(claimed, int(vertices.size())), 8 - (in.Byte() == 0xff),
                      indices.data(), int(indices.size()), nullptr, 0);
        break;
    }
    case 7: {
        std::vector<uint8_t> bytes(in.Byte() * 2u);
        for (size_t i = 0; i < bytes.size(); i += 4) {
            const float f = in.Float();
            std::memcpy(bytes.data() + i, &f, std::min<size_t>(4, bytes.size() - i));
        }
        shape.AddMeshTriangles(bytes.data(), unsigned(bytes.size()));
        break;
    }
    case 8: {
        Matrix44 tm;
        for (float& f : tm.m)
            f = in.Float();
        shape.SetLastTM(&tm);
        break;
    }
    case 9: {
        Matrix44 tm;
        tm.SetIdentity();
        const int axis = in.Byte() % 3;
        for (int row = 0; row < 3; ++row)
            tm.m[4 * row + axis] = 0.0f;  // a zero axis
        tm.m[3] = in.Float();
        shape.SetPrimitiveTM(in.Byte() % 12 - 1, &tm);
        break;
    }
    case 10:
        shape.Build();
        CheckTree(shape);
        break;
    case 11: {
        shape.GetTree();
        CheckTree(shape);
        const Vec3 from = in.Point(), to = in.Point();
        CheckTrace(shape, from, to, in.Byte() & 1);
        break;
    }
    case 12:
        shape.AddCopy(shapes[in.Byte() & 1], int(in.Byte() % 12) - 1);
        break;
    case 13:
        shape.Clear();
        break;
    case 14: {
        const int index = int(in.Byte() % 12) - 1;
        Vec3 size;
        float a, b, c, corners[9];
        int count;
        shape.GetBoxSize(index, &size);
        shape.GetCylinder(index, &a, &b);
        shape.GetCone(index, &a, &b, &c);
        shape.GetMeshTriangleCount(index, &count);
        shape.GetMeshTriangle(index, int(in.Byte()) - 2, corners);
        std::vector<uint8_t> data(size_t(shape.GetMeshTriangleDataSize(index)));
        shape.GetMeshTriangleData(index, data.data());
        shape.GetPrimitiveKind(index);
        break;
    }
    default:
        shape.SetLastFlags(uint32_t(in.Byte()) << (in.Byte() % 24));
        shape.SetLastMaterial(in.Byte() | in.Byte() << 8);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_engine = new CQuorvPhysicsEngine;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReader in(data, size);
    auto first = std::make_unique<CQuorvCDShapeRigid>(g_engine);
    auto second = std::make_unique<CQuorvCDShapeRigid>(g_engine);
    CQuorvCDShapeRigid* shapes[2] = {first.get(), second.get()};
    for (int operations = 0; in.More() && operations < 64; ++operations)
        RunOperation(in, shapes);
    for (CQuorvCDShapeRigid* shape : shapes) {
        CheckTree(*shape);
        const Vec3 from(-20, 1, 2), to(20, -1, -2);
        CheckTrace(*shape, from, to, 1);
    }
    return 0;
}
