// Start-up: the steps of CEngineCore::Init in their order. A step that cannot
// go on logs an Error naming the component and returns 0; what was made
// until then stays for Done.
#include "core/datamgr/dc_mgr.h"
#include "core/dbase/dbase_impl.h"
#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "core/effects/effect_events.h"
#include "core/entity/entity_mgr.h"
#include "core/materials/ai_material_mgr.h"
#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "core/shell/shell.h"
#include "core/translator/resource_translator.h"
#include "core/values/value_pair_config.h"
#include "core/streams/stream_helpers.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/filesystem/zip_file_system.h"
#include "foundation/kernel/assert.h"
#include "foundation/kernel/html_log.h"
#include "foundation/kernel/kernel.h"
#include "foundation/os/dir.h"
#include "foundation/os/host_path.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/values/string_table.h"
#include "foundation/values/value_pair.h"
#include "script/server/script_cmd_interface.h"
#include "script/server/script_ext.h"
#include "script/server/script_server.h"

#include <algorithm>
#include <ctime>

// The banner lines of the log (core_banner.cpp).
void LogCoreBanner(CBaseObject& out, const char* start_time, const char* working_dir);

namespace {

constexpr const char* kStartupSource = "kernel/core/core_server";
constexpr const char* kNullSoundSystem = "soundsys_null";
constexpr const char* kLipSyncFactory = "lipsync_mgr";
constexpr const char* const kScriptEventNames[CEngineCore::CSE_COUNT] = {"OnCreate", "OnDestroy", "OnDeviceInit",
                                                                         "OnDeviceRelease"};

// The local time in asctime's form, without its line break.
std::string StartTimeText()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[64] = "";
    if (localtime_r(&now, &local))
        asctime_r(&local, text);
    std::string result(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
        result.pop_back();
    return result;
}

} // namespace

std::string JoinRootPath(const std::string& root, const char* rest)
{
    std::string joined = root;
    if (joined.empty() || (joined.back() != '\\' && joined.back() != '/'))
        joined += '\\';
    return joined + (rest ? rest : "");
}

int CEngineCore::Init(int32_t, int32_t, void* context, const char* user_name)
{
    m_context = context;
    if (user_name)
        m_user_override = user_name;
    if (!StartLog() || !StartFileSystems())
        return 0;
    std::string user_dir = GetUserDir();
    if (!DirExists(user_dir.c_str()) && !MakeDirRecursive(user_dir.c_str()))
        Error("Cannot create folder %s", user_dir.c_str());
    ReadCoreIniFile();
    if (!StartScripting())
        return 0;
    m_dde_server = new CDDE_Server(m_file_system);
    // Definition files may come converted by the resource translator.
    m_dde_server->SetOpener([this](const char* path) { return m_resource_translator->Translate(path, 0); });
    if (!m_dde_server->LoadDefinitions(kDDEDefinitionPattern) || !m_dde_server->Link()) {
        delete m_dde_server;
        m_dde_server = nullptr;
        return 0;
    }
    if (m_script_vars[CSV_EDITOR_MODE].IsNonZero())
        m_dde_server->WriteHeader(HostPath(JoinRootPath(GetProfilePath(), kDDEHeaderName).c_str()).c_str());
    // Step 15: the entity definitions; their failures are reported and counted, not fatal.
    m_entity_mgr = new CEntityMgr(this);
    m_entity_mgr->Init();
    if (!RegisterComponentFactories() || !CreateComponents())
        return 0;
    CallCoreScriptEvent(CSE_ON_CREATE);
    RunScriptFile("autoexec.script", "Main", m_root_dir.c_str());
    CCoreEvent initialised(CE_CORE_INITIALISED);
    PostEvent(&initialised);
    m_started = true;
    return 1;
}

