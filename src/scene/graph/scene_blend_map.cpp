// The scene's terrain blend map: the core render object's shared map, of
// which the scene holds one reference once its "terrain_blendmap" section has
// been read, and which it writes back in that section whenever the render
// object has a map. Without a render device the section is skipped: a map
// has no surface to live in.
#include "scene/graph/scene.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "render/blend_map/blend_map.h"
#include "render/core/core_render.h"
#include "scene/graph/lexer_guards.h"

namespace {

constexpr const char* kBlendMapSection = "terrain_blendmap";

CCoreRender* SceneCoreRender(CEngineCore* core)
{
    return core ? dynamic_cast<CCoreRender*>(core->GetCoreRender()) : nullptr;
}

}  // namespace

int CScene::ReadTerrainBlendMap(CIStream* stream)
{
    CCoreRender* render = SceneCoreRender(GetCore());
    if (!render || !GetCore()->GetRenderDevice())
        return SkipAbsentSection(stream, kBlendMapSection);
    if (!m_terrain_blend_map)
        m_terrain_blend_map = render->AcquireBlendMap();
    if (!m_terrain_blend_map->ReadResizing(stream, CCoreRender::kBlendMapSize)) {
        Error("%s: the terrain blend map does not read (at most %d texels a side)", "CScene::Init",
              CCoreRender::kBlendMapSize);
        return 0;
    }
    return 1;
}

int CScene::WriteTerrainBlendMap(COStream* stream)
{
    CCoreRender* render = SceneCoreRender(GetCore());
    CBlendMap* map = render ? render->GetBlendMap() : nullptr;
    if (!map)
        return 1;
    COutLexerGuard lexer(stream, false);
    return stream->WriteString(kBlendMapSection) && map->Write(stream) ? 1 : 0;
}

void CScene::ReleaseTerrainBlendMap()
{
    if (!m_terrain_blend_map)
        return;
    if (CCoreRender* render = SceneCoreRender(GetCore()))
        render->ReleaseBlendMap();
    m_terrain_blend_map = nullptr;
}
