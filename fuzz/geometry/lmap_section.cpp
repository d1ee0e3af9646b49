// Reads arbitrary bytes as the body of a "scene_lmaps" section (the first
// byte chooses the form: even text, odd binarized) into a fresh light-map
// manager of a stand-in scene whose core lies over a small file tree (the
// indirect page file and an empty "lm_geometry.dat" of the prefix "T") and
// draws on the tests' recording device with file surfaces. A body that Init
// reads must also be consumed by the merge skip; a failed read leaves at most
// 256 pages and never more lights than the body could name.
#include "../core/quiet_kernel.h"
#include "../render/input_journal.h"
#include "support/geometry/lmap_test_device.h"
#include "support/scene/test_scene.h"

#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "geometry/lightmap/lmap_mgr.h"
#include "geometry/lightmap/lmap_proxy_mesh.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string g_folder;

// The tree: DATA/SCENES/T-LMAPS with the page file of page 0 and an empty geometry file.
CLMapTestCore* MakeCore()
{
    std::string templ = (std::filesystem::temp_directory_path() / "corvane-lmap-section-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        std::abort();
    g_folder = templ;
    std::atexit([] { std::filesystem::remove_all(g_folder); });
    const std::string lmaps = g_folder + "/DATA/SCENES/T-LMAPS";
    std::filesystem::create_directories(lmaps);
    std::ofstream(lmaps + "/lm#0$indirect.dds") << "page";
    auto* core = new CLMapTestCore(g_folder);
    CLMapProxyMeshMgr empty(&core->m_device, CLMapMgr::kChunkVertices, CLMapMgr::kChunkIndices, CLMapMgr::kVertexFormat);
    COStream out;
    if (!out.Open((lmaps + "/lm_geometry.dat").c_str(), 1, &g_TextLexer) || !empty.Save(&out) || !out.Close())
        std::abort();
    return core;
}

// The body read by the reader over a stream of the bytes.
template <typename TReader>
int ReadBody(const std::string& bytes, int binary, TReader reader)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("DATA\\SCENES\\T.scn", &source, &g_TextLexer, binary);
    return reader(&stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static CLMapTestCore* core = MakeCore();
    const CInputJournal journal(core->m_device);
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    scene_support::CTestScene scene(core);
    CLMapMgr mgr(&scene);
    const int read = ReadBody(bytes, binary, [&](CIStream* stream) { return mgr.Init(stream); });
    if (mgr.GetPageCount() > CLMapMgr::kMaxPages || mgr.GetLightCount() > int(bytes.size()))
        std::abort();
    if (read && !ReadBody(bytes, binary, [&](CIStream* stream) { return mgr.ReadSection(stream, 1); }))
        std::abort();
    core->m_device.m_surfaces.clear();
    return 0;
}
