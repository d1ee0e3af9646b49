// Arbitrary bytes as a light-map node record (text and binarized) of a model
// with the one part "Body", its proxies bound to a manager of one small
// vertex and index chunk. Every proxy that stays is read as the world
// subdivision reads it: each triangle's vertices through the view, its
// element and the element's material; then the node is written.
#include "../core/quiet_kernel.h"
#include "../render/input_journal.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "geometry/lightmap/lmap_proxy_mesh.h"
#include "support/geometry/lmap_model.h"
#include "support/geometry/lmap_streams.h"
#include "support/render/recording_rend_device.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct t_setup {
    CRecordingRendDevice device;
    CLMapProxyMeshMgr manager{&device, lmap_test::kVertices, lmap_test::kIndices, CLMapProxyMeshMgr::kVertexFormat};
    lmap_test::CLMapModel model;
};

t_setup& Setup()
{
    static t_setup* setup = [] {
        StartQuietKernel();
        auto* made = new t_setup;
        lmap_test::ReadBytes(lmap_test::t_geometry_body().Bytes(), 1,
                             [&](CIStream* in) { return made->manager.Load(in); });
        return made;
    }();
    return *setup;
}

// Reads every vertex the proxy's triangles name; the sum keeps the reads.
float Walk(CMeshLMap& node, int proxy)
{
    ILightMapNodeSet::t_geometry view;
    if (!node.AcquireGeometry(proxy, &view))
        return 0.0f;
    float sum = 0.0f;
    const int triangles = node.GetProxyTriangleCount(proxy);
    for (int i = 0; i < 3 * triangles && i < view.index_count; ++i) {
        const int vertex = view.indices[i];
        if (vertex < view.vertex_count)
            sum += *reinterpret_cast<const float*>(static_cast<const uint8_t*>(view.vertices) + vertex * view.stride);
    }
    for (int t = 0; t <= triangles; ++t)
        (void)node.GetElementMaterial(proxy, node.GetTriangleElement(proxy, t));
    node.ReleaseGeometry(proxy);
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_setup& setup = Setup();
    const CInputJournal journal(setup.device);
    CMeshLMap& node = setup.model.m_node;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    volatile float sink = 0.0f;
    for (int binary : {0, 1}) {
        if (lmap_test::ReadBytes(bytes, binary, [&](CIStream* in) { return node.Read(in); }) != 1)
            continue;
        node.BindProxies(&setup.manager);
        for (int proxy = 0; node.IsProxyValid(proxy); ++proxy)
            sink = sink + Walk(node, proxy);
        lmap_test::WriteBytes([&](COStream* out) { return node.Write(out); }, binary);
    }
    node.Clear();
    return 0;
}
