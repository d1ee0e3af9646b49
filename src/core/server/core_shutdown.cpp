// Shutdown: the steps of CEngineCore::Done in their order. The factories go
// after the components: a component may still ask its factory while it is
// destroyed.
#include "core/datamgr/dc_mgr.h"
#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "core/effects/effect_events.h"
#include "core/entity/entity_mgr.h"
#include "core/materials/ai_material_mgr.h"
#include "core/server/engine_core.h"
#include "core/shell/shell.h"
#include "core/translator/resource_translator.h"
#include "core/streams/stream_helpers.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/kernel/kernel.h"
#include "foundation/os/host_path.h"
#include "foundation/values/string_table.h"
#include "script/server/script_cmd_interface.h"
#include "script/server/script_server.h"

#include <cstdio>

namespace {

template <typename TObject>
void DeleteOwned(TObject*& object)
{
    delete object;
    object = nullptr;
}

template <typename TIface>
void DeleteOwned(CEngineCore::t_component<TIface>& component)
{
    delete component.object;
    component = {};
}

} // namespace

void CEngineCore::Done()
{
    if (m_done)
        return;
    m_done = true;
    CCoreEvent shutdown(CE_CORE_SHUTDOWN);
    PostEvent(&shutdown);
    ReleaseAllPrecached();
    ReleaseDebugShaders();
    ReleaseWhiteTexture();
    DeleteOwned(m_script_cmd_interface);
    DeleteOwned(m_game_client);
    DeleteOwned(m_game_server);
    m_games.clear();
    m_servers.clear();
    if (m_connection && m_net_drv)
        m_net_drv->CloseConnection(m_connection);
    m_connection = nullptr;
    WriteCoreIniFile();
    m_root_dir.clear();
    ReleaseScript();
    m_masked.Clear();
    CScriptObject::Done();
    if (m_prefab_mgr.iface)
        m_prefab_mgr.iface->ReleaseAll();
    if (m_renderer.iface && m_render_device.iface)
        m_renderer.iface->Done(m_render_device.iface);
    if (m_sound_system.iface)
        m_sound_system.iface->ShutdownMusic();
    DeleteComponents();
    for (auto& entry : m_factories)
        delete entry.second;
    m_factories.clear();
    if (GetKernelCore() == &m_kernel_link)
        SetKernelCore(nullptr);
    m_listeners.Clear();
    if (g_EngineCore == this)
        g_EngineCore = nullptr;
}

// core.ini of the profile folder, through a temporary file renamed into place once it closed
// with every byte, so that a write that fails half-way leaves the player's settings as they were.
// Nothing after a start-up that failed or ran on the defaults alone (m_started, m_settings_read),
// and nothing (no message) when the file cannot be created.
void CEngineCore::WriteCoreIniFile()
{
    if (m_root_dir.empty() || !m_attributes || !m_started || !m_settings_read)
        return;
    const std::string path = JoinRootPath(GetProfilePath(), "core.ini");
    const std::string temporary = path + ".tmp";
    std::unique_ptr<COStream> stream = OpenOStreamText(temporary.c_str());
    if (!stream)
        return;
    const int written = WriteCoreIni(stream.get());
    const int closed = stream->Close();
    stream.reset();
    const std::string host_temporary = HostPath(temporary.c_str());
    if (!written || !closed || std::rename(host_temporary.c_str(), HostPath(path.c_str()).c_str()) != 0)
        std::remove(host_temporary.c_str());
}

// The owned components, in the order of their dependencies.
void CEngineCore::DeleteComponents()
{
    DeleteOwned(m_aux_object);
    DeleteOwned(m_dc_mgr);
    DeleteOwned(m_physics);
    DeleteOwned(m_manim_server);
    StopDataRecords();
    DeleteOwned(m_dde_server);
    DeleteOwned(m_entity_mgr);
    DeleteOwned(m_material_mgr);
    DeleteOwned(m_model_cache);
    DeleteOwned(m_renderer);
    DeleteOwned(m_anim_engine);
    DeleteOwned(m_scene_renderer);
    DeleteOwned(m_core_render);
    m_render_device = {};  // went with the core render object
    DeleteOwned(m_sound_system);
    DeleteOwned(m_effect_events);
    DeleteOwned(m_net_drv);
    DeleteOwned(m_shell);
    DeleteOwned(m_prefab_mgr);
    DeleteOwned(m_resource_translator);
    DeleteOwned(m_script_server);
    DeleteOwned(m_string_table);
    DeleteOwned(m_game_database);
    DeleteOwned(m_reserved_slot);
    DeleteOwned(m_lipsync_mgr);
    DeleteOwned(m_file_system);
    m_attributes.reset();
    m_vars = {};
}

// Before the data-extension server goes: every carrier still alive loses its records, and later
// record operations answer null.
void CEngineCore::StopDataRecords()
{
    if (GetDDERecordService() == m_dde_records)
        SetDDERecordService(nullptr);
    DeleteOwned(m_dde_records);
}
