// The vertex-cache order of our D3DX mesh subset against meshoptimizer's
// vertex-cache optimiser on generated grids and spheres: the miss ratio of a
// 32-entry FIFO cache for each (counters ours_acmr, peer_acmr and their
// ratio) and the processor time per triangle in nanoseconds
// (ns_per_triangle); and CDMesh::Skin at three influences a vertex, in
// skinned vertices per second against a plain loop of the same linear blend
// over the same data (ratio).
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/kernel/kernel.h"
#include "mesh/meshes/dmesh.h"
#include "platform/d3dx_mesh/vertex_cache_order.h"
#include "support/mesh/shader_table_core.h"
#include "support/render/recording_rend_device.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Three indices a triangle, 32 bits wide as meshoptimizer is given them.
struct t_shape {
    std::vector<uint32_t> indices;
    size_t vertex_count = 0;
};

// An n x n grid of quads, triangles row by row.
t_shape Grid(int n)
{
    t_shape shape;
    shape.vertex_count = size_t(n + 1) * size_t(n + 1);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // For n = 128, x = 0 and z = 1: a = 129, b = 130, c = 258, d = 259.
            const uint32_t a = uint32_t(z * (n + 1) + x), b = a + 1, c = a + uint32_t(n) + 1, d = c + 1;
            shape.indices.insert(shape.indices.end(), {a, c, b, b, c, d});
        }
    return shape;
}

