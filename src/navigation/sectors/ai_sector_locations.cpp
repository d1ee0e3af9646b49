// The AI locations of a full build: the AI nodes of the navigation graphs
// (path and corner nodes in the sector below them, threats in the sectors an
// attack node references, doors in the two sectors a door node joins) and
// the cover objects, then the links that follow the nodes' references.
#include "navigation/sectors/ai_sector_subdiv.h"

#include "core/lists/obj_list.h"
#include "navigation/graph/navig_graph.h"
#include "navigation/sectors/ai_records.h"
#include "scene/graph/scene.h"

#include <cmath>
#include <unordered_map>

namespace {

// Node types of the "CNavigNode" "params" record.
enum EAINodeType : int32_t { AI_NODE_PATH = 0, AI_NODE_CORNER = 1, AI_NODE_ATTACK = 2, AI_NODE_DOOR = 4 };
// Nodes and cover are probed from this far above them, and must lie less than kLocationHeight
// above the surface found.
constexpr float kNodeProbeRaise = 3.0f;
constexpr float kCoverProbeRaise = 5.0f;
constexpr float kLocationHeight = 10.0f;

// Every live reference target of the object, in its order.
std::vector<CSceneObject*> LocationTargets(CSceneObject* object)
{
    std::vector<CSceneObject*> targets;
    // An object without a target list gives an empty result, so callers can loop without a test.
    if (const auto* list = object->GetRefTargets()) {
        for (const auto& entry : *list) {
            if (auto* target = static_cast<CSceneObject*>(static_cast<CBaseObject*>(entry.target.Get())))
                targets.push_back(target);
        }
    }
    return targets;
}

// The objects of the scene of the kind, in store order.
std::vector<CSceneObject*> LocationSceneObjects(CScene* scene, int kind)
{
    std::vector<CSceneObject*> objects;
    if (!scene)
        return objects;
    // The matches are copied out so that the pool's list can go back at once, before callers start
    // their longer work.
    CObjList* list = scene->GetListPool().AllocList();
    scene->ListObjects(list);
    for (CBaseObject* object = list->First(); object; object = list->Next()) {
        auto* scene_object = dynamic_cast<CSceneObject*>(object);
        if (scene_object && scene_object->GetSceneObjectType() == kind)
            objects.push_back(scene_object);
    }
    scene->GetListPool().FreeList(list);
    return objects;
}

}  // namespace

