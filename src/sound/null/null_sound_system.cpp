/*
 * Supplies the silent sound system's few non-inline methods and registers its factory under
 * "soundsys_null", so a core can create it by that name.
 */
#include "sound/null/null_sound_system.h"

#include "core/server/core_factory.h"
#include "foundation/rtti/link_lists.h"

CRTTI CNULLSoundSystem::ms_rtti("CNULLSoundSystem", sizeof(CNULLSoundSystem), &CSoundSystem::ms_rtti);

int CNULLSoundSystem::Init()
{
    Log("NULL sound system initialized");
    return 1;
}

// Writes fixed values whatever the id is; all three pointers must be non-null.
int CNULLSoundSystem::GetSoundCone(t_sound_id, float* inner, float* outer, float* outer_gain)
{
    *inner = 0.0f;
    *outer = 0.0f;
    *outer_gain = 1.0f;
    return 1;
}

namespace {

int RegisterNullSoundSystem(CEngineCore* core)
{
    return RegisterCoreFactory(core, "soundsys_null", [core] { return new CNULLSoundSystem(core); });
}

[[maybe_unused]] const int g_null_sound_system_registered = AddCoreLink(RegisterNullSoundSystem);

} // namespace
