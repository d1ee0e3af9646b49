// Arbitrary bytes as an oriented-box volume record ("volume_obb"), read once
// as text and once as its binarized tokens into a volume of a stand-in scene,
// with a data-extension record service over an empty file tree. A record
// that reads is written, read back into a second volume and written again:
// the second write must equal the first.
#include "../core/quiet_kernel.h"
#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "geometry/volume/volume.h"
#include "support/memory_file_system.h"
#include "support/scene/test_scene.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A quiet kernel and a record service without definitions (object records carry its block).
struct t_setup {
    CMultiFileSystem files{nullptr};
    CBaseObject dde_messages;
    CDDE_Server* dde = nullptr;
    CDDE_RecordService* records = nullptr;
};

t_setup& Setup()
{
    static t_setup* setup = [] {
        StartQuietKernel();
        auto* made = new t_setup;
        made->files.Mount(new CMemoryFileSystem);
        made->dde = new CDDE_Server(&made->files);
        made->dde->Link();
        made->records = new CDDE_RecordService(*made->dde, made->dde_messages);
        SetDDERecordService(made->records);
        return made;
    }();
    return *setup;
}

// The volume's record as text, or empty when the write failed.
std::string Written(CVolumeOBB* volume)
{
    COStreamMem out;
    out.SetMode(0, &g_TextLexer);
    if (!volume->WriteRecord(&out))
        return {};
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

int Read(CVolumeOBB* volume, const std::string& bytes, int binary)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream in;
    if (!in.OpenSource("fuzz.scn", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary))
        return 0;
    in.PushVersion(CScene::kWrittenVersion);
    const int read = volume->Init(&in);
    in.PopVersion();
    return read;
}

void ReadAndRoundTrip(const std::string& bytes, int binary)
{
    scene_support::CTestScene scene;
    std::unique_ptr<CVolumeOBB> volume(NewSceneObject<CVolumeOBB>(&scene));
    if (!volume || !Read(volume.get(), bytes, binary))
        return;
    const std::string first = Written(volume.get());
    if (first.empty())
        std::abort();
    std::unique_ptr<CVolumeOBB> again(NewSceneObject<CVolumeOBB>(&scene));
    if (!Read(again.get(), first, 0) || Written(again.get()) != first)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAndRoundTrip(bytes, 0);
    ReadAndRoundTrip(bytes, 1);
    return 0;
}
