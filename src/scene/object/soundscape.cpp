#include "scene/object/soundscape.h"

#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

CRTTI CSoundscape::ms_rtti("CSoundscape", sizeof(CSoundscape), &CHelperObject::ms_rtti);

namespace {

// Every scene makes helpers and soundscapes by these names.
int RegisterHelperFactories(CScene* scene)
{
    auto* helper = new CSceneClassFactory<CHelperObject>("helper");
    auto* soundscape = new CSceneClassFactory<CSoundscape>(CSoundscape::kName);
    const int helper_taken = !scene->RegisterSceneFactory(helper);
    const int soundscape_taken = !scene->RegisterSceneFactory(soundscape);
    if (helper_taken)
        delete helper;
    if (soundscape_taken)
        delete soundscape;
    return 1;
}

[[maybe_unused]] const int g_registered = AddSceneLink(RegisterHelperFactories);

}  // namespace

void* CSoundscape::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<CSoundObstructionIface>(this, crc, code))
        return iface;
    return CHelperObject::QueryInterface(crc, code);
}

int32_t CSoundscape::TestObstruction(const Vec3&, const Vec3&, int32_t* first, int32_t* second)
{
    *first = 0;
    *second = 0;
    return 0;
}
