// Drives the scene subdivision with arbitrary operations on up to 48 box
// nodes: add (descending or at the root), remove, move, build, nearest and
// any-hit traces, sphere and box queries. Every answer is checked against a
// brute-force pass over the boxes: the nearest hit distance, whether any box
// is hit, and the sets a region query reports; while objects are held the
// tree must validate. Moves of mapped boxes wait for the build, which
// ignores them before. Coordinates come in quarter units so that coincident
// and touching boxes are common.
#include "../core/quiet_kernel.h"
#include "kept_scene_object_table.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include "foundation/geometry/box_queries.h"
#include "foundation/geometry/primitive_isec.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <cfloat>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

// The kernel turns SIGABRT into a quiet exit: a failed check traps instead, naming its line.
#define CHECK(condition)                                                   \
    do {                                                                   \
        if (!(condition)) {                                                \
            std::fprintf(stderr, "check failed: line %d\n", __LINE__);    \
            __builtin_trap();                                              \
        }                                                                  \
    } while (0)

namespace {

// A byte picks a node modulo this, so byte 50 means node 2.
constexpr int kObjects = 48;

// Hands out the input one byte at a time without owning it. Reads past the end give 0, so an
// operation cut short still runs, with zeros for its remaining operands.
class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // One byte spans 0 to 63.75 in steps of 0.25, values a float holds exactly.
    float Coord() { return float(Byte()) * 0.25f; }
    Vec3 Point() { return Vec3(Coord(), Coord(), Coord()); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Prints what a failed validation reports.
class CPrintingLog : public CBaseObject {
public:
    void Error(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
        std::fputc('\n', stderr);
    }
};

// Collects what a region query reports. TestBox accepts each box, so the visitor prunes nothing
// and the result rests on the query's own tests.
class CSetVisitor : public CSubdivObjectVisitor {
public:
    bool TestBox(const Vec3&, const Vec3&, void*) override { return true; }
    bool VisitObject(CSceneObject* object, void*, const Vec3*, const Vec3*) override
    {
        // The set would swallow a repeated report and still compare equal later, so duplicates
        // have to trap here.
        CHECK(m_seen.insert(object).second);  // reported once
        return true;
    }
    std::set<CSceneObject*> m_seen;
};


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    KeepSceneObjectTable();
    scene_support::CTestScene scene;
    auto subdiv = std::make_unique<CDAABBSubdiv>(nullptr);
    // The scene gets a raw pointer; the unique_ptr keeps ownership, which is why the pointer is
    // cleared before the subdivision is destroyed at the end.
    scene.m_subdivision = subdiv.get();
    std::vector<std::unique_ptr<scene_support::CBoxNode>> nodes;
    for (int i = 0; i < kObjects; ++i) {
        nodes.push_back(std::make_unique<scene_support::CBoxNode>(&scene));
        nodes.back()->SetBox(Vec3(), Vec3(1, 1, 1));
    }
    // The node's own flag decides which boxes the brute-force passes count, independently of what
    // the tree holds.
    const auto mapped = [](const scene_support::CBoxNode* node) { return (node->GetRtFlags() & SO_MAPPED) != 0; };

    CReader in(data, size);
    while (in.More()) {
        const uint8_t op = in.Byte();
        scene_support::CBoxNode* node = nodes[in.Byte() % kObjects].get();
        switch (op % 8) {
        case 0:
        case 1: {  // add (again when mapped)
            // A mapped node keeps its box and reads no coordinates here; a mapped box changes only
            // through MoveTo below.
            if (!mapped(node)) {
                const Vec3 min = in.Point();
                // Extents run from 0 to 15.9375 in sixteenths: byte 6 gives 1.5, then 0.375. Byte
                // 0 gives a flat box.
                node->SetBox(min, Vec3(min.x + in.Coord() * 0.25f, min.y + in.Coord() * 0.25f,
                                       min.z + in.Coord() * 0.25f));
            }
            // Eight is even, so the low bit of op matches the case: 8 descends, 9 links at the
            // root. Adding a mapped node again must not store it twice, which the count after the
            // switch would show.
            op % 2 ? node->LinkToSubdivisionRoot() : node->EstablishSceneLinks();
            break;
        }
        case 2:
            node->UnmapFromSubdivision(node);
            CHECK(!node->GetSubdivNode());
            break;
        case 3: {  // move (the subdivision ignores moves until it is built)
            // Leaving before any coordinate is read keeps the node's box equal to the one the tree
            // knows; otherwise the brute-force answers would drift from the tree's.
            if (!subdiv->IsBuilt() && mapped(node))
                break;
            const Vec3 min = in.Point();
            node->MoveTo(min, Vec3(min.x + in.Coord() * 0.25f, min.y + in.Coord() * 0.25f, min.z + in.Coord() * 0.25f));
            break;
        }
        case 4:
            if (!subdiv->IsBuilt())
                subdiv->Build();
            break;
        case 5: {  // traces
            const Vec3 p0 = in.Point(), p1 = in.Point();
            double best = DBL_MAX;
            // Squared, like best, so no root adds rounding: from (0,0,0) to (3,4,0) it is 25.
            const double length = (double(p1.x) - p0.x) * (double(p1.x) - p0.x) +
                                  (double(p1.y) - p0.y) * (double(p1.y) - p0.y) +
                                  (double(p1.z) - p0.z) * (double(p1.z) - p0.z);
            bool any = false;
            for (auto& each : nodes) {
                Vec3 entry;
                if (!mapped(each.get()) || !SegmentIntersectsAABB(each->m_min, each->m_max, p0, p1, &entry))
                    continue;
                any = true;
                const double d = (double(entry.x) - p0.x) * (double(entry.x) - p0.x) +
                                 (double(entry.y) - p0.y) * (double(entry.y) - p0.y) +
                                 (double(entry.z) - p0.z) * (double(entry.z) - p0.z);
                best = d < best ? d : best;
            }
            t_trace_hit hit;
            t_trace_query query;
            query.start = &p0;
            query.end = &p1;
            query.hits = &hit;
            const bool found = subdiv->TraceLine(query, 0);
            // The nearest trace must report only hits strictly closer than the segment's end. An
            // entry exactly at the end, say 16 against 16, counts as no hit here, yet still counts
            // for the any-hit trace below. With no hit best stays DBL_MAX and the test is false.
            CHECK(found == (best < length));
            if (found) {
                // Distances are compared, not objects, because coincident boxes tie and either may
                // be the one reported.
                const Vec3& at = hit.mesh_hit.point;
                CHECK((double(at.x) - p0.x) * (double(at.x) - p0.x) + (double(at.y) - p0.y) * (double(at.y) - p0.y) +
                          (double(at.z) - p0.z) * (double(at.z) - p0.z) ==
                      best);
            }
            query.flags = t_trace_query::kAnyHit;
            CHECK(subdiv->TraceLine(query, 0) == any);
            break;
        }
        case 6:
        case 7: {  // sphere and box queries
            BoundingVolume shape;
            const Vec3 a = in.Point(), b = in.Point();
            CSetVisitor visitor;
            if (op % 2) {
                shape.kind = BOUNDING_SPHERE;
                // The radius uses only b.x, but b is read whole, so both query kinds consume six
                // bytes. The shape repeats the query's values for the brute-force test.
                shape.data[0] = a.x, shape.data[1] = a.y, shape.data[2] = a.z, shape.data[3] = b.x * 0.25f;
                subdiv->ProcessObjectsInSphere(&visitor, nullptr, a, shape.data[3], nullptr);
            } else {
                shape.kind = BOUNDING_AABB;
                const float box[6] = {a.x, a.y, a.z, a.x + b.x * 0.25f, a.y + b.y * 0.25f, a.z + b.z * 0.25f};
                std::copy(box, box + 6, shape.data);
                subdiv->ProcessObjectsInAABB(&visitor, nullptr, Vec3(box[0], box[1], box[2]),
                                             Vec3(box[3], box[4], box[5]), nullptr);
            }
            std::set<CSceneObject*> expected;
            for (auto& each : nodes) {
                if (mapped(each.get()) && AABBIntersectsPrimitive(shape, each->m_min, each->m_max))
                    expected.insert(each.get());
            }
            // Equality catches both missed objects and extra ones.
            CHECK(visitor.m_seen == expected);
            break;
        }
        }
        // After each operation, whatever it was, the tree must hold exactly as many objects as
        // there are mapped nodes.
        int held = 0;
        for (auto& each : nodes)
            held += mapped(each.get()) ? 1 : 0;
        CHECK(subdiv->GetTree()->CountObjects() == held);
        if (held > 0 && !subdiv->Validate()) {
            CPrintingLog log;
            // The second pass runs only to print the reasons before the trap.
            subdiv->GetTree()->Validate(&log);
            CHECK(false);
        }
    }
    // The subdivision goes while the nodes still live, and its destruction must unmap each of
    // them. Destroying the nodes first would leave this release untested.
    scene.m_subdivision = nullptr;
    subdiv.reset();
    for (auto& each : nodes)
        CHECK(!mapped(each.get()) && !each->GetSubdivNode());
    return 0;
}