// A UV sphere of the rings and segments, poles shared, triangles ring by ring.
t_shape Sphere(int rings, int segments)
{
    t_shape shape;
    // The two poles plus rings - 1 circles of vertices: 96 rings of 192 segments give 2 + 95 * 192
    // = 18242.
    shape.vertex_count = 2 + size_t(rings - 1) * size_t(segments);
    // Vertex 0 is the north pole, and circles count from 1. The remainder closes each circle:
    // at(1, 192) is at(1, 0), vertex 1. With the sizes above, the last circle ends at 18240, just
    // before the south pole at 18241.
    auto at = [&](int ring, int segment) { return uint32_t(1 + (ring - 1) * segments + segment % segments); };
    const uint32_t south = uint32_t(shape.vertex_count - 1);
    for (int s = 0; s < segments; ++s)
        shape.indices.insert(shape.indices.end(), {0u, at(1, s + 1), at(1, s)});
    // Only the bands between two full circles are quads. The first and the last band touch a pole
    // and are fans of single triangles, written before and after this loop.
    for (int r = 1; r < rings - 1; ++r)
        for (int s = 0; s < segments; ++s)
            shape.indices.insert(shape.indices.end(),
                                 {at(r, s), at(r, s + 1), at(r + 1, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
    for (int s = 0; s < segments; ++s)
        shape.indices.insert(shape.indices.end(), {at(rings - 1, s), at(rings - 1, s + 1), south});
    return shape;
}

// 32768 triangles for the grid and 36480 for the sphere.
t_shape Shape(int kind) { return kind == 0 ? Grid(128) : Sphere(96, 192); }

void BM_VertexCacheOrder(benchmark::State& state)
{
    const t_shape shape = Shape(int(state.range(0)));
    const bool peer = state.range(1) != 0;
    const size_t faces = shape.indices.size() / 3;
    std::vector<uint32_t> ordered(shape.indices.size());
    timespec started{}, ended{};
    // The calling thread's processor time, so spells in which the thread is not scheduled don't
    // count.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &started);
    for (auto _ : state) {
        if (peer) {
            meshopt_optimizeVertexCache(ordered.data(), shape.indices.data(), shape.indices.size(),
                                        shape.vertex_count);
        } else {
            // VertexCacheFaceOrder gives an order of faces, whereas meshoptimizer writes finished
            // indices. The copy below is therefore timed as well, so that both sides end with a
            // reordered index list.
            const std::vector<uint32_t> order = VertexCacheFaceOrder(shape.indices.data(), faces, shape.vertex_count);
            for (size_t f = 0; f < faces; ++f)
                for (int k = 0; k < 3; ++k)
                    ordered[f * 3 + size_t(k)] = shape.indices[size_t(order[f]) * 3 + size_t(k)];
        }
        benchmark::DoNotOptimize(ordered.data());
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ended);
    // The nanosecond difference may be negative and still sums correctly: from 5.9 s to 6.1 s is
    // 1e9 - 0.8e9 = 0.2e9.
    const double cpu_ns = double(ended.tv_sec - started.tv_sec) * 1e9 + double(ended.tv_nsec - started.tv_nsec);
    // Both orders measured here, so that every figure has its peer beside it.
    std::vector<uint32_t> ours(shape.indices.size()), theirs(shape.indices.size());
    // Repeated after the clock has stopped, so it adds nothing to ns_per_triangle.
    const std::vector<uint32_t> order = VertexCacheFaceOrder(shape.indices.data(), faces, shape.vertex_count);
    for (size_t f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k)
            ours[f * 3 + size_t(k)] = shape.indices[size_t(order[f]) * 3 + size_t(k)];
    meshopt_optimizeVertexCache(theirs.data(), shape.indices.data(), shape.indices.size(), shape.vertex_count);
    const double ours_acmr = FifoCacheMissRatio(ours.data(), faces, shape.vertex_count, 32);
    const double peer_acmr = FifoCacheMissRatio(theirs.data(), faces, shape.vertex_count, 32);
    state.counters["ours_acmr"] = ours_acmr;
    state.counters["peer_acmr"] = peer_acmr;
    // Below 1 means that our order misses the cache less often than the peer's.
    state.counters["acmr_ratio"] = ours_acmr / peer_acmr;
    // The baseline before any reordering. In the grid a row's first quad misses 4 times and each
    // of the other 127 twice, as a row of 129 vertices has long left the 32 entries when it comes
    // round again: 258 misses for 256 triangles, about 1.008.
    state.counters["input_acmr"] = FifoCacheMissRatio(shape.indices.data(), faces, shape.vertex_count, 32);
    // The thread's processor time of the ordering loop per triangle, in nanoseconds.
    state.counters["ns_per_triangle"] = cpu_ns / (double(state.iterations()) * double(faces));
    state.SetLabel(std::string(state.range(0) == 0 ? "grid 128x128" : "sphere 96x192") +
                   (peer ? " meshoptimizer" : " ours"));
}
// Four runs: the first argument picks the shape, the second ours (0) or meshoptimizer (1).
BENCHMARK(BM_VertexCacheOrder)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// A kernel without messages for the skinned mesh.
class CBenchKernelCore : public IKernelCore {
public:
    // Answers 1 for whatever variable is asked for, so no configuration is needed.
    int ReadIntVar(const char*, int32_t* value) override
    {
        *value = 1;
        return 1;
    }
    IGameConsole* GetGame() override { return nullptr; }
    IDisplayDevice* GetDisplayDevice() override { return nullptr; }
};

class CBenchBones : public IMeshBoneSource {
public:
    CBenchBones()
    {
        for (int b = 0; b < 8; ++b) {
            // Element 3 is the x translation in the row-by-row layout the plain loop reads, so
            // bone b shifts by b along x and the bones differ.
            m_bones[b].matrix[3] = float(b);
            m_bones[b].id = b;
        }
    }
    const t_mesh_bone* GetBone(int index) override { return index < 8 ? &m_bones[index] : nullptr; }
    void UpdateBones() override {}
    int GetSkipFlag() override { return 0; }
    float GetFrameTime() override { return 0.0f; }
    t_mesh_bone m_bones[8];
};

// A dmesh record of a strip of vertices with three influences each.
std::string SkinnedRecord(int vertices)
{
    // The fourth number is the total of influences and must agree with the three written for each
    // vertex below.
    std::string text = "{ 5 " + std::to_string(vertices) + " 1 " + std::to_string(3 * vertices) + " 1034 1\n";
    for (int v = 0; v < vertices; ++v)
        text += std::to_string(v % 100) + " " + std::to_string(v / 100) + " 0 0 0 1 0 0 3 " + std::to_string(v % 8) +
                " 0.5 " + std::to_string((v + 1) % 8) + " 0.3 " + std::to_string((v + 2) % 8) + " 0.2\n";
    return text + "1 { \"s.shader\" 1 0 1 2 } 0 }\n";
}

void BM_SkinThreeInfluences(benchmark::State& state)
{
    static CBenchKernelCore kernel_core;
    // The library may enter this function many times, for each argument and while it settles the
    // iteration count, but the kernel is started just once. The core is static too, so it outlives
    // every run.
    static const bool started = [] {
        KernelStartup();
        SetKernelCore(&kernel_core);
        return true;
    }();
    (void)started;
    const bool peer = state.range(0) != 0;
    constexpr int kVertices = 10000;
    CShaderTableCore shaders;
    CRecordingRendDevice device(shaders.Core());
    device.Init(64, 64, 0, 0, nullptr, nullptr);
    shaders.SetRenderDevice(&device);
    const std::string record = SkinnedRecord(kVertices);
    CSourceMem source;
    source.SetData(record.data(), record.size());
    CIStream stream;
    stream.OpenSource("DATA\\MODELS\\BENCH\\skin.mdl", &source, &g_TextLexer, 0);
    {
        // The inner scope destroys the mesh while the shader table still has its device.
        CDMesh mesh(shaders.Core());
        if (!mesh.Init(&stream)) {
            state.SkipWithError("the skinned record did not load");
            return;
        }
        CBenchBones bones;
        // Must come before the loop: the peer follows each influence's bone pointer without a
        // check.
        mesh.BindSkeleton(&bones);
        // Eight floats a vertex: the position, the normal and two that the plain loop leaves at
        // zero.
        std::vector<float> out(size_t(kVertices) * 8);
        for (auto _ : state) {
            if (peer) {
                // The same blend as a plain loop over the same records into a plain array.
                const auto& vertices = mesh.GetSkinVertices();
                const auto& influences = mesh.GetInfluences();
                for (size_t v = 0; v < vertices.size(); ++v) {
                    float p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
                    for (uint32_t i = 0; i < vertices[v].influence_count; ++i) {
                        // Influences of all vertices lie in one array, each vertex owning a run
                        // that begins at first_influence.
                        const auto& influence = influences[vertices[v].first_influence + i];
                        const float* m = influence.bone->matrix;
                        const Vec3 &a = vertices[v].position, &b = vertices[v].normal;
                        for (int r = 0; r < 3; ++r) {
                            // For vertex 10 the translations add 0.5 * 2 + 0.3 * 3 + 0.2 * 4 = 2.7
                            // to x. Normals are directions, so the next line leaves the
                            // translation out.
                            p[r] += influence.weight * (m[r * 4] * a.x + m[r * 4 + 1] * a.y + m[r * 4 + 2] * a.z + m[r * 4 + 3]);
                            n[r] += influence.weight * (m[r * 4] * b.x + m[r * 4 + 1] * b.y + m[r * 4 + 2] * b.z);
                        }
                    }
                    std::copy(p, p + 3, out.data() + v * 8);
                    std::copy(n, n + 3, out.data() + v * 8 + 3);
                }
                benchmark::DoNotOptimize(out.data());
            } else {
                mesh.Deform(1, -1);
            }
        }
        // The library multiplies this per-iteration count by the iterations and divides by the
        // time.
        state.counters["vertices_per_second"] =
            benchmark::Counter(double(kVertices), benchmark::Counter::kIsIterationInvariantRate);
        state.SetLabel(peer ? "plain loop" : "CDMesh::Skin");
    }
    // The device is declared after the shader table and so is destroyed first. Detaching it here
    // keeps the table from holding a dead pointer.
    shaders.SetRenderDevice(nullptr);
}
BENCHMARK(BM_SkinThreeInfluences)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
