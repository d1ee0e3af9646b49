// Feeds arbitrary bytes to the data-container manager twice: as the template
// file DATA\DC.TEMPLATES\fuzz.dc_def, which a new manager reads at its
// construction (every template it keeps is then made into a container), and
// as the library file DATA\DC.LIB\fuzz for LoadDC. A container that loads is
// written back in the library form; that file must load again and write the
// same bytes.
#include "core/core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/text_lexer.h"
#include "foundation/platform_services.h"
#include "foundation/rtti/link_lists.h"
#include "fuzz_data_folder.h"
#include "quiet_kernel.h"
#include "written_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* kDefinitions = "struct Stats { INT32 hp = 10; STRING label = \"x\"; FLOAT f; id_values ids; };\n"
                           "extend Weapon { Stats stats; }\n"
                           "extend Armor { Stats armor; }\n";

// A core with only what the manager uses: the data folder's file system, the data-extension
// server with the record service, and the factories of the core link list.
class CFuzzCore : public CEngineCore {
public:
    void Prepare(const std::string& root)
    {
        m_root_dir = root;
        m_file_system = new CMultiFileSystem(this);
        m_dde_server = new CDDE_Server(m_file_system);
        if (!m_file_system->Init(JoinRootPath(root, "").c_str()) ||
            !m_dde_server->LoadDefinitions(kDDEDefinitionPattern) || !m_dde_server->Link())
            std::abort();
        m_dde_records = new CDDE_RecordService(*m_dde_server, *this);
        SetDDERecordService(m_dde_records);
        for (const CCoreLinkList::t_node* node = GetCoreLinkList().GetFirst(); node; node = node->next)
            node->callback(this);
    }
};

// The data folder (removed at exit) with the definitions, made once per process.
const std::string& DataFolder() { return FuzzDataFolder("corvane-dc-fuzz", "DATA/DDE/items.dde", kDefinitions); }

// The core over the data folder, made once per process.
CFuzzCore& Core()
{
    static CFuzzCore& core = *[] {
        auto* made = new CFuzzCore;
        made->Prepare(DataFolder());
        return made;
    }();
    return core;
}

// The container in the library form.
std::string LibraryBytes(CDataContainer& dc)
{
    return WrittenBytes(1, [&](COStream& out) { return out.WriteString(dc.GetFactoryName()) && dc.Write(&out); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    const std::string& folder = DataFolder();
    CFuzzCore& core = Core();
    WriteFuzzFile(folder, "DATA/DC.TEMPLATES/fuzz.dc_def", data, size);
    WriteFuzzFile(folder, "DATA/DC.LIB/fuzz", data, size);
    {
        CDCMgr mgr(&core);
        std::vector<std::string> names;
        mgr.GetTemplateNames(names);
        for (const std::string& name : names)
            delete mgr.CreateFromTemplate(name.c_str());
        std::unique_ptr<CDataContainer> loaded(mgr.LoadDC("fuzz"));
        if (loaded) {
            const std::string bytes = LibraryBytes(*loaded);
            WriteFuzzFile(folder, "DATA/DC.LIB/copy", bytes.data(), bytes.size());
            std::unique_ptr<CDataContainer> again(mgr.LoadDC("copy"));
            if (!again || LibraryBytes(*again) != bytes)
                std::abort();
        }
        if (CDataContainer* shared = mgr.AcquireDC("fuzz"))
            mgr.ReleaseDC(shared);
    }
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
