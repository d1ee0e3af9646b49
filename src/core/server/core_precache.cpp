// Precaching: resources kept loaded by type and level until their level is
// released, so that levels and scripts keep them across loads. Each of the
// 18 maps holds {type, pointer-wide handle} by resource name.
#include "core/server/engine_core.h"
#include "script/server/script_server.h"

namespace {

// Indexed by the type number, so only a type that has passed ValidType may be looked up here.
constexpr const char* const kTypeNames[CEngineCore::PRECACHE_TYPE_COUNT] = {"SHADER",    "TEXTURE", "SOUND",
                                                                            "PREFAB",    "ANIMATION", "SCRIPT"};

// These two checks guard every index into m_precache that comes from a caller; the upper bounds
// are excluded.
bool ValidType(int32_t type) { return type >= 0 && type < CEngineCore::PRECACHE_TYPE_COUNT; }
bool ValidLevel(int32_t level) { return level >= 0 && level < CEngineCore::kPrecacheLevels; }

} // namespace

// Loads a resource once per type and level and keeps its handle. A repeated call answers 1 without
// loading and without counting, so a single release undoes any number of calls. The same name at
// another level is loaded and held separately.
int CEngineCore::Precache(const char* name, int32_t type, int32_t level)
{
    if (!name)
        return 0;
    if (!ValidType(type) || !ValidLevel(level)) {
        // With both numbers out of range only the type is named. The ranges in the texts are
        // literal and have to follow the constants.
        const std::string reason = !ValidType(type) ? "type " + std::to_string(type) + " is not 0-5"
                                                    : "level " + std::to_string(level) + " is not 0-2";
        Error("Cannot precache resource %s(\"%s\"): %s", ValidType(type) ? kTypeNames[type] : "UNKNOWN", name,
              reason.c_str());
        return 0;
    }
    std::map<std::string, t_precached>& map = m_precache[type][level];
    if (map.count(name))
        return 1;
    // Nothing is stored on failure, so a later call tries the load again, for example once the
    // device is ready.
    const uintptr_t handle = LoadPrecached(name, type);
    if (!handle)
        return 0;
    map.emplace(name, t_precached{type, handle});
    return 1;
}

// Returns a handle whose meaning depends on the type: a number given out by a component, or a
// pointer for prefabs and scripts. ReleasePrecachedEntry has to undo each case in kind. The type
// must be valid already, and 0 means failure.
uintptr_t CEngineCore::LoadPrecached(const char* name, int32_t type)
{
    auto not_ready = [&](const char* what) {
        Error("Cannot precache resource %s(\"%s\"): %s", kTypeNames[type], name, what);
        return uintptr_t(0);
    };
    switch (type) {
    case PRECACHE_SHADER:
    case PRECACHE_TEXTURE: {
        CRenderDeviceIface* device = m_render_device.iface;
        if (!device)
            return not_ready("device not ready");
        return type == PRECACHE_SHADER ? device->LoadShader(name) : device->LoadTexture(name, 0);
    }
    case PRECACHE_SOUND:
        if (!m_sound_system.iface)
            return not_ready("sound system not ready");
        // Sounds alone are given a path built from the root folder; the other types pass the bare
        // name on.
        return m_sound_system.iface->CreateSoundEmitter(
            (JoinRootPath(m_root_dir, "DATA\\SOUNDS") + "\\" + name).c_str(), 0);
    case PRECACHE_PREFAB:
        if (!m_prefab_mgr.iface)
            return not_ready("prefab manager not ready");
        // A prefab is loaded into the current scene, so the manager alone is not enough.
        if (!m_scene)
            return not_ready("no current scene");
        return reinterpret_cast<uintptr_t>(m_prefab_mgr.iface->LoadPrefab(m_scene, name, 0));
    case PRECACHE_ANIMATION:
        if (!m_anim_engine.iface)
            return not_ready("animation engine not ready");
        return m_anim_engine.iface->LoadSequence(name);
    default: {
        if (!m_script_server)
            return not_ready("script server not ready");
        // Only the compiled script stays precached: its copy of the global variables goes back at once.
        std::unique_ptr<CGlobalBlock> globals;
        CSimscriptCompiler* script = m_script_server->LoadScript(name, nullptr, &globals, nullptr);
        m_script_server->DestroyGlobalBlock(&globals);
        return reinterpret_cast<uintptr_t>(script);
    }
    }
}

