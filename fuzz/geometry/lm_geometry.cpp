// Arbitrary bytes as the body of "lm_geometry.dat", binarized and as text,
// for a proxy-mesh manager of small chunks (64 vertices, 192 indices) on the
// recording device. A body that loads is saved again.
#include "../core/quiet_kernel.h"
#include "../render/input_journal.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "geometry/lightmap/lmap_proxy_mesh.h"
#include "support/geometry/lmap_streams.h"
#include "support/render/recording_rend_device.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static CRecordingRendDevice* device = new CRecordingRendDevice;
    const CInputJournal journal(*device);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int binary : {1, 0}) {
        CLMapProxyMeshMgr manager(device, lmap_test::kVertices, lmap_test::kIndices, CLMapProxyMeshMgr::kVertexFormat);
        if (lmap_test::ReadBytes(bytes, binary, [&](CIStream* in) { return manager.Load(in); }) == 1)
            lmap_test::WriteBytes([&](COStream* out) { return manager.Save(out); }, 1);
    }
    return 0;
}
