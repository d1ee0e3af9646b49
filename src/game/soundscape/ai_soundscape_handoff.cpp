// The sound system's AI hand-off, filled in by the game library: a sound that AI characters may
// hear goes to the AI soundscape of the core's current scene (nothing without one).
#include "core/server/engine_core.h"
#include "game/soundscape/ai_soundscape.h"
#include "sound/sound_imports.h"

namespace {

class CSoundscapeHandoff : public ISoundAIHandoff {
public:
    void OnSoundShaderPlayed(const Vec3& position, const CSoundSystem::t_sound_shader& shader,
                             CBaseObject* source) override
    {
        auto* scene = QueryCoreIface<CGameSceneIface>(g_EngineCore ? g_EngineCore->GetScene() : nullptr);
        if (CAISoundscape* soundscape = scene ? scene->GetAISoundscape() : nullptr)
            soundscape->AddEmitter(position, &shader, source);
    }
};

CSoundscapeHandoff g_handoff;
[[maybe_unused]] const int g_installed = (SetSoundAIHandoff(&g_handoff), 1);

}  // namespace