void CEngineCore::ReleasePrecachedEntry(const t_precached& entry)
{
    // The number is the handle cut to 32 bits, which suits the component ids only. Prefabs and
    // scripts use the full handle below, since cutting a pointer would ruin it.
    const uint32_t id = uint32_t(entry.handle);
    switch (entry.type) {
    case PRECACHE_SHADER:
        if (m_render_device.iface)
            m_render_device.iface->ReleaseShader(id);
        break;
    case PRECACHE_TEXTURE:
        if (m_render_device.iface)
            m_render_device.iface->ReleaseTexture(id);
        break;
    case PRECACHE_SOUND:
        if (m_sound_system.iface)
            m_sound_system.iface->ReleaseSound(id);
        break;
    case PRECACHE_PREFAB: delete reinterpret_cast<CBaseObject*>(entry.handle); break;
    case PRECACHE_ANIMATION:
        if (m_anim_engine.iface)
            m_anim_engine.iface->ReleaseSequence(id);
        break;
    default:
        if (m_script_server)
            m_script_server->ReleaseScript(reinterpret_cast<CSimscriptCompiler*>(entry.handle));
        break;
    }
}

// Gives back every entry of one map. Type and level are not checked here, so callers must pass
// valid ones.
void CEngineCore::ReleasePrecachedMap(int32_t type, int32_t level)
{
    std::map<std::string, t_precached> map;
    // The member is emptied before the first release, so a release that leads back into precaching
    // does not change the map being walked.
    map.swap(m_precache[type][level]);
    for (const auto& entry : map) {
        if (entry.second.handle)
            ReleasePrecachedEntry(entry.second);
    }
}

int CEngineCore::ReleasePrecached(int32_t type, int32_t level)
{
    if (!ValidType(type) || !ValidLevel(level)) {
        Error("Cannot release precached resources of type %d at level %d", type, level);
        return 0;
    }
    // Prefabs of the other levels belong to the scene they were loaded into, so deleting them here
    // is refused.
    if (type == PRECACHE_PREFAB && level != kPersistencyLevel) {
        Error("Prefabs can be cached only in \"PERSISTENCY_LEVEL\" mode");
        return 0;
    }
    ReleasePrecachedMap(type, level);
    return 1;
}

int CEngineCore::ReleasePrecachedLevel(int32_t level)
{
    // A refused type does not stop the rest: at a level other than kPersistencyLevel the prefabs
    // are refused with an error, the other types are still released, and the answer stays 1.
    for (int32_t type = 0; type < PRECACHE_TYPE_COUNT; ++type)
        ReleasePrecached(type, level);
    return 1;
}

// Leaves every map empty. It has to run while the components still exist, because
// ReleasePrecachedEntry gives nothing back to a component that is gone, yet the entry is dropped
// all the same.
void CEngineCore::ReleaseAllPrecached()
{
    for (int32_t type = 0; type < PRECACHE_TYPE_COUNT; ++type) {
        for (int32_t level = 0; level < kPrecacheLevels; ++level) {
            // Prefabs of the other levels stay with the scene they were loaded into.
            if (type == PRECACHE_PREFAB && level != kPersistencyLevel)
                m_precache[type][level].clear();
            else
                ReleasePrecachedMap(type, level);
        }
    }
}

int CEngineCore::PrecachedPrefabCall(const char* name, void* value)
{
    // Only the persistent level is searched; a prefab precached at another level counts as not
    // found and gives 0.
    const auto& prefabs = m_precache[PRECACHE_PREFAB][kPersistencyLevel];
    auto found = prefabs.find(name ? name : "");
    if (found == prefabs.end())
        return 0;
    auto* prefab = QueryCoreIface<CPrefabIface>(reinterpret_cast<CBaseObject*>(found->second.handle));
    return prefab ? prefab->PrecachedCall(value) : 0;
}

int32_t CEngineCore::GetPrecachedCount(int32_t type, int32_t level) const
{
    // Numbers out of range give 0 without an error, the same as an empty map.
    return ValidType(type) && ValidLevel(level) ? int32_t(m_precache[type][level].size()) : 0;
}
