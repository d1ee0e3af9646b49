// CScene's utilities: saving with the model files, cloning, the path steps,
// collision over object lists, the environment colours and the
// spherical-harmonics defaults.
#include "scene/graph/scene.h"

#include "core/attribute/attr_set.h"
#include "foundation/geometry/primitive_isec.h"
#include "mesh/lighting/spherical_harmonics.h"
#include "scene/graph/scene_objects.h"
#include "scene/graph/temporary_file.h"
#include "scene/object/geometry_node.h"
#include "scene/helper/sndsys_proxy.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <strings.h>

namespace {

// A non-zero required mask shares a bit with the word, and no excluded bit is set.
bool PassesListMasks(uint32_t word, uint32_t required, uint32_t excluded)
{
    // For example, word 6 with required 2 and excluded 8 passes; with excluded 4 it fails, because
    // bit 4 is set. A required mask of 0 asks for nothing.
    return (!required || (word & required)) && !(word & excluded);
}

}  // namespace

// Returns 0 at once without a path or a store. The result speaks for the scene file only; the
// model files are written after it whatever its outcome. m_header_value stays 1 afterwards.
int CScene::SaveWithModelFiles(const char* path, const char* folder, int32_t binarized)
{
    if (!path || !m_objects)
        return 0;
    m_header_value = 1;
    const int written = WriteThroughTemporary(path, binarized, [&](COStream* stream) { return Write(stream, 0, binarized, 0); });
    m_objects->WriteModelFiles(folder, binarized);
    return written;
}

// Returns a new scene, which the caller owns, made by the full constructor and so with its own
// services. An object that cannot be cloned is reported and left out, so the copy may hold fewer
// objects; without a store in the copy this happens to each object that is tried.
CScene* CScene::Clone()
{
    auto* copy = new CScene(GetCore());
    CObjList* list = AllocObjList();
    ListObjects(list);
    for (CBaseObject* base = list->First(); base; base = list->Next()) {
        auto* object = static_cast<CSceneObject*>(base);
        if (dynamic_cast<CProxySndSys*>(object))
            continue;  // the new scene's set-up made its own
        CSceneObject* clone = copy->GetObjects() ? object->Clone(copy) : nullptr;
        if (!clone) {
            Error("Cannot clone object \"%s\"", object->GetName() ? object->GetName() : "");
            continue;
        }
        copy->GetObjects()->AddObject(clone);
    }
    FreeObjList(list);
    return copy;
}

// The clone is made for this scene but not added to its store here, unlike in Clone; that is left
// to the caller. Null or an object of another type gives null.
CBaseObject* CScene::CloneObject(CBaseObject* object)
{
    auto* scene_object = dynamic_cast<CSceneObject*>(object);
    return scene_object ? scene_object->Clone(this) : nullptr;
}

// Resolves the start of a path and reports how many elements it used: ("obj", name) takes 2,
// ("node", graph, name) takes 3 and ("subdiv") takes 1. The caller continues from there.
CBaseObject* CScene::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    *consumed = 0;
    const char* name = nullptr;
    const char* graph = nullptr;
    CBaseObject* found = nullptr;
    int32_t steps = 0;
    const int32_t size = path.GetSize();
    if (size >= 2 && path.IsString(0, "obj") && path.GetString(1, &name) && name) {
        // The name "scene", in any letter case, means the proxy and is tested first, so a stored
        // object of that name cannot be reached this way.
        found = strcasecmp(name, "scene") == 0 ? m_proxy.get() : ObjectForName(name);
        steps = 2;
    } else if (size >= 3 && path.IsString(0, "node") && path.GetString(1, &graph) && path.GetString(2, &name) && graph && name) {
        found = NavigNodeForName(graph, name);
        steps = 3;
    } else if (size >= 1 && path.IsString(0, "subdiv")) {
        found = GetSubdivision();
        steps = 1;
    }
    // A path of the right form whose target is missing still reports 0 consumed, together with the
    // null result.
    if (found)
        *consumed = steps;
    return found;
}

int CScene::Collide(t_collide_query& query)
{
    // Counted before the subdivision is looked up, so queries on a scene without one count as
    // well. Those succeed with no results.
    ++m_query_counts[QUERY_COLLIDES];
    CSceneSubdivision* subdivision = GetSubdivision();
    if (!subdivision) {
        query.count = 0;
        return 1;
    }
    return subdivision->Collide(query);
}

