/*
 * Draws small navigation scenes for the sector tests and runs the sector build over them. Graphs
 * and cover nodes are created in the scene, handed to m_objects and stored in the scene; their
 * extension records are then written as raw words, so the words must follow the structs declared
 * here. Build comes last, since the sectors come from what the scene holds at that moment.
 */
#include "ai_sector_fixture.h"

#include <cstring>

namespace navigation_test {

// Names the geometry node's class ahead of the base classes, which lets SetRecord ask a cover node
// for its "AI" record. If the append fails, the base names are not added and the result is 0.
int CCoverNode::GetDDEClassNames(const char** names, int* count, int capacity)
{
    return AppendDDEClassName(names, count, capacity, "CGeometryNode") &&
           CSceneObject::GetDDEClassNames(names, count, capacity);
}

const char* AISectorTest::ExtensionDefinitions() const
{
    // Field order matters: MakeGraph copies {type, 0, colour}, so colour must stay the third
    // INT32.
    return "struct NavigGraphParams { INT32 type = 0; INT32 unused = 0; INT32 colour = 0; };\n"
           "struct NavigNodeParams { INT32 type = 0; };\n"
           "struct GeometryAI { INT32 kind = 0; };\n"
           "extend CSceneObject { }\n"
           "extend CNavigGraph { NavigGraphParams params; }\n"
           "extend CNavigNode { NavigNodeParams params; }\n"
           "extend CGeometryNode { GeometryAI AI; }\n";
}

void AISectorTest::TearDown()
{
    // The subdivision was built on the raw scene pointer, so it goes before the base class tears
    // down.
    m_subdiv.reset();
    WaypointTest::TearDown();
}

void AISectorTest::SetRecord(CSceneObject* object, const char* extension, const char* value,
                             std::initializer_list<int32_t> words)
{
    int32_t size = 0;
    uint8_t* record = object->GetNodeData(extension, value, &size);
    // A failed assertion leaves only this function; the calling helper carries on with the record
    // unwritten.
    ASSERT_NE(record, nullptr);
    ASSERT_GE(size_t(size), words.size() * sizeof(int32_t));
    std::memcpy(record, words.begin(), words.size() * sizeof(int32_t));
    object->OnDDEChanged();
}

CNavigGraph* AISectorTest::MakeGraph(const char* name, int32_t type, int32_t colour)
{
    auto* graph = NewSceneObject<CNavigGraph>(m_scene.get());
    graph->SetName(name);
    m_objects.emplace_back(graph);
    m_scene->Store(graph);
    if (type >= 0)
        SetRecord(graph, "CNavigGraph", "params", {type, 0, colour});
    return graph;
}

std::vector<CNavigNode*> AISectorTest::AddLoop(CNavigGraph* graph, const std::vector<Vec3>& points, const char* prefix)
{
    std::vector<CNavigNode*> nodes;
    for (size_t i = 0; i < points.size(); ++i)
        nodes.push_back(graph->CreateNode(points[i], (prefix + std::to_string(i)).c_str()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        // The modulo closes the loop: with four points, node 3 links back to node 0.
        CNavigNode* next = nodes[(i + 1) % nodes.size()];
        graph->AddEdge(nodes[i], next, 1);
        graph->AddEdge(next, nodes[i], 1);
    }
    return nodes;
}

CNavigGraph* AISectorTest::MakeSector(const char* name, const std::vector<Vec3>& outline)
{
    CNavigGraph* graph = MakeGraph(name);
    AddLoop(graph, outline);
    return graph;
}

CNavigNode* AISectorTest::AddNode(CNavigGraph* graph, const char* name, const Vec3& position, int32_t type)
{
    CNavigNode* node = graph->CreateNode(position, name);
    if (type >= 0)
        SetRecord(node, "CNavigNode", "params", {type});
    return node;
}

CCoverNode* AISectorTest::AddCover(const char* name, const Vec3& position, int32_t kind)
{
    auto* node = NewSceneObject<CCoverNode>(m_scene.get());
    node->SetName(name);
    Matrix44 tm;
    tm.SetTranslationMatrix(position);
    node->SetLocalTM(tm, 0);
    m_objects.emplace_back(node);
    m_scene->Store(node);
    if (kind >= 0)
        SetRecord(node, "CGeometryNode", "AI", {kind});
    return node;
}

std::vector<Vec3> AISectorTest::Square(float x, float z, float size, float y)
{
    return {Vec3(x, y, z), Vec3(x + size, y, z), Vec3(x + size, y, z + size), Vec3(x, y, z + size)};
}

Matrix44 AISectorTest::At(float x, float y, float z)
{
    Matrix44 tm;
    tm.SetTranslationMatrix(Vec3(x, y, z));
    return tm;
}

CAISectorSubdiv* AISectorTest::Build(int32_t full)
{
    // Replaces the subdivision of an earlier Build, so sectors and records taken from that one
    // must not be used afterwards.
    m_subdiv = std::make_unique<CTestSectorSubdiv>(m_scene.get());
    m_subdiv->waypoints = m_waypoints;
    // EXPECT, because ASSERT cannot be used in a function that returns a value; a failed build is
    // reported and the subdivision still returned.
    EXPECT_EQ(m_subdiv->Build(full), 1);
    return m_subdiv.get();
}

}  // namespace navigation_test
