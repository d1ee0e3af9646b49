// Stand-in for the silent sound system until the sound system exists.
#include "core/core_imports.h"
#include "core/server/core_factory.h"
#include "foundation/rtti/link_lists.h"

namespace {

class CSoundSystemStandIn : public CBaseObject, public CSoundSystemIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CSoundSystemIface>(this, crc, code); }
    int Init() override { return 1; }
    // The volume is kept only so that GetVolume can answer it.
    void SetVolume(float volume) override { m_volume = volume; }
    float GetVolume() override { return m_volume; }
    void ResetOcclusionCache() override {}
    // Ids count up from 1 whatever the path, so 0, which means no sound, comes up only if the
    // 32-bit counter wraps.
    uint32_t CreateSoundEmitter(const char*, uint32_t) override { return ++m_last_id; }
    void ReleaseSound(uint32_t) override {}
    void Dump() override { Log("soundsys_null stand-in: %u sound(s) handed out, nothing plays", m_last_id); }
    void ShutdownMusic() override {}
    // Knows no sound shaders: nothing plays.
    CSoundEmitter* PlaySoundShader(const char*, CObjSndSpatialReqHandler*, void*, float, float, int32_t,
                                   CSndListenerQuery*) override
    {
        return nullptr;
    }

private:
    float m_volume = 1.0f;
    uint32_t m_last_id = 0;
};

// Ties the name "soundsys_null" to a function that makes a new object on each call.
int RegisterSoundSystem(CEngineCore* core)
{
    return RegisterCoreFactory(core, "soundsys_null", [] { return new CSoundSystemStandIn; });
}

// The variable exists for its initialiser, which puts RegisterSoundSystem on the core link list
// during static initialisation; its value is not read.
[[maybe_unused]] const int g_registered = AddCoreLink(RegisterSoundSystem);

} // namespace
