// The small helpers of the game utilities: the fragile flag of an AI material, the run-time word
// of a waypoint and the AI sector that holds it, debug crosses and lines, and a point off a hit.
#include "gameobjects/game_utils.h"

#include "core/materials/ai_material.h"
#include "foundation/object/obj_ref.h"
#include "game/base/game_base.h"
#include "navigation/sectors/ai_sector.h"
#include "navigation/waypoint_data.h"
#include "render/debugdraw.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/subdivision/scene_queries.h"

namespace {

// Answers small lookups and draws debug marks, mostly by checking the input and forwarding to the
// waypoint set, the render device or the game. The sector lookup builds on the waypoint word,
// using the scene's level object as the set. Failed lookups give null or 0, whereas the debug
// functions return 1 even when they draw nothing.
constexpr uint32_t kCrossColour = 0xFFFF0000;
constexpr float kCrossHalfLength = 50.0f;  // pixels
constexpr float kDebugLineDuration = 5.0f;
constexpr float kNormalOffset = 2.5f;

} // namespace

int IsAIMaterialFlagged(const CAIMaterial* material)
{
    return material && material->IsFragile() ? 1 : 0;
}

CBaseObject* GetWaypointWord(const CObjRef& waypoint_set, int index)
{
    // Only the step to CWaypointData is checked at run time; the static_cast requires that the
    // reference holds a scene object or nothing.
    auto* set = dynamic_cast<CWaypointData*>(static_cast<CSceneObject*>(waypoint_set.Get()));
    if (!set || index < 0 || index >= set->GetWaypointCount())
        return nullptr;
    CBaseObject* word = nullptr;
    set->GetWaypointObject(index, &word);
    return word;
}

CAISector* GameUtilsGetWaypointSector(CScene* scene, int waypoint)
{
    CSceneObject* set = scene ? scene->GetLevelObject() : nullptr;
    if (!set)
        return nullptr;
    // A word that is not a sector casts to null, the same result as an index out of range.
    return dynamic_cast<CAISector*>(GetWaypointWord(CObjRef(*set->GetSceneObjectRef()), waypoint));
}

int DebugCross(const Vec3& point)
{
    CRendDevice* device = g_GuiDebugDevice;
    Vec3 screen;
    int flag = 0;
    // The screen point is read only after a successful projection. The arms are measured in
    // pixels, so the cross keeps its size at any distance.
    if (!device || !IsFiniteVec(point) || !device->ProjectPoints(&point, sizeof point, &screen, sizeof screen, 1, &flag))
        return 1;
    device->AddLine2D(screen.x - kCrossHalfLength, screen.y, screen.x + kCrossHalfLength, screen.y, kCrossColour);
    device->AddLine2D(screen.x, screen.y - kCrossHalfLength, screen.x, screen.y + kCrossHalfLength, kCrossColour);
    return 1;
}

int DebugLine(CGameBase* game, const Vec3& from, const Vec3& to, uint32_t colour)
{
    if (game && IsFiniteVec(from) && IsFiniteVec(to))
        game->AddDebugLine(from, to, colour, kDebugLineDuration);
    return 1;
}

void OffsetAlongNormal(const t_trace_hit& hit, Vec3* out)
{
    // Normalised on a copy so that the offset is 2.5 units whatever the normal's length: a hit at
    // height 10 with normal (0, 2, 0) gives height 12.5.
    Vec3 normal = hit.mesh_hit.normal;
    Vec3NormalizeFast(normal);
    *out = Vec3Add(hit.mesh_hit.point, Vec3Scale(normal, kNormalOffset));
}
