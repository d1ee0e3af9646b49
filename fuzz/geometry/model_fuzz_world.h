// The world the scene-node fuzz targets of the geometry objects read in: the
// animation fuzz world with the model cache, a data-extension record service
// (object records carry data-extension records) and one small model,
// "FUZZ\box" (the generated crate), in its in-memory file tree; no stand-by
// model; the handle table of scene objects is kept. Made once per process and
// kept to its end. Also the record helpers every such target shares: a node
// read from bytes in either form, under the scene file's version, and its
// record written as text.
#pragma once

#include "../anim/anim_fuzz_world.h"
#include "../scene/kept_scene_object_table.h"
#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "geometry/model/model_cache.h"
#include "support/scene/test_scene.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

struct t_model_fuzz_world {
    t_anim_fuzz_world& world = AnimFuzzWorld();
    CModelCache* cache = nullptr;
    CBaseObject dde_messages;
    CDDE_Server* dde = nullptr;
    CDDE_RecordService* records = nullptr;
};

inline t_model_fuzz_world& ModelFuzzWorld()
{
    static t_model_fuzz_world* setup = [] {
        auto* made = new t_model_fuzz_world;
        CEngineCore* core = made->world.shaders->Core();
        made->cache = new CModelCache(core);
        made->world.shaders->SetModelCache(made->cache);
        made->dde = new CDDE_Server(&made->world.files);
        made->dde->Link();
        made->records = new CDDE_RecordService(*made->dde, made->dde_messages);
        SetDDERecordService(made->records);
        KeepSceneObjectTable();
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
inline std::string WrittenFuzzRecord(CSceneObject* node)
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

// The node's Init over the bytes (binary 1: binarized tokens) as a scene reads its objects.
inline int ReadFuzzRecord(CSceneObject* node, const std::string& bytes, int binary)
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

// Reads the bytes into a new node of the class in a stand-in scene; when it reads, its record is
// written, read into a second node and written again, and the two writes must be equal (abort
// otherwise).
template <typename TNode>
void ReadAndRoundTripFuzzRecord(const std::string& bytes, int binary)
{
    scene_support::CTestScene scene(ModelFuzzWorld().world.shaders->Core());
    std::unique_ptr<TNode> node(NewSceneObject<TNode>(&scene));
    if (!node || !ReadFuzzRecord(node.get(), bytes, binary))
        return;
    const std::string first = WrittenFuzzRecord(node.get());
    if (first.empty())
        std::abort();
    std::unique_ptr<TNode> again(NewSceneObject<TNode>(&scene));
    if (!ReadFuzzRecord(again.get(), first, 0) || WrittenFuzzRecord(again.get()) != first)
        std::abort();
}
