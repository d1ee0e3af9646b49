#include "waypoint_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/kernel/output_channels.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace navigation_test {

// Noted before the trace, so rays holds the queries in the order asked, whether or not they hit.
int CRecordingWorld::TraceRay(const t_phys_ray_query& query)
{
    rays.push_back({query.start, query.end, query.flags, query.radius, query.group_mask});
    return FakeSimCtx::TraceRay(query);
}

// The bounds are what the fields hold; adding a box to nodes does not widen them.
void CBoxSubdivision::GetBounds(Vec3* min, Vec3* max)
{
    *min = bounds_min;
    *max = bounds_max;
}

// The first box hit in the order of nodes wins, not the nearest one. That is enough to tell a
// blocked line from a clear one, but not to find the closest hit.
bool CBoxSubdivision::TraceLine(t_trace_query& query, int32_t)
{
    ++traces;
    // Cleared first so that a miss does not leave the count of an earlier trace in the query.
    query.count = 0;
    for (scene_support::CBoxNode* node : nodes) {
        if (node->RayPick(query)) {
            query.hits[0].object = node;
            query.count = 1;
            return true;
        }
    }
    return false;
}

// The order follows the dependencies: the record service refers to the linked extensions. A failed
// ASSERT leaves this function early with the later members still null; TearDown runs all the same
// and copes with that.
void WaypointTest::SetUp()
{
    KernelCoreTest::SetUp();
    m_extensions = std::make_unique<CDDE_Server>(nullptr);
    if (const char* definitions = ExtensionDefinitions()) {
        m_definitions.SetData(definitions, std::strlen(definitions));
        // Whatever name is asked for, the stream reads m_definitions, rewound so that each opening
        // starts at its beginning.
        m_extensions->SetOpener([this](const char*) {
            auto stream = std::make_unique<CIStream>();
            m_definitions.Rewind();
            stream->OpenSource("definitions.dde", &m_definitions, nullptr, 0);
            return stream;
        });
        ASSERT_EQ(m_extensions->ParseFile("definitions.dde"), 1);
    }
    // Linked even when a fixture supplies no definitions.
    ASSERT_EQ(m_extensions->Link(), 1);
    m_records = std::make_unique<CDDE_RecordService>(*m_extensions, m_extension_messages);
    SetDDERecordService(m_records.get());
    m_scene = std::make_unique<scene_support::CTestScene>();
    m_scene->m_sim_ctx = &m_world;
    m_scene->m_subdivision = &m_subdivision;
}

// Takes things down in reverse: objects before their scene, the service pointer before the
// service, and the service before the extensions it refers to.
void WaypointTest::TearDown()
{
    m_objects.clear();
    m_scene.reset();
    SetDDERecordService(nullptr);
    m_records.reset();
    m_extensions.reset();
    KernelCoreTest::TearDown();
}

CWaypointDataImpl* WaypointTest::MakeSet(const char* name)
{
    auto* set = NewSceneObject<CWaypointDataImpl>(m_scene.get());
    // Named before it is stored, since other sets refer to a set by its name.
    set->SetName(name);
    m_objects.emplace_back(set);
    return m_scene->Store(set);
}

CWaypointData* WaypointTest::MakePlainSet(const char* name)
{
    auto* set = NewSceneObject<CWaypointData>(m_scene.get());
    set->SetName(name);
    m_objects.emplace_back(set);
    return m_scene->Store(set);
}

// Edges are joined exactly as listed, as pairs of indices and not IDs, without BuildEdges.
// positions must not be empty, because its first element starts the box.
CWaypointData* WaypointTest::MakeGraph(CWaypointData* set, const std::vector<Vec3>& positions,
                                      const std::vector<std::pair<int, int>>& edges, float group_radius)
{
    AddWaypoints(set, positions);
    // Lookups find waypoints through a grid laid over them.
    Vec3 box_min = positions[0], box_max = positions[0];
    for (const Vec3& p : positions) {
        box_min = Vec3(std::min(box_min.x, p.x), std::min(box_min.y, p.y), std::min(box_min.z, p.z));
        box_max = Vec3(std::max(box_max.x, p.x), std::max(box_max.y, p.y), std::max(box_max.z, p.z));
    }
    // The margin of 1 gives a flat set some height: waypoints from (0, 0, 0) to (40, 0, 50) get a
    // grid from (-1, -1, -1) to (41, 1, 51).
    set->LayGrid(Vec3Sub(box_min, Vec3(1, 1, 1)), Vec3Add(box_max, Vec3(1, 1, 1)));
    for (auto [a, b] : edges)
        set->AddEdge(a, b);
    // The lists are made from the edges, so this has to follow the last AddEdge.
    set->BuildNeighbourLists();
    set->BuildGroups(group_radius, 0);
    return set;
}