// Tests the listed objects from cheap to costly: masks, then box, then shape. The result is always
// 1, so the outcome is in the query. The count is not reset here: results are appended after those
// already there, and the caller must set it first. Objects that reach the shape test must be
// geometry nodes.
int CScene::CollideObjectList(CObjList* list, t_collide_query& query)
{
    ++m_query_counts[QUERY_COLLIDED_LISTS];
    // Objects are stored only when a collect mode is set and results are allowed; otherwise the
    // query holds just what CollideShape leaves in it.
    const bool collecting = (query.flags & t_collide_query::kCollectModes) && query.allow_results;
    for (CBaseObject* base = list ? list->First() : nullptr; base; base = list->Next()) {
        auto* object = static_cast<CSceneObject*>(base);
        if (object == query.ignored || LayerHidesFromQueries(object) ||
            !PassesListMasks(object->GetUserFlags(), query.required_flags2, query.excluded_flags2) ||
            !PassesListMasks(object->GetSysFlags(), query.required_flags, query.excluded_flags))
            continue;
        Vec3 min, max;
        object->GetCurrentBox(&min, &max);
        if (!AABBIntersectsPrimitive(query.primitive, min, max))
            continue;
        if (!static_cast<CGeometryNode*>(object)->CollideShape(query))
            break;
        if (!collecting)
            continue;
        // Tested before the store, so a capacity of 4 fills indexes 0 to 3 and the next object
        // ends the walk.
        if (query.count >= query.capacity)
            break;
        query.results[query.count++] = object;
        // The flag alone does not end the walk; query.stop must be set too.
        if ((query.flags & t_collide_query::kStopAtFirst) && query.stop)
            break;
    }
    return 1;
}

void CScene::GetPackedColor(const char* colour, const char* intensity, float* r, float* g, float* b, float* a,
                            float* value)
{
    // The colour is ARGB with 8 bits a channel, scaled so that 0xFF gives 1.0. The default sky
    // colour 0x40404040 gives 64 / 255, about 0.251, in all four outputs. Alpha needs no mask, as
    // the unsigned shift leaves only its byte.
    const uint32_t packed = m_settings->GetColor(colour);
    *r = float((packed >> 16) & 0xFF) / 255.0f;
    *g = float((packed >> 8) & 0xFF) / 255.0f;
    *b = float(packed & 0xFF) / 255.0f;
    *a = float(packed >> 24) / 255.0f;
    *value = m_settings->GetFloat(intensity);
}

void CScene::GetSunColor(float* r, float* g, float* b, float* a, float* intensity)
{
    GetPackedColor("Environment\\Default sun color", "Environment\\Sun intensity", r, g, b, a, intensity);
}

void CScene::GetSkyColor(float* r, float* g, float* b, float* a, float* intensity)
{
    GetPackedColor("Environment\\Sky color", "Environment\\Sky intensity", r, g, b, a, intensity);
}

// The three settings are set separately and need not form a unit vector, so a local copy is
// normalised and the settings stay as they are. The defaults (0.5, -1, 0.5) have length 1.225 and
// give about (0.408, -0.816, 0.408).
Vec3 CScene::GetSunDirection()
{
    Vec3 direction(m_settings->GetFloat("Environment\\Default sun dir-x"),
                   m_settings->GetFloat("Environment\\Default sun dir-y"),
                   m_settings->GetFloat("Environment\\Default sun dir-z"));
    Vec3Normalize(direction);
    return direction;
}

void CScene::ResetQueryStats()
{
    // The reference is needed to change the counters themselves, among them the two that Collide
    // and CollideObjectList raise.
    for (int32_t& counter : m_query_counts)
        counter = 0;
}

// Leaves the same cleared coefficients as GetSHLightingAt; the two differ only in their result, 0
// here and 1 there.
int CScene::GetSHLighting(CSphericalHarmonics* sh)
{
    sh->Clear(15);
    return 0;
}

int CScene::GetSHLightingAt(CSphericalHarmonics* sh)
{
    sh->Clear(15);
    return 1;
}
