// The system-memory mesh: sizes, replaced arrays, harmless unlocks, refused 32-bit locks, and a
// triangle written through Lock traced after its collision model is built.
#include "mesh_base_fixture.h"

#include <gtest/gtest.h>

namespace {

using MeshSysMemTest = MeshTest;

// Four position-only vertices of 12 bytes make 48 bytes, and two triangles make six 16-bit
// indices, 12 bytes more. The memory report of 360 therefore covers more than the two arrays.
TEST_F(MeshSysMemTest, CreateSizesBothArraysAndTheMemoryReport)
{
    CMeshSysMem mesh;
    ASSERT_EQ(mesh.Create(4, 2, FVF_XYZ), 1);
    int stride = 0, index_size = 0;
    ASSERT_NE(mesh.LockVertices(&stride, 0), nullptr);
    EXPECT_EQ(stride * mesh.GetNumVertices(), 48);
    ASSERT_NE(mesh.LockIndices(&index_size, 0), nullptr);
    EXPECT_EQ(index_size, 2);
    EXPECT_EQ(mesh.GetNumTriangles(), 2);
    EXPECT_EQ(mesh.GetMemorySize(), 360);
    EXPECT_EQ(mesh.UnlockVertices(0), 1);
    EXPECT_EQ(mesh.UnlockVertices(0), 1) << "unlocking an unlocked mesh is harmless";
    EXPECT_EQ(mesh.Unlock(0), 1);

    // A non-null address that cannot be the vertex array, so a write to the output by the refused
    // lock would show.
    void* sentinel = &stride;
    void* vertices = sentinel;
    uint32_t* indices = nullptr;
    int count = -1, index_count = -1;
    uint32_t format = 0;
    EXPECT_EQ(mesh.Lock32(&vertices, &count, &indices, &index_count, &stride, &format, 0), 0);
    EXPECT_EQ(vertices, sentinel) << "outputs untouched";
    EXPECT_EQ(count, -1);
    EXPECT_EQ(mesh.IsDeformable(), 0);
    EXPECT_EQ(mesh.Init(nullptr), 0);
}

TEST_F(MeshSysMemTest, ASecondAllocationReplacesTheFirst)
{
    CMeshSysMem mesh;
    ASSERT_EQ(mesh.AllocVertices(2, FVF_XYZ), 1);
    int stride = 0;
    auto* first = static_cast<float*>(mesh.LockVertices(&stride, 0));
    // Marks the first array, so that reading 0 after the second allocation shows fresh, zeroed
    // storage and not the old block.
    first[0] = 7.0f;
    ASSERT_EQ(mesh.AllocVertices(3, FVF_XYZ | FVF_NORMAL), 1);
    auto* second = static_cast<float*>(mesh.LockVertices(&stride, 0));
    EXPECT_EQ(stride, 24);
    EXPECT_EQ(mesh.GetNumVertices(), 3);
    EXPECT_EQ(mesh.GetFVF(), uint32_t(FVF_XYZ | FVF_NORMAL));
    EXPECT_EQ(second[0], 0.0f) << "the old data is gone";
    // A negative count fails and also drops the three vertices held before; a failed allocation
    // does not keep the old array.
    EXPECT_EQ(mesh.AllocVertices(-1, FVF_XYZ), 0);
    EXPECT_EQ(mesh.GetNumVertices(), 0);
    // 2^30 triangles need 3 * 2^30 indices, more than a 32-bit int can count.
    EXPECT_EQ(mesh.Create(3, 1 << 30, FVF_XYZ), 0);
    mesh.Clear();
    EXPECT_EQ(mesh.GetNumTriangles(), 0);
}

// The triangle lies in the plane z = 2 with legs of 4 along x and y. The line at x = y = 1 passes
// inside it, and the winding 0, 1, 2 gives a normal towards +z, the side the line starts from.
TEST_F(MeshSysMemTest, ATriangleWrittenThroughLockIsTraced)
{
    CMeshSysMem mesh;
    ASSERT_EQ(mesh.Create(3, 1, FVF_XYZ), 1);
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t format = 0;
    ASSERT_EQ(mesh.Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 0), 1);
    EXPECT_EQ(index_count, 3);
    EXPECT_EQ(stride, 12);
    const float corners[9] = {0, 0, 2, 4, 0, 2, 0, 4, 2};
    std::memcpy(vertices, corners, sizeof(corners));
    indices[0] = 0;
    indices[1] = 1;
    indices[2] = 2;
    mesh.Unlock(0);
    CMesh::t_trace_hit hit;
    EXPECT_EQ(mesh.TraceLine2(Vec3(1, 1, 5), Vec3(1, 1, -5), 0, &hit), 0) << "no model yet";
    // The pointers from Lock are used after Unlock, so this relies on the arrays staying in place.
    // Tracing finds nothing until this call has built the model.
    ASSERT_EQ(mesh.CreateCollisionModel(vertices, indices, format, vertex_count, index_count), 1);
    ASSERT_EQ(mesh.TraceLine2(Vec3(1, 1, 5), Vec3(1, 1, -5), 0x2, &hit), 1);
    EXPECT_EQ(hit.point.z, 2.0f);
    EXPECT_EQ(hit.normal.z, 1.0f);
    Vec3 min, max;
    mesh.GetBBox(&min, &max);
    EXPECT_EQ(max.x, 4.0f);
    EXPECT_EQ(min.z, 2.0f);
}

} // namespace
