/*
 * Registers the visibility helper and zone factories, and loads, saves and rebuilds a scene's
 * static occluders. Init either restores the occluders from the record or leaves them null, and
 * PostSceneLoad takes that null as the signal to build them from the scene. The visibility cache
 * lives beside them from construction on and is not part of the record.
 */
#include "scene/helper/vis_helper.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "mesh/subdiv/cache_table.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"
#include "scene/helper/static_occluders.h"
#include "scene/helper/static_occluders_mesh.h"
#include "scene/helper/zone.h"

CRTTI CVisHelper::ms_rtti("CVisHelper", sizeof(CVisHelper), &CHelperObject::ms_rtti);

namespace {

// Every scene makes visibility helpers and zones by these names.
int RegisterVisHelperFactories(CScene* scene)
{
    AddSceneFactory(scene, new CSceneClassFactory<CVisHelper>("vis_helper"));
    AddSceneFactory(scene, new CSceneClassFactory<CZone>("zone"));
    return 1;
}

[[maybe_unused]] const int g_vis_helper_registered = AddSceneLink(RegisterVisHelperFactories);

}  // namespace

CVisHelper::CVisHelper(CScene* scene) : CHelperObject(scene), m_vis_cache(std::make_unique<CacheTable4096Owner>()) {}

CVisHelper::~CVisHelper()
{
    // Left to themselves, members are destroyed in reverse order of declaration, the cache first;
    // these resets make the occluders go first.
    m_occluders.reset();
    m_vis_cache.reset();
}

int CVisHelper::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    m_occluders.reset();
    int32_t version = 0, has_occluders = 0;
    if (!ReadHelperRecordHead(this, stream, &version))
        return 0;
    // A version 1 record has no flag, so has_occluders stays 0 and the closing brace is expected
    // next.
    if (version > 1 && !NextTokenOf(stream, TK_INTEGER, &has_occluders))
        return 0;
    if (has_occluders) {
        m_occluders.reset(CreateSceneStaticOccludersDAABB(GetCore()));
        // A missing closing brace also discards the occluders just read, so a failed Init never
        // leaves any behind.
        if (!m_occluders->ReadObject(stream, nullptr) || !NextTokenOf(stream, TK_RBRACE)) {
            m_occluders.reset();
            return 0;
        }
        return 1;
    }
    return NextTokenOf(stream, TK_RBRACE) ? 1 : 0;
}

int CVisHelper::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    // The chain stops at the first failed write.
    return WriteHelperRecordHead(this, stream, kRecordVersion) &&
           stream->WriteInt(m_occluders ? 1 : 0) && (!m_occluders || m_occluders->WriteObject(stream, nullptr)) &&
           stream->Printf("}\n");
}

void CVisHelper::PostSceneLoad()
{
    if (!m_occluders)
        RebuildStaticOccluders();
}

int CVisHelper::RebuildStaticOccluders()
{
    // The new object replaces the old before Build runs and stays whatever Build returns.
    m_occluders.reset(CreateSceneStaticOccludersDAABB(GetCore()));
    return m_occluders->Build(GetScene());
}

CSceneStaticOccluders* CVisHelper::GetStaticOccluders() { return m_occluders.get(); }

void CVisHelper::ClearVisCache() { m_vis_cache->Clear(); }

CSceneStaticOccludersMeshImpl* CVisHelper::GetCompactOccluderMesh()
{
    return m_occluders ? m_occluders->GetCompactMesh() : nullptr;
}
