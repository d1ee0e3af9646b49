/*
 * Builds the core object and keeps its shared registries: the server and game stacks, the factory
 * map, the settings set and the listener list. The constructor publishes g_EngineCore first and
 * then fills these in a fixed order, because later steps use what earlier ones made. Scene
 * changes, device codes and events sent to the core all pass through PostEvent to the listeners.
 */
#include "core/server/engine_core.h"

#include "core/stats/engine_stats.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/kernel/assert.h"
#include "foundation/os/cpu.h"
#include "foundation/rtti/factory_object.h"
#include "foundation/values/string_table.h"

CRTTI CEngineCore::ms_rtti("CEngineCore", sizeof(CEngineCore), &CScriptObject::ms_rtti);

CEngineCore* g_EngineCore = nullptr;

namespace {

constexpr const char* kUserList = "users.ini";
constexpr const char* kDefaultUser = "Default User";

} // namespace

CEngineCore::CEngineCore() : CScriptObject(1)
{
    // Set before the rest so that code reached from the steps below can find the core, though
    // GetAttributes still answers null until the set is made.
    g_EngineCore = this;
    ResetEngineStats();
    BindScriptVars();
    // Must precede RegisterCoreIniVars, which dereferences it.
    m_attributes = std::make_unique<CAttributeSet>(this, nullptr, "Core", 0);
    RegisterCoreIniVars();
    m_string_table = new CStringTable;
    DetectCpuFeatures();
    RegisterCoreScriptFuncs();
    // A failed load is reported but does not stop construction; the name is still chosen below.
    if (!LoadUserProfiles(kUserList))
        Error("Error loading profiles");
    const char* first = GetFirstUserProfile();
    m_user_name = first ? first : kDefaultUser;
}

CEngineCore::~CEngineCore()
{
    // Inside a destructor this call resolves to this class's Done, even for a derived object.
    Done();
    ClearUserProfiles();
}

CCoreRenderIface* CEngineCore::GetCoreRender()
{
    CV_ASSERT(m_core_render.iface);
    return m_core_render.iface;
}

CSceneRendererIface* CEngineCore::GetSceneRenderer()
{
    CV_ASSERT(m_scene_renderer.iface);
    return m_scene_renderer.iface;
}

int CEngineCore::SetScene(CBaseObject* scene)
{
    // Stored before posting, so a listener that calls GetScene sees the new scene.
    m_scene = scene;
    CCoreEvent event(CE_SCENE_CHANGED);
    PostEvent(&event);
    return 1;
}

namespace {

// Removes the top of a stack → 1, or 0 when it is empty.
int PopTop(std::vector<CBaseObject*>& stack)
{
    // Calling pop_back on an empty vector is undefined.
    if (stack.empty())
        return 0;
    stack.pop_back();
    return 1;
}

} // namespace

int CEngineCore::PushServer(CBaseObject* server)
{
    // A null is stacked too: GetServer then answers null as if empty, yet PopServer still returns
    // 1.
    m_servers.push_back(server);
    return 1;
}

int CEngineCore::PopServer() { return PopTop(m_servers); }

int CEngineCore::PushGame(CBaseObject* game)
{
    m_games.push_back(game);
    return 1;
}

int CEngineCore::PopGame() { return PopTop(m_games); }

int CEngineCore::ReadCoreIni(CIStream* stream)
{
    if (m_attributes->Read(stream))
        return 1;
    Error("\"%s\" does not read to its end (line %d): the settings after it keep their values", stream->GetName(),
          stream->GetLine());
    return 0;
}

int CEngineCore::WriteCoreIni(COStream* stream) { return m_attributes->Write(stream, 0) ? 1 : 0; }

int CEngineCore::RegisterFactory(CFactory* factory)
{
    if (!factory) {
        AssertFailed("kernel/core/core_server", __LINE__);
        return 0;
    }
    // emplace keeps the existing entry when the name is taken, so a refused factory is not stored.
    if (m_factories.emplace(factory->GetName(), factory).second)
        return 1;
    m_refused_factory = factory->GetName();
    return 0;
}

int CEngineCore::UnregisterFactory(CFactory* factory)
{
    // Only the registered factory itself: one refused under a taken name leaves the first in place.
    auto found = factory ? m_factories.find(factory->GetName()) : m_factories.end();
    if (found == m_factories.end() || found->second != factory)
        return 0;
    m_factories.erase(found);
    return 1;
}

CFactoryObject* CEngineCore::CreateObject(const char* name)
{
    // Null becomes an empty name, since a std::string cannot be built from null.
    auto found = m_factories.find(name ? name : "");
    return found == m_factories.end() ? nullptr : found->second->Create();
}

int CEngineCore::ListFactories(std::vector<std::string>& names)
{
    for (const auto& entry : m_factories)
        names.push_back(entry.first);
    return 1;
}

int CEngineCore::PostEvent(CCoreEvent* event, uint32_t)
{
    m_listeners.Deliver(event);
    return 1;
}

int CEngineCore::AddEventListener(CBaseObject* object, uint32_t value)
{
    // Registering the core would make OnNotify and PostEvent call each other without end.
    return object && object != this ? m_listeners.Add(object, value) : 0;
}

int CEngineCore::RemoveEventListener(CBaseObject* object) { return m_listeners.Remove(object); }

int CEngineCore::OnNotify(CCoreEvent* event) { return PostEvent(event); }

int CEngineCore::OnDeviceNotify(int* code)
{
    // Leaves 2 and 3 only, which lets the choice below treat everything but 2 as a reset.
    if (!code || (*code != 2 && *code != 3))
        return 0;
    CCoreEvent event(*code == 2 ? CE_DEVICE_LOST : CE_DEVICE_RESET);
    return PostEvent(&event);
}