// Steps 1 to 4: the start time, the working folder, the network driver, the profile folder and
// the log, which takes the core's messages from here on.
int CEngineCore::StartLog()
{
    m_start_time = StartTimeText();
    char working[771];
    if (!GetCurrentDir(working, sizeof(working))) {
        AssertFailed(kStartupSource, __LINE__);
        return 0;
    }
    m_root_dir = working;
    m_net_drv = new CNetDrv;
    const std::string profiles = JoinRootPath(m_root_dir, "PROFILES");
    MakeDir(profiles.c_str());
    MakeDir(GetProfilePath().c_str());
    const std::string host = m_net_drv->GetHostName() ? m_net_drv->GetHostName() : "UNKNOWN";
    if (!OpenHtmlLog(HostPath(JoinRootPath(GetProfilePath(), "log.htm").c_str()).c_str()))
        OpenHtmlLog(HostPath(JoinRootPath(m_root_dir, ("log_" + host + ".htm").c_str()).c_str()).c_str());
    // The output channels write the log only for a kernel that has a core.
    SetKernelCore(&m_kernel_link);
    LogCoreBanner(*this, m_start_time.c_str(), working);
    return 1;
}

// Steps 5 to 8: the layered file system over the root folder and the archives of the root
// folder and of DATA, sorted by path and mounted from the last to the first.
int CEngineCore::StartFileSystems()
{
    const std::string fs_root = JoinRootPath(m_root_dir, "");
    Log("------ FileSystem init ------");
    std::vector<std::string> archives;
    ListDirectory(m_root_dir.c_str(), "*.dat", 1, archives);
    ListDirectory(JoinRootPath(m_root_dir, "DATA").c_str(), "*.dat", 1, archives);
    m_file_system = new CMultiFileSystem(this);
    if (!m_file_system->Init(fs_root.c_str())) {
        Error("%s: cannot init filesystem", "CEngineCore::Init");
        delete m_file_system;
        m_file_system = nullptr;
        return 0;
    }
    m_string_table->SetFileSystem(m_file_system);
    std::sort(archives.begin(), archives.end());
    for (auto path = archives.rbegin(); path != archives.rend(); ++path) {
        auto* archive = new CZIPFileSystem(this, m_root_dir.c_str());
        if (!archive->Init(path->c_str())) {
            delete archive;
            Error("Error mounting filesystem \"%s\"", path->c_str());
            continue;
        }
        const int files = archive->GetFileCount();
        m_file_system->Mount(archive);
        Log("Filesystem \"%s\" mounted, %d files", path->c_str(), files);
    }
    return 1;
}

// Step 10: core.ini of the profile folder, else of the root folder; none leaves the defaults.
// A file that does not read to its end leaves the defaults too (its own Error names it), so that
// half a file never mixes with them, and the next file is tried.
void CEngineCore::ReadCoreIniFile()
{
    const std::string paths[] = {JoinRootPath(GetProfilePath(), "core.ini"), JoinRootPath(m_root_dir, "core.ini")};
    for (const std::string& path : paths) {
        std::unique_ptr<CIStream> stream = OpenIStream(path.c_str());
        if (!stream)
            continue;
        if (ReadCoreIni(stream.get())) {
            m_settings_read = true;
            return;
        }
        Error("\"%s\" is damaged: none of its settings is used", path.c_str());
        RegisterCoreIniVars();
    }
    Error("No readable core.ini in \"%s\" or \"%s\": the default settings are used and not written back",
          paths[0].c_str(), paths[1].c_str());
}

// Steps 11 and 12: the script command interface, the script server, the meta-animation
// server, the resource translator (which runs its script's "OnCreate") and the shell; then the
// core's own script, its event handlers and "OnLoadStringTab".
int CEngineCore::StartScripting()
{
    m_script_cmd_interface = new CScriptCmdInterface(&m_script_link);
    m_script_server = new CScriptServer(&m_script_link);
    if (!MakeFromConstructor("meta-animation server", "manim_server", m_manim_server))
        return 0;
    m_resource_translator = new CResourceTranslator(this);
    m_shell = new CShell(this);
    SetCoreScript();
    m_script_vars[CSV_VERBOSE].Reset();
    for (int i = 0; i < CSE_COUNT; ++i) {
        m_script_events[i].Bind(kScriptEventNames[i], this);
        m_script_events[i].Resolve();
    }
    const char* cache_folder = m_script_vars[CSV_CACHE_FOLDER].AsString();
    if (m_script_vars[CSV_EDITOR_MODE].IsNonZero() && cache_folder && *cache_folder && !DirExists(cache_folder) &&
        !MakeDir(cache_folder))
        Error("Cannot create cache folder \"%s\"", cache_folder);
    if (CScriptBlock* block = GetScriptFuncHandle("OnLoadStringTab"))
        PExecScriptFunc(block, this, {CScriptValue::Handle(this)});
    return 1;
}

