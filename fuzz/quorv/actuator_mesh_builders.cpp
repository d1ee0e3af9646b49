// The actuator mesh's builders driven by arbitrary bytes on the recording render device: tubes,
// hanging ropes (counts 0-400, zero, NaN and huge lengths, coincident end points), rings, grids,
// triangle lists and the ray tests. Each builder answers 0 or 1; after every call the used counts
// fit the buffers, and a mesh with buffers keeps the index buffer's indices below its vertices.
//
// Input: one builder per byte, followed by its arguments. The device and the mesh are made once;
// every input starts from the mesh released.
#include "../core/quiet_kernel.h"
#include "fuzz_reader.h"

#include "quorv/actuators/actuator_mesh.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/test_scene.h"

#include <cstdio>
#include <cstdlib>

namespace {

using quorv_fuzz::CReader;

constexpr int kMaxOps = 16;

void Fail(const char* what)
{
    std::fprintf(stderr, "actuator mesh: %s\n", what);
    std::abort();
}

struct t_world {
    CFilesCore core;
    CRecordingRendDevice device{&core};
    scene_support::CTestScene scene{&core};
    CActuatorMesh mesh{&scene, &device};
};
t_world* g_world = nullptr;

int32_t Count(CReader& in) { return int32_t(in.Byte() | (in.Byte() & 1) << 8) % 401; }
// The second count of a two-count builder (rings of steps, grid rows): small enough that a run
// stays quick, while the first count covers 0-400.
int32_t Small(CReader& in) { return int32_t(in.Byte()) % 5; }

void Check(CActuatorMesh& mesh, int answer)
{
    if (answer != 0 && answer != 1)
        Fail("an answer other than 0 or 1");
    if (mesh.GetUsedVertexCount() > mesh.GetVertexCapacity() || mesh.GetUsedIndexCount() > mesh.GetIndexCapacity() ||
        mesh.GetVertexCapacity() > CActuatorMesh::kMaxVertices || mesh.GetUsedVertexCount() < 0 ||
        mesh.GetUsedIndexCount() < 0)
        Fail("used counts beyond the buffers");
    if (mesh.GetVertexCapacity() == 0 || !mesh.Lock())
        return;
    for (int32_t i = 0; i < mesh.GetIndexCapacity(); ++i) {
        if (mesh.GetLockedIndices()[i] >= mesh.GetVertexCapacity())
            Fail("an index beyond the vertices");
    }
    mesh.Unlock();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_world = new t_world;
    g_world->device.Init(64, 64, 0, 0, nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReader in(data, size);
    CActuatorMesh& mesh = g_world->mesh;
    mesh.Release();
    for (int op = 0; op < kMaxOps && in.More(); ++op) {
        int answer = 0;
        switch (in.Byte() % 6) {
        case 0: {
            const int32_t segments = Count(in);
            answer = mesh.BuildTube(nullptr, segments, Small(in));
            break;
        }
        case 1: {
            const int32_t segments = Count(in), steps = Small(in);
            const Vec3 a = in.Point(), b = in.Point();
            float lowest = 0.0f;
            answer = mesh.BuildHangingRope(segments, steps, a, b, in.Float(), in.Float(), &lowest);
            break;
        }
        case 2: {
            Matrix44 tm;
            tm.SetIdentity();
            tm.SetTranslation(in.Point());
            const int32_t ring = Count(in);
            if (mesh.Lock()) {
                answer = mesh.WriteRing(ring, tm, in.Float());
                mesh.Unlock();
            }
            break;
        }
        case 3: {
            const float w = in.Float(), h = in.Float();
            const int32_t columns = Count(in);
            answer = mesh.BuildGrid(nullptr, w, h, columns, Small(in));
            break;
        }
        case 4: {
            CActuatorMesh::t_vertex vertices[12];
            for (CActuatorMesh::t_vertex& v : vertices)
                v.position = in.Point();
            const int32_t count = in.Byte() % 13;
            answer = mesh.CreateTriangleList(vertices, count, in.Byte() & 1 ? count : count + 3, nullptr, 0, Count(in));
            break;
        }
        default: {
            int32_t at = 0;
            float t = 0.0f;
            const Vec3 origin = in.Point(), dir = in.Point();
            if (mesh.Lock()) {
                answer = mesh.RayTest(origin, dir, &at, &t);
                mesh.Unlock();
            }
            const float hit = CActuatorMesh::RayVsHangingRope(origin, dir, Count(in), 4, in.Point(), in.Point(),
                                                              in.Float(), in.Float());
            if (!(hit == -1.0f || (hit >= 0.0f && hit <= 1.0f)))
                Fail("a rope hit outside the ray");
            break;
        }
        }
        Check(mesh, answer);
    }
    return 0;
}
