// Arbitrary bytes as a model node record, read once as text and once as its
// binarized tokens into a model of a stand-in scene, over an in-memory file
// tree holding one small model ("FUZZ\box", the generated crate) and no
// stand-by model, with the model cache and the real mesh classes. A record
// that reads is written, read back into a second node and written again:
// the second write must equal the first.
#include "../anim/anim_fuzz_world.h"
#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "geometry/model/anim_model.h"
#include "geometry/model/model_cache.h"
#include "support/scene/test_scene.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The animation fuzz world with the model cache and a data-extension record service.
struct t_setup {
    t_anim_fuzz_world& world = AnimFuzzWorld();
    CModelCache* cache = nullptr;
    CBaseObject dde_messages;
    CDDE_Server* dde = nullptr;
    CDDE_RecordService* records = nullptr;
};

t_setup& Setup()
{
    static t_setup* setup = [] {
        auto* made = new t_setup;
        CEngineCore* core = made->world.shaders->Core();
        made->cache = new CModelCache(core);
        made->world.shaders->SetModelCache(made->cache);
        made->dde = new CDDE_Server(&made->world.files);
        made->dde->Link();
        made->records = new CDDE_RecordService(*made->dde, made->dde_messages);
        SetDDERecordService(made->records);
        std::ifstream crate(std::string(CORVANE_DEMO_GENERATED) + "/DATA/MODELS/DEMO/crate.mdl", std::ios::binary);
        std::ostringstream text;
        text << crate.rdbuf();
        if (text.str().empty())
            std::abort();  // the generated demo models are missing
        made->world.memory->SetFile("DATA\\MODELS\\FUZZ\\box.mdl", text.str());
        return made;
    }();
    return *setup;
}

// The node's record as text, or empty when the write failed.
std::string Written(CAnimModel* node)
{
    COStreamMem out;
    out.SetMode(0, &g_TextLexer);
    if (!node->WriteRecord(&out))
        return {};
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

int Read(CAnimModel* node, const std::string& bytes, int binary)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream in;
    if (!in.OpenSource("fuzz.scn", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary))
        return 0;
    in.PushVersion(CScene::kWrittenVersion);
    const int read = node->Init(&in);
    in.PopVersion();
    return read;
}

void ReadAndRoundTrip(const std::string& bytes, int binary)
{
    scene_support::CTestScene scene(Setup().world.shaders->Core());
    std::unique_ptr<CAnimModel> node(NewSceneObject<CAnimModel>(&scene));
    if (!node || !Read(node.get(), bytes, binary))
        return;
    const std::string first = Written(node.get());
    if (first.empty())
        std::abort();
    std::unique_ptr<CAnimModel> again(NewSceneObject<CAnimModel>(&scene));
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
