// Reads arbitrary bytes as an object record (the first byte chooses the form:
// even text, odd binarized) into a helper of a stand-in scene whose core knows
// one entity class and one data-extension record of scene objects. When the
// read succeeds, the helper is written in the same form, that is read into a
// fresh helper, which must succeed, and written again: the two writes must be
// identical. Negative-parity and singular transforms, unknown entity classes
// and unknown layers must neither crash nor block.
#include "../core/entity_fuzz_core.h"
#include "../core/quiet_kernel.h"
#include "../core/written_bytes.h"
#include "support/scene/test_scene.h"

#include "core/attribute/attr_set.h"
#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/platform_services.h"
#include "scene/object/helper_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

const char* const kExtensions = "struct Tag { INT32 level = 3; FLOAT weight; STRING label; };\n"
                                "extend CSceneObject { Tag tag; }\n";
const char* const kEntities =
    "fuzzed { events { { event_id \"Fire\" \"\" script_handler \"OnFire\" \"\" } } annotations { track_collisions 1 \"\" } }\n";

// The core, its entity class and the record service over the data extensions, made once per
// process and kept to its end (the data folder is removed once they are read).
struct t_world {
    t_world()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "corvane-object-records-XXXXXX").string();
        const std::string folder = mkdtemp(templ.data()) ? templ : std::string(".");
        std::filesystem::create_directories(folder + "/DATA/DDE");
        std::filesystem::create_directories(folder + "/DATA/ENTITIES");
        std::ofstream(folder + "/DATA/DDE/fuzz.dde", std::ios::binary) << kExtensions;
        std::ofstream(folder + "/DATA/ENTITIES/fuzz.edef", std::ios::binary) << kEntities;
        core = new CEntityFuzzCore(folder);
        server = new CDDE_Server(core->GetFileSystem());
        if (!core->m_entities.ParseFile("DATA\\ENTITIES\\fuzz.edef") ||
            !server->LoadDefinitions(kDDEDefinitionPattern) || !server->Link())
            std::abort();
        // A small handle table: it is made afresh for every input.
        *static_cast<int32_t*>(core->GetAttributes()->GetValueAddress("Memory\\Max scene objects")) = 16;
        service = new CDDE_RecordService(*server, *core);
        SetDDERecordService(service);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    CEntityFuzzCore* core = nullptr;
    CDDE_Server* server = nullptr;
    CDDE_RecordService* service = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_world& world = *new t_world;
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    scene_support::CTestScene scene(world.core);
    std::unique_ptr<CHelperObject> first(NewSceneObject<CHelperObject>(&scene));
    if (first && scene_support::ReadObjectRecord(first.get(), bytes, binary)) {
        const std::string written = WrittenBytes(binary, [&](COStream& out) { return first->WriteRecord(&out); });
        std::unique_ptr<CHelperObject> second(NewSceneObject<CHelperObject>(&scene));
        if (!scene_support::ReadObjectRecord(second.get(), written, binary))
            std::abort();
        if (WrittenBytes(binary, [&](COStream& out) { return second->WriteRecord(&out); }) != written)
            std::abort();
    }
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