// IDs count up from first_id, so in an empty set index i gets first_id + i. A failed ASSERT ends
// only this helper; the caller carries on.
void WaypointTest::AddWaypoints(CWaypointData* set, const std::vector<Vec3>& positions, int32_t first_id)
{
    for (const Vec3& position : positions) {
        ASSERT_EQ(set->AddWaypoint(position, first_id), first_id);
        ++first_id;
    }
}

// The wall stops line traces through m_subdivision only. Physics queries do not meet it; boxes for
// those go into m_world.
scene_support::CBoxNode* WaypointTest::AddWall(const Vec3& min, const Vec3& max)
{
    auto* wall = NewSceneObject<scene_support::CBoxNode>(m_scene.get());
    wall->SetBox(min, max);
    m_objects.emplace_back(wall);
    m_subdivision.nodes.push_back(wall);
    return wall;
}

namespace {

// The bytes are copied out with their length before the local stream goes, so zero bytes in binary
// output survive. write is a plain function pointer, so the lambdas passed to it cannot capture.
std::string Written(int binary, int (*write)(CWaypointData*, COStream*), CWaypointData* set)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    EXPECT_EQ(write(set, &out), 1);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

std::string WaypointTest::SaveBlock(CWaypointData* set, int binary)
{
    return Written(binary, [](CWaypointData* s, COStream* out) { return s->Save(out); }, set);
}

std::string WaypointTest::SavedRecord(CWaypointData* set, int binary)
{
    return Written(binary, [](CWaypointData* s, COStream* out) { return s->WriteRecord(out); }, set);
}

int WaypointTest::LoadBlock(CWaypointData* set, const std::string& bytes, int binary)
{
    return scene_support::ReadObjectRecord(set, bytes, binary);
}

// Frames a block by hand so that a test can supply sections of its own, malformed ones included.
// sections goes in as it stands, line breaks and all.
std::string WaypointTest::BlockText(const char* name, const std::string& sections)
{
    std::unique_ptr<CWaypointData> record(NewSceneObject<CWaypointData>(m_scene.get()));
    record->SetName(name);
    COStreamMem out;
    out.SetMode(0, &g_TextLexer);
    // The qualified call skips the override and writes only the base object's part.
    EXPECT_EQ(record->CSceneObject::WriteRecord(&out), 1);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return "{\n1\n" + std::string(reinterpret_cast<const char*>(bytes), length) + sections + "}\n";
}

std::vector<std::string> WaypointTest::TakeLines(bool errors_only)
{
    std::vector<std::string> lines;
    for (const auto& [colour, text] : m_console.m_lines) {
        if (!errors_only || colour == kColourError)
            lines.push_back(text);
    }
    // Empties the console even with errors_only, so the lines passed over are gone for the next
    // call.
    m_console.m_lines.clear();
    return lines;
}

// The smaller ID comes first, so an edge reads the same from either end. Sorting is by text:
// "10-11" comes before "2-3", and expected lists must follow that. Double edges stay visible as
// repeats.
std::vector<std::string> WaypointTest::EdgeIds(const CWaypointData* set)
{
    std::vector<std::string> edges;
    for (int32_t e = set->GetFirstEdge(); e >= 0; e = set->GetNextEdge(e)) {
        const int32_t a = set->GetWaypointID(set->GetEdge(e).a), b = set->GetWaypointID(set->GetEdge(e).b);
        edges.push_back(std::to_string(std::min(a, b)) + "-" + std::to_string(std::max(a, b)));
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

}  // namespace navigation_test
