/*
 * Builds a throwaway engine world in a fresh temporary folder and takes it apart again. The
 * constructor makes the core, then the objects that are built from it, and only then links,
 * registers and parses; the destructor runs backwards and removes the folder last. Each
 * definitions text becomes a numbered file, which the core's entity manager parses.
 */
#include "support/cinematics/cine_world.h"

#include "foundation/rtti/link_lists.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace cine_support {

CCineWorld::CCineWorld(const std::string& definitions)
{
    std::string templ = (std::filesystem::temp_directory_path() / "corvane-cine-XXXXXX").string();
    // mkdtemp fills in the X's in place; on failure the folder name stays empty, no core exists
    // and Ok() answers false.
    if (!mkdtemp(templ.data()))
        return;
    m_folder = templ;
    std::filesystem::create_directories(m_folder + "/DATA/ENTITIES");
    m_core = std::make_unique<CCineCore>(m_folder);
    m_dde = std::make_unique<CDDE_Server>(m_core->GetFileSystem());
    m_records = std::make_unique<CDDE_RecordService>(*m_dde, *m_core);
    SetDDERecordService(m_records.get());
    m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
    // Stops at the first failure, so the definitions are parsed only after linking succeeded and
    // the walk returned 0.
    m_ok = m_dde->Link() && GetCoreLinkList().Walk(m_core.get()) == 0 && Define(definitions);
}

CCineWorld::~CCineWorld()
{
    m_scene.reset();
    if (m_records)
        SetDDERecordService(nullptr);
    m_records.reset();
    m_dde.reset();
    m_core.reset();
    if (!m_folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
}

int CCineWorld::Define(const std::string& definitions)
{
    const std::string name = "defs" + std::to_string(m_files++) + ".edef";
    // The unnamed stream closes at the end of this statement, so the text is on disk before
    // ParseFile reads it.
    std::ofstream(m_folder + "/DATA/ENTITIES/" + name, std::ios::binary) << definitions;
    return m_core->m_entities.ParseFile(("DATA\\ENTITIES\\" + name).c_str());
}

}  // namespace cine_support
