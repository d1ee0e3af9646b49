// Fixtures of the mesh tests: a started kernel whose console records every
// line, the core with a table of test shaders, and system-memory meshes
// filled from small test meshes (mesh_fixture.h) through Lock.
#pragma once

#include "core/core_fixture.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "mesh_fixture.h"
#include "support/mesh/shader_table_core.h"

#include <cstring>
#include <memory>
#include <string>

// Shader scripts of the tests: their surface and material-info flags.
constexpr const char* kPlainShader = "{ STAGE MTEX BLEND ONE ZERO 0 { } }";
constexpr const char* kAlphaTestShader = "{ STAGE MTEX BLEND ONE ZERO 0 { ALPHATESTING } }";     // 0x2; info 0x1
constexpr const char* kBlendedShader = "{ STAGE MTEX BLEND SRCALPHA INVSRCALPHA 0 { } }";      // 0x8000; info 0x2
constexpr const char* kNoLofShader = "{ DONT_BLOCK_LOF STAGE MTEX BLEND ONE ZERO 0 { } }";      // 0x1000
constexpr const char* kNoCollisionShader = "{ NOCOLLISIONS STAGE MTEX BLEND ONE ZERO 0 { } }";  // 0x100

// A system-memory mesh holding the test mesh, its collision model built when asked.
inline std::unique_ptr<CMeshSysMem> MakeSysMesh(const t_test_mesh& source, bool collision = true)
{
    auto mesh = std::make_unique<CMeshSysMem>();
    const int triangles = int(source.indices.size() / 3);
    if (!mesh->Create(source.VertexCount(), triangles, source.format))
        return nullptr;
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t format = 0;
    mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 0);
    if (!source.words.empty())
        std::memcpy(vertices, source.words.data(), source.words.size() * 4);
    if (!source.indices.empty())
        std::memcpy(indices, source.indices.data(), source.indices.size() * 2);
    mesh->Unlock(0);
    if (collision && !mesh->CreateCollisionModel(vertices, indices, format, vertex_count, index_count))
        return nullptr;
    return mesh;
}

class MeshTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        m_shaders = std::make_unique<CShaderTableCore>();
        m_console.m_lines.clear();  // the core's start (a missing user list)
    }
    void TearDown() override
    {
        m_shaders.reset();
        LoggingTest::TearDown();
    }

    std::unique_ptr<CShaderTableCore> m_shaders;
};