// Works in two passes. The first makes the locations, filing each with the sector it concerns; the
// second links them, which has to wait because a node may refer to one that comes later in the
// scene.
void CAISectorSubdiv::BuildAINodes()
{
    // Holds one location per node. An attack node with several threats is represented by the last
    // one made, and door nodes are not entered, so doors get links to others but no location links
    // to a door.
    std::unordered_map<CSceneObject*, CAILocation*> by_node;
    std::vector<CAILocation*> made;
    // The sector record a reference target stands for: a node of a sector graph that has a record.
    auto target_sector = [this](CSceneObject* target) -> t_sector* {
        auto* node = dynamic_cast<CNavigNode*>(target);
        if (!node || ReadRecordType(node->m_graph, "CNavigGraph", "params", 0) != kSectorGraphType)
            return nullptr;
        return FindSectorRecord(node->m_graph);
    };
    for (CSceneObject* object : LocationSceneObjects(m_scene, 7)) {
        auto* graph = dynamic_cast<CNavigGraph*>(object);
        if (!graph || graph->GetHelperType() != 2)
            continue;
        const bool typed_graph = ReadRecordType(graph, "CNavigGraph", "params", 0) != 0;
        std::vector<CNavigNode*> nodes;
        graph->GetNodes(&nodes);
        for (CNavigNode* node : nodes) {
            const int32_t type = ReadRecordType(node, "CNavigNode", "params", AI_NODE_PATH);
            // A node without a record counts as a path node, which is right only in a graph of
            // type 0. Without this test the plain outline nodes of sector graphs would all become
            // path nodes.
            if (type == AI_NODE_PATH && typed_graph)
                continue;
            const Vec3 p = node->GetWorldTM().GetTranslation();
            float h = 0.0f;
            // The probe starts above the node so that one sunk slightly into the floor still finds
            // it: a node 2 below its surface is probed from 1 above. The height is then compared
            // with the node's real position.
            int32_t s = FindSectorBelow(Vec3(p.x, p.y + kNodeProbeRaise, p.z), &h);
            // Without a sector below there is no surface to compare with.
            const float above = s >= 0 ? std::fabs(p.y - h) : kLocationHeight;
            switch (type) {
            case AI_NODE_PATH:
            case AI_NODE_CORNER: {
                // A node with no sector or too far from the surface is left out without an error.
                if (s < 0 || above >= kLocationHeight)
                    break;
                t_sector* record = GetRecord(s);
                LocationList& list = type == AI_NODE_PATH ? record->m_path_nodes : record->m_corner_nodes;
                // The node type is passed on as the location kind, so the path and corner values
                // of the two enums must stay equal. The pointers taken from the list stay good
                // when it grows, because only the owning pointers move.
                list.push_back(std::make_unique<CAILocation>(this, type, int16_t(s), node));
                by_node[node] = list.back().get();
                made.push_back(list.back().get());
                break;
            }
            case AI_NODE_ATTACK: {
                // An attack node away from any floor still makes threats; they just carry sector
                // -1.
                if (above > kLocationHeight)
                    s = -1;
                // Each valid target makes a threat of its own, and a bad one is reported and
                // skipped without losing the rest.
                for (CSceneObject* target : LocationTargets(node)) {
                    auto* target_node = dynamic_cast<CNavigNode*>(target);
                    if (!target_node || target->GetSceneObjectType() != 5) {
                        BuildError("Attack_node \"%s\" referencing invalid scene-node \"%s\"", node->GetName(),
                                   target->GetName());
                        continue;
                    }
                    if (ReadRecordType(target_node->m_graph, "CNavigGraph", "params", -1) != kSectorGraphType) {
                        BuildError("Attack_node \"%s\" referencing invalid graph \"%s\"", node->GetName(),
                                   target->GetName());
                        continue;
                    }
                    // The graph can be of the sector type and still have no record, as when its
                    // validation failed.
                    t_sector* threatened = target_sector(target);
                    if (!threatened) {
                        BuildError("Attack_node \"%s\" referencing invalid sector \"%s\"", node->GetName(),
                                   target->GetName());
                        continue;
                    }
                    // The threat carries the sector the attack node stands in as its own, but is
                    // filed in the list of the sector it threatens.
                    auto threat = std::make_unique<CAILocation>(this, CAILocation::KIND_THREAT, int16_t(s), node);
                    threat->m_other_sector = int16_t(threatened->m_id);
                    by_node[node] = threat.get();
                    made.push_back(threat.get());
                    threatened->m_threats.push_back(std::move(threat));
                }
                break;
            }
            case AI_NODE_DOOR: {
                // This also turns away a door with no sector below, since its height was set to
                // the limit itself.
                if (above >= kLocationHeight)
                    break;
                std::vector<t_sector*> joined;
                for (CSceneObject* target : LocationTargets(node)) {
                    if (t_sector* record = target_sector(target))
                        joined.push_back(record);
                }
                // Targets outside sector graphs were ignored, so this counts references to
                // sectors. Two nodes of one sector also make 2, hence the separate test that
                // follows.
                if (joined.size() != 2) {
                    BuildError("Invalid door_node \"%s\"", node->GetName());
                    break;
                }
                if (joined[0] == joined[1]) {
                    BuildError("Invalid door_node \"%s\" - connecting same sector", node->GetName());
                    break;
                }
                // Each joined sector gets its own door location naming the opposite one. For
                // sectors 3 and 7, the list of 3 gets a door with other sector 7 and the list of 7
                // one with other sector 3. Both carry the sector found below the door node.
                for (int side = 0; side < 2; ++side) {
                    auto door = std::make_unique<CAILocation>(this, CAILocation::KIND_DOOR, int16_t(s), node);
                    door->m_other_sector = int16_t(joined[size_t(1 - side)]->m_id);
                    made.push_back(door.get());
                    joined[size_t(side)]->m_doors.push_back(std::move(door));
                }
                break;
            }
            default:
                break;
            }
        }
    }
    for (CAILocation* location : made) {
        for (CSceneObject* target : LocationTargets(location->GetSceneObject())) {
            auto found = by_node.find(target);
            // Targets that have no location, such as a sector's outline nodes, are passed over.
            if (found != by_node.end())
                location->AddLink(found->second);
        }
    }
}

// Files each cover object in the sector below it. Unlike a path or corner node, cover that finds
// no surface close enough is reported as a build error.
void CAISectorSubdiv::CollectCoverLocations()
{
    for (CSceneObject* node : LocationSceneObjects(m_scene, 0)) {
        const int32_t kind = ReadRecordType(node, "CGeometryNode", "AI", 0);
        if (kind != 1 && kind != 2)
            continue;
        const Vec3 p = node->GetWorldTM().GetTranslation();
        float h = 0.0f;
        const int32_t s = FindSectorBelow(Vec3(p.x, p.y + kCoverProbeRaise, p.z), &h);
        if (s < 0 || std::fabs(p.y - h) >= kLocationHeight) {
            BuildError("Invalid AI-location \"%s\" position", node->GetName());
            continue;
        }
        auto cover = std::make_unique<CAILocation>(this, CAILocation::KIND_COVER, int16_t(s), node);
        // The pointer leads into the node's own record, so it may be used only while the node
        // still exists, which GetSceneObject can tell.
        cover->m_ai_record = node->FindValue("CGeometryNode", "AI");
        GetRecord(s)->m_cover_nodes.push_back(std::move(cover));
    }
}
