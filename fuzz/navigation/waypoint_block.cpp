// Reads arbitrary bytes as the block of a waypoint set (what follows the
// factory name "WAYPOINTDATA"), once as text and once binarized, into a set
// of a test scene on the fake simulation context. A load that answers 1 is
// saved in the same form and read into a fresh set, which must load too and
// hold the same waypoints (IDs, flags, positions to the six decimals of the
// text form), the same edges in the same order and the same visibility table.
// A set that loads is also searched: a path and AreConnected between its first
// and last waypoint, which leave no search node bound.
// The bytes are read where libFuzzer put them: a read past them is caught.
#include "../core/quiet_kernel.h"
#include "../core/written_bytes.h"
#include "record_scene_world.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "navigation/waypoint_data.h"
#include "support/physics/fake_sim_ctx.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The record world on the fake simulation context.
struct t_waypoint_world {
    FakeSimCtx physics;
    t_record_scene_world world{&physics};
};

t_waypoint_world* g_world = nullptr;

// Load of the bytes into a new set of the world's scene (the scene version pushed) → its answer.
int LoadSet(const uint8_t* data, size_t size, int binary, std::unique_ptr<CWaypointData>* set)
{
    set->reset(NewSceneObject<CWaypointDataImpl>(&g_world->world.scene));
    if (!*set)
        std::abort();
    CSourceMem source;
    source.SetData(data, size);
    CIStream stream;
    stream.OpenSource("waypoints", &source, nullptr, binary);
    stream.PushVersion(15);
    return (*set)->Load(&stream);
}

bool SameCoordinate(float a, float b) { return std::fabs(a - b) <= 1e-6f + 1e-6f * std::fabs(a); }

// The reloaded set holds what the first one did.
void CheckSame(CWaypointData* first, CWaypointData* again)
{
    if (again->GetWaypointCount() != first->GetWaypointCount())
        std::abort();
    for (int32_t i = 0; i < first->GetWaypointCount(); ++i) {
        const CWaypointData::t_waypoint& a = first->GetWaypoint(i);
        const CWaypointData::t_waypoint& b = again->GetWaypoint(i);
        if (a.id != b.id || b.flags != 0 || !SameCoordinate(a.position.x, b.position.x) ||
            !SameCoordinate(a.position.y, b.position.y) || !SameCoordinate(a.position.z, b.position.z))
            std::abort();
    }
    int32_t e = first->GetFirstEdge(), f = again->GetFirstEdge();
    for (; e >= 0 && f >= 0; e = first->GetNextEdge(e), f = again->GetNextEdge(f)) {
        if (first->GetEdge(e).a != again->GetEdge(f).a || first->GetEdge(e).b != again->GetEdge(f).b)
            std::abort();
    }
    if (e != f)
        std::abort();
    int64_t length[2] = {};
    int32_t first_dim[2] = {}, second[2] = {};
    const int tables = first->GetVisTableInfo(&length[0], &first_dim[0], &second[0]);
    if (tables != again->GetVisTableInfo(&length[1], &first_dim[1], &second[1]) || length[0] != length[1] ||
        first_dim[0] != first_dim[1] || second[0] != second[1] ||
        (tables && std::memcmp(first->GetVisTableData(), again->GetVisTableData(), size_t(length[0])) != 0))
        std::abort();
}

// A path by indices and AreConnected between the set's first and last waypoint.
void SearchEnds(CWaypointData* set)
{
    const int32_t n = set->GetWaypointCount();
    if (n == 0)
        return;
    std::vector<Vec3> out(size_t(n) + 3);
    CWaypointData::t_path_query q;
    q.start.index = 0;
    q.end.index = n - 1;
    q.flags = CWaypointData::PATH_BY_INDEX | CWaypointData::PATH_USE_GROUPS;
    q.out_points = out.data();
    q.out_capacity = int32_t(out.size());
    if (set->QueryPath(&q)) {
        const Vec3& a = set->GetWaypoint(0).position;
        const Vec3& b = set->GetWaypoint(n - 1).position;
        if (q.out_count < 1 || q.out_count > n || out[0].x != a.x || out[size_t(q.out_count) - 1].x != b.x)
            std::abort();
    }
    CWaypointData::t_path_query c;
    c.start.point = &set->GetWaypoint(0).position;
    c.end.point = &set->GetWaypoint(n - 1).position;
    c.radius = 1.0f;
    set->AreConnected(&c);
    if (!set->NoSearchNodesBound() || set->IsSearching())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_world = new t_waypoint_world;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int binary : {0, 1}) {
        std::unique_ptr<CWaypointData> first;
        if (!LoadSet(data, size, binary, &first))
            continue;
        const std::string written = WrittenBytes(binary, [&](COStream& out) { return first->WriteRecord(&out); });
        std::unique_ptr<CWaypointData> again;
        if (!LoadSet(reinterpret_cast<const uint8_t*>(written.data()), written.size(), binary, &again))
            std::abort();
        CheckSame(first.get(), again.get());
        SearchEnds(first.get());
    }
    return 0;
}
