// The constraint bodies: static walls that keep agents and the player inside the level, from
// the edges of the navigation graph "navigation_agents_constr", the edges of the "NAVIGATION_CONSTR..." and
// "PLAYER_CONSTR..." waypoint sets and the footprints of the static bodies.
#include "quorv/sim/quorv_sim_ctx.h"

#include "core/lists/obj_list.h"
#include "core/server/engine_core.h"
#include "navigation/graph/navig_graph.h"
#include "navigation/waypoint_data.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "scene/graph/scene.h"

#include <string.h>

#include <vector>

namespace {

// The helper object whose links are the agents' navigation graph: its name, type and kind.
constexpr const char* kNavigationGraphName = "navigation_agents_constr";
constexpr int kNavigationGraphType = 7;
constexpr int kNavigationGraphKind = 2;
// The name prefixes of the waypoint sets whose edges are walls, and the kind of a waypoint set.
constexpr const char* kNavigationWallSetPrefix = "NAVIGATION_CONSTR";
constexpr const char* kPlayerWallSetPrefix = "PLAYER_CONSTR";
constexpr int kHelperObjectType = 7;
constexpr int kWaypointSetKind = 5;

// One wall of `height` and flags word `flags` along every edge, in edge order, of each waypoint
// set of the scene whose name begins with `prefix`; stops at a wall the shape refuses (it logs why).
void AddWaypointSetWalls(CScene* scene, const char* prefix, CQuorvCDShapeRigid* shape, float height,
                         uint32_t flags)
{
    CObjList* list = scene ? scene->AllocObjList() : nullptr;
    if (!list)
        return;
    scene->ListObjects(list);
    const size_t prefix_length = strlen(prefix);
    bool refused = false;
    for (CBaseObject* object = list->First(); object && !refused; object = list->Next()) {
        auto* set = dynamic_cast<CWaypointData*>(object);
        if (!set || set->GetSceneObjectType() != kHelperObjectType || set->GetHelperType() != kWaypointSetKind ||
            !set->GetName() || strncmp(set->GetName(), prefix, prefix_length) != 0)
            continue;
        Vec3 a, b;
        for (int32_t edge = set->GetFirstEdge(); edge >= 0 && !refused; edge = set->GetNextEdge(edge)) {
            set->GetEdgePoints(edge, &a, &b);
            refused = shape->AddWall(&a, &b, height) < 0;
            if (!refused)
                shape->SetLastFlags(flags);
        }
    }
    scene->FreeObjList(list);
}

// The translation of an object's world matrix composed up its parent chain.
Vec3 LinkedWorldPosition(CSceneObject* object)
{
    const Matrix44& world = object->GetLinkedWorldTM();
    return Vec3(world.m[3], world.m[7], world.m[11]);
}

// One wall of `height` and flags word `flags` along every edge of the graph, from its source
// node's position to its target's, nodes in name order and each node's edges oldest first → false
// when the graph has no edges; stops at a wall the shape refuses (it logs why).
bool AddNavigationGraphWalls(CNavigGraph* graph, CQuorvCDShapeRigid* shape, float height, uint32_t flags)
{
    std::vector<CNavigEdge*> edges;
    graph->GetEdges(&edges);
    for (CNavigEdge* edge : edges) {
        Vec3 a = LinkedWorldPosition(edge->m_from);
        Vec3 b = LinkedWorldPosition(edge->m_to);
        if (shape->AddWall(&a, &b, height) < 0)
            break;
        shape->SetLastFlags(flags);
    }
    return !edges.empty();
}

} // namespace

CScene* CQuorvSimCtx::ConstraintScene() const
{
    if (m_scene)
        return m_scene;
    return m_core ? dynamic_cast<CScene*>(m_core->GetScene()) : nullptr;
}

CQuorvCDShapeRigid* CQuorvSimCtx::NewConstraintShape()
{
    CPhysCDShape* made = m_engine ? m_engine->CreateCDShape(0) : nullptr;
    return static_cast<CQuorvCDShapeRigid*>(made);
}

CQuorvRBody* CQuorvSimCtx::FinishConstraint(CQuorvCDShapeRigid* shape, uint32_t category)
{
    if (shape->GetPrimitiveCount() == 0) {
        delete shape;
        return nullptr;
    }
    auto* body = static_cast<CQuorvRBody*>(CreatePhysObj(PHT_RIGID, 2));
    Matrix44 identity;
    identity.SetIdentity();
    body->SetWorldTM(identity);
    body->SetShape(shape);
    body->categoryFlags = category;
    return body;
}

CQuorvRBody* CQuorvSimCtx::BuildNavigationConstraint(CSceneObject* object, float height, int flags)
{
    CQuorvCDShapeRigid* shape = NewConstraintShape();
    if (!shape)
        return nullptr;
    // A found graph without edges means no navigation constraint at all; its shape goes with it.
    auto* graph = dynamic_cast<CNavigGraph*>(object);
    if (graph && !AddNavigationGraphWalls(graph, shape, height, uint32_t(flags))) {
        delete shape;
        return nullptr;
    }
    AddWaypointSetWalls(ConstraintScene(), kNavigationWallSetPrefix, shape, height, uint32_t(flags));
    int32_t cursor = -1;
    for (CQuorvRBody* body = GetFirstActiveBody(&cursor); body; body = GetNextActiveBody(&cursor)) {
        if ((GetBodyFlags(body) & QBF_GROUP1) && !(body->categoryFlags & QBC_NO_OUTLINE))
            body->BuildFootprint(shape, 0.0f, height, uint32_t(flags));
    }
    return FinishConstraint(shape, QBC_NAVIGATION_CONSTRAINT);
}

CQuorvRBody* CQuorvSimCtx::BuildPlayerConstraint(float height, int flags)
{
    CQuorvCDShapeRigid* shape = NewConstraintShape();
    if (!shape)
        return nullptr;
    AddWaypointSetWalls(ConstraintScene(), kPlayerWallSetPrefix, shape, height, uint32_t(flags));
    return FinishConstraint(shape, QBC_PLAYER_CONSTRAINT);
}

int CQuorvSimCtx::BuildConstraints()
{
    RemoveConstraints();
    CScene* scene = ConstraintScene();
    CSceneObject* graph =
        scene ? scene->ObjectForNameTypeRTTI(kNavigationGraphName, kNavigationGraphType, kNavigationGraphKind) : nullptr;
    m_navigationConstraint = BuildNavigationConstraint(graph, kConstraintHeight, kNavigationConstraintFlags);
    m_playerConstraint = BuildPlayerConstraint(kConstraintHeight, kPlayerConstraintFlags);
    return 1;
}

int CQuorvSimCtx::RebuildConstraints()
{
    RemoveConstraints();
    BuildConstraints();
    if (m_prepared && m_staticGrid) {
        for (CQuorvRBody* body : {m_navigationConstraint, m_playerConstraint}) {
            if (body)
                body->InsertIntoStaticGrid();
        }
    }
    return 1;
}

void CQuorvSimCtx::DestroyConstraint(CQuorvRBody** member)
{
    CQuorvRBody* body = *member;
    if (!body)
        return;
    CPhysCDShape* shape = body->GetShape();
    RemoveFromStaticSubdiv(body);
    DestroyPhysObj(body);
    delete shape;
    *member = nullptr;
}

void CQuorvSimCtx::RemoveConstraints()
{
    DestroyConstraint(&m_navigationConstraint);
    DestroyConstraint(&m_playerConstraint);
}
