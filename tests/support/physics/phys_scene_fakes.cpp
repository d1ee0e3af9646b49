/*
 * Captures what physics scene code reports, so tests can inspect it afterwards. Errors and logs
 * from the different objects are formatted by Record into one shared list, told apart by an "E: "
 * or "L: " prefix, and TakeMessages empties it. Events, impacts and effects are copied into lists
 * on the object that received them.
 */
#include "support/physics/phys_scene_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace phys_support {

namespace {

void Record(const char* prefix, const char* format, va_list args)
{
    // Text beyond 511 characters is cut off.
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    Messages().push_back(std::string(prefix) + text);
}

}  // namespace

std::vector<std::string>& Messages()
{
    // Built on first use and shared by the whole process, so untaken messages carry over into the
    // next test.
    static std::vector<std::string> messages;
    return messages;
}

std::vector<std::string> TakeMessages()
{
    std::vector<std::string> taken;
    taken.swap(Messages());
    return taken;
}

void CStateObject::SaveState(void* buffer)
{
    // Skips memcpy for an empty state, whose data pointer may be null; otherwise the buffer must
    // hold state.size() bytes.
    if (!state.empty())
        std::memcpy(buffer, state.data(), state.size());
}

int CStateObject::LoadState(const void* buffer)
{
    // Refused loads count too.
    ++loads;
    if (refuse)
        return 0;
    if (!state.empty())
        std::memcpy(state.data(), buffer, state.size());
    return 1;
}

void CStateObject::Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Record("E: ", format, args);
    va_end(args);
}

int CEventGameObject::OnEvent(const CGameObjectEvent& event)
{
    events.push_back(event);
    return 1;
}

CPhysSceneObject::CPhysSceneObject(CScene* scene, const char* name, CPhysObjPrimary* phys, int with_game_object)
    : CSceneObject(scene), m_phys(phys)
{
    SetName(name);
    if (with_game_object) {
        m_game_object = std::make_unique<CEventGameObject>();
        BindGameObject(m_game_object.get());
    }
}

// Unbinds first, because the game object member is destroyed before the base class destructor
// runs.
CPhysSceneObject::~CPhysSceneObject() { BindGameObject(nullptr); }

int CRecordingEffects::OnImpact(const t_impact_record* impact)
{
    impacts.push_back(*impact);
    return 1;
}

int CRecordingEffects::OnEffectEvent(CBaseObject*, const t_effect_record* record)
{
    effects.push_back(*record);
    return 1;
}

CRecordingCtx::CRecordingCtx(CEngineCore* core, CScene* scene)
{
    m_core = core;
    m_scene = scene;
}

void CRecordingCtx::Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Record("E: ", format, args);
    va_end(args);
}

void CRecordingCtx::Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Record("L: ", format, args);
    va_end(args);
}

}  // namespace phys_support