// Step 16: the core's own factories ("script_ext" and the value-pair sets), then every
// component-registration callback.
int CEngineCore::RegisterComponentFactories()
{
    RegisterCoreFactory(this, kScriptExtFactoryName, [this] { return new CScriptExt(&m_script_link); });
    RegisterCoreFactory(this, kValuePairFactoryName, [] { return new CCIDValuePair; });
    const CCoreLinkList& links = GetCoreLinkList();
    int index = 1;
    for (const CCoreLinkList::t_node* node = links.GetFirst(); node; node = node->next, ++index) {
        m_refused_factory.clear();
        if (node->callback(this))
            continue;
        if (m_refused_factory.empty())
            Error("Core: component registration callback %d of %d failed", index, links.GetCount());
        else
            Error("Core: component registration callback %d of %d failed: factory \"%s\" is already registered",
                  index, links.GetCount(), m_refused_factory.c_str());
        return 0;
    }
    Log("Core: %d pluggable factories registered", GetFactoryCount());
    return 1;
}

// Steps 17 to 23, in their order.
int CEngineCore::CreateComponents()
{
    // Step 17 opens with the records of data-extension carriers and the data-container manager.
    m_dde_records = new CDDE_RecordService(*m_dde_server, *this);
    SetDDERecordService(m_dde_records);
    m_dc_mgr = new CDCMgr(this);
    if (!MakeFromConstructor("prefab manager", "prefab_mgr", m_prefab_mgr))
        return 0;
    m_material_mgr = new CAIMaterialMgr(this);
    m_material_mgr->Load();
    if (!MakeFromConstructor("core render object", "core_render", m_core_render))
        return 0;
    if (!m_core_render.iface->Init(this)) {
        Error("Core: the core render object (\"core_render\") did not initialise");
        return 0;
    }
    if (!MakeFromFactory("renderer backend", ChooseRenderer(), m_renderer) ||
        !MakeFromConstructor("scene renderer", "scene_renderer", m_scene_renderer) ||
        !MakeFromConstructor("animation engine", "anim_engine", m_anim_engine) ||
        !(m_model_cache = MakeConstructed("model cache", "model_cache")) ||
        !MakeFromFactory("physics engine", m_script_vars[CSV_PHYSICS_ENGINE_FACTORY].AsString(), m_physics) ||
        !(m_game_database = MakeRequired("game database", kGameDatabaseFactoryName)))
        return 0;
    auto* database = static_cast<CDBaseImpl*>(RequireIface(m_game_database, "game database",
                                                           kGameDatabaseFactoryName, "CDBaseImpl"));
    if (!database)
        return 0;
    if (!database->Load())
        Error("Error initializing database");
    if (!CreateSoundSystem())
        return 0;
    m_effect_events = new CEffectEvents(this);
    m_reserved_slot = nullptr;
    m_lipsync_mgr = MakeObject(kLipSyncFactory);
    if (!(m_game_server = MakeRequired("game server", m_script_vars[CSV_GAME_SERVER_FACTORY].AsString())))
        return 0;
    PushServer(m_game_server);
    if (!(m_game_client = MakeRequired("game client", m_script_vars[CSV_GAME_CLIENT_FACTORY].AsString())))
        return 0;
    PushGame(m_game_client);
    return 1;
}

const char* CEngineCore::ChooseRenderer()
{
    constexpr const char* kKey = "Rendering subsystem\\renderer backend";
    const char* configured = m_attributes->GetString(kKey);
    const std::string name = configured ? configured : "";
    if (m_factories.count(name) || !m_factories.count(kShippedRenderer))
        return configured;
    Error("Core: no renderer backend \"%s\" (\"%s\" in core.ini): \"%s\" is used", name.c_str(), kKey,
          kShippedRenderer);
    m_attributes->AddString(kKey, kShippedRenderer);
    return m_attributes->GetString(kKey);
}

// Step 21: the configured sound system, else "soundsys_null", else none.
int CEngineCore::CreateSoundSystem()
{
    if (StartSoundSystem(m_attributes->GetString("Soundsystem\\soundsystem backend")) != 1) {
        Error("Using NULL system");
        if (StartSoundSystem(kNullSoundSystem) == 0) {
            Error("Core: the sound system \"%s\" did not initialise", kNullSoundSystem);
            return 0;
        }
    }
    if (m_sound_system.iface)
        m_sound_system.iface->SetVolume(*m_vars.volume);
    return 1;
}

