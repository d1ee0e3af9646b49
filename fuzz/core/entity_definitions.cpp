// Feeds arbitrary bytes to the entity manager as the file
// DATA\ENTITIES\fuzz.edef, beside a fixed second file. Whatever the bytes,
// the manager answers with definitions or an error naming the file and line,
// and the fixed file's definition stays unless the bytes name it themselves.
#include "core/entity/entity_mgr.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "fuzz_data_folder.h"
#include "quiet_kernel.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const char* kFixed = "anchor { events { { event_id \"Go\" \"\" ntuple_handler \"a.b\" \"\" } }\n"
                     " properties { { property_id \"P\" \"\" property_type \"INT\" \"\" property_ntuple \"x\" \"\" } } }\n";

// A core without start-up whose layered file system reads the data folder.
class CFuzzCore : public CEngineCore {
public:
    explicit CFuzzCore(const std::string& root)
    {
        m_file_system = new CMultiFileSystem(this);
        m_file_system->Init((root + "/").c_str());
    }
};

const std::string& DataFolder()
{
    return FuzzDataFolder("corvane-edef-fuzz", "DATA/ENTITIES/fixed.edef", kFixed);
}

// True when the bytes hold the text, letter case ignored.
bool Mentions(const uint8_t* data, size_t size, const char* text)
{
    const size_t length = strlen(text);
    for (size_t i = 0; i + length <= size; ++i) {
        if (strncasecmp(reinterpret_cast<const char*>(data + i), text, length) == 0)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static CFuzzCore& core = *new CFuzzCore(DataFolder());
    std::ofstream(DataFolder() + "/DATA/ENTITIES/fuzz.edef", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    CEntityMgr defs(&core);
    if (!defs.Init())
        std::abort();
    CEntityDef* anchor = defs.FindDef("anchor");
    if (!anchor && !Mentions(data, size, "anchor"))
        std::abort();
    // Every definition answers its lookups whatever its declarations held.
    std::vector<CEntityDef*> all;
    defs.ListDefs(all);
    for (CEntityDef* def : all) {
        std::vector<std::string> ids;
        def->ListPropertyIds(ids);
        for (const std::string& id : ids) {
            std::vector<CEntityDef::t_enum_item> items;
            def->GetEnumItems(id.c_str(), &items, nullptr, nullptr);
        }
        def->GetClassId();
        def->HandlerHasEventPattern("Go");
    }
    return 0;
}
