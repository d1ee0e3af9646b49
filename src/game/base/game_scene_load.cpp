// CGameBase::LoadScene: a scene file of DATA\SCENES read into a new scene
// that the caller owns; the core's current scene is left as it was.
#include "game/base/game_base.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/os/timer.h"

#include <strings.h>

#include <cstring>

namespace {

// The stream form a scene file's extension names: 0 text, 1 binarized, 2 compressed binarized;
// -1 for any other extension.
int SceneFileForm(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return -1;
    if (!strcasecmp(dot, ".scn_txt"))
        return 0;
    if (!strcasecmp(dot, ".scn_bin"))
        return 1;
    if (!strcasecmp(dot, ".scn_binc"))
        return 2;
    return -1;
}

}  // namespace

CBaseObject* CGameBase::LoadScene(const char* name)
{
    if (!m_core || !name)
        return nullptr;
    const double started = GetTimeSec();
    const std::string path = JoinRootPath(m_core->GetRootDir(), (std::string("DATA\\SCENES\\") + name).c_str());
    const int form = SceneFileForm(name);
    if (form < 0) {
        Error("CGameBase::LoadScene(): \"%s\" is not a scene file (.scn_bin, .scn_txt or .scn_binc)", path.c_str());
        return nullptr;
    }
    std::unique_ptr<CIStream> stream = m_core->CreateIStream(path.c_str(), form != 0, form == 2);
    if (!stream)
        return nullptr;
    std::unique_ptr<CBaseObject> object(MakeScene());
    auto* scene = QueryCoreIface<CSceneIface>(object.get());
    if (!scene) {
        Error("CGameBase::LoadScene(): cannot create a scene for \"%s\"", path.c_str());
        return nullptr;
    }
    CBaseObject* previous = m_core->GetScene();
    m_core->SetScene(object.get());
    const int read = scene->Read(stream.get(), 1, 0);
    m_core->SetScene(previous);
    if (!read) {
        Error("CGameBase::LoadScene(): cannot read scene file \"%s\"", path.c_str());
        return nullptr;
    }
    stream.reset();
    Log("Scene \"%s\" loaded in %.3f second(s)", name, GetTimeSec() - started);
    return object.release();
}