int CEngineCore::StartSoundSystem(const char* name)
{
    CBaseObject* object = MakeObject(name);
    auto* sound = QueryCoreIface<CSoundSystemIface>(object);
    if (!sound) {
        delete object;
        return -1;
    }
    if (!sound->Init()) {
        delete object;
        return 0;
    }
    m_sound_system = {object, sound};
    return 1;
}

CBaseObject* CEngineCore::MakeObject(const char* name)
{
    CFactoryObject* made = CreateObject(name);
    auto* object = dynamic_cast<CBaseObject*>(made);
    if (made && !object)
        delete made;
    return object;
}

CBaseObject* CEngineCore::MakeRequired(const char* what, const char* name)
{
    CBaseObject* object = MakeObject(name);
    if (!object)
        Error("Core: cannot create the %s: no factory \"%s\"", what, name ? name : "");
    return object;
}

CBaseObject* CEngineCore::MakeConstructed(const char* what, const char* name)
{
    CoreConstructor make = FindCoreConstructor(name);
    CBaseObject* object = make ? make(this, nullptr) : nullptr;
    if (!object)
        Error("Core: cannot create the %s: no constructor \"%s\"", what, name);
    return object;
}

void* CEngineCore::RequireIface(CBaseObject* object, const char* what, const char* name, const char* iface)
{
    void* answer = QueryCoreIface(object, iface);
    if (!answer)
        Error("Core: the %s made by \"%s\" does not offer %s", what, name ? name : "", iface);
    return answer;
}

template <typename TIface>
int CEngineCore::MakeFromFactory(const char* what, const char* name, t_component<TIface>& out)
{
    CBaseObject* object = MakeRequired(what, name);
    if (!object)
        return 0;
    // Owned from here, so that shutdown deletes it also when it lacks the interface.
    out.object = object;
    out.iface = static_cast<TIface*>(RequireIface(object, what, name, TIface::kIfaceName));
    return out.iface ? 1 : 0;
}

template <typename TIface>
int CEngineCore::MakeFromConstructor(const char* what, const char* name, t_component<TIface>& out)
{
    CBaseObject* object = MakeConstructed(what, name);
    if (!object)
        return 0;
    out.object = object;
    out.iface = static_cast<TIface*>(RequireIface(object, what, name, TIface::kIfaceName));
    return out.iface ? 1 : 0;
}

int CEngineCore::LogHWCaps(CBaseObject* device)
{
    auto* caps = QueryCoreIface<CRenderDeviceIface>(device);
    if (!caps) {
        Error("Core: LogHWCaps: the object offers no %s", CRenderDeviceIface::kIfaceName);
        return 0;
    }
    if (caps->SupportsHWInstancing())
        Log("HW instancing supported");
    else if (caps->SupportsATIInstancing())
        Log("ATI HW instancing hack supported");
    int32_t smap16 = 0;
    int32_t smap32 = 0;
    if (caps->QueryNVShadowMaps(&smap16, &smap32) && (smap16 || smap32)) {
        Log("NV HW-shadow mapping supported: smap16(%d), smap32(%d)", smap16, smap32);
    } else {
        smap16 = smap32 = 0;
        if (caps->QueryATIShadowMaps(&smap16, &smap32) && (smap16 || smap32))
            Log("ATI DST shadow mapping supported: smap16(%d), smap32(%d)", smap16, smap32);
    }
    m_render_device = {device, caps};
    if (m_core_render.iface)
        m_core_render.iface->SetRenderDevice(device);
    // A renderer backend that cannot start (its Error says why) stops the start-up: the core
    // keeps the device and the caller ends the program.
    if (m_renderer.iface && !m_renderer.iface->Init(caps)) {
        Log("Core: LogHWCaps: the renderer backend did not start");
        return 0;
    }
    CallCoreScriptEvent(CSE_ON_DEVICE_INIT);
    LoadDebugShaders();
    LoadWhiteTexture();
    if (m_material_mgr)
        m_material_mgr->ReloadDecals();
    CCoreEvent ready(CE_DEVICE_READY);
    PostEvent(&ready);
    return 1;
}
