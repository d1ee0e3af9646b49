// The scene subdivision beside Bullet's dynamic AABB tree (btDbvt) on the
// same 10,000 boxes scattered in a 200-unit cube: inserting them all (ours
// with the build that splits and refits the tree), moving 1,000 of them by a
// small step (a frame of moving objects), 1,000 random segments of 60 units
// answering the nearest box hit, and 1,000 spheres of radius 8 counting the
// boxes they touch. Bullet's segment walk reports every leaf the segment
// crosses and the nearest entry is kept by the callback; its sphere query is
// the sphere's box followed by the exact sphere test. Each figure is per
// batch of 1,000 (or of 10,000 insertions).
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include "foundation/geometry/box_queries.h"
#include "foundation/geometry/primitive_isec.h"
#include "foundation/kernel/kernel.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <benchmark/benchmark.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cfloat>
#include <memory>
#include <random>
#include <vector>

namespace {

// Runs both structures over one shared, fixed-seed input, so their times and counters can be set
// side by side. Data() makes the boxes, segments, sphere centres and steps on first use, and
// t_ours and t_bullet each load the same boxes through Insert. The move, trace and sphere
// benchmarks load once before their timed loop, while the insertion benchmarks load a new
// structure in each iteration. The hits and found counters are averages per iteration and serve as
// a check that the two sides answer alike.
constexpr int kBoxes = 10000;
constexpr int kBatch = 1000;
constexpr float kWorld = 200.0f;
constexpr float kSegment = 60.0f;
constexpr float kRadius = 8.0f;

struct t_box {
    Vec3 min, max;
};

// boxes has kBoxes entries. The four vectors have kBatch entries each and are read by the same
// index, so starts[i] belongs with ends[i].
struct t_data {
    std::vector<t_box> boxes;
    std::vector<Vec3> starts, ends, centres, steps;
};

const t_data& Data()
{
    // A function-local static is built once, on the first call, and the references handed out stay
    // valid until the program ends.
    static const t_data data = [] {
        t_data d;
        std::mt19937 random(62);
        std::uniform_real_distribution<float> place(0.0f, kWorld), size(0.5f, 2.0f), unit(-1.0f, 1.0f);
        for (int i = 0; i < kBoxes; ++i) {
            const Vec3 min(place(random), place(random), place(random));
            // Only the lower corner is confined to the cube. With sizes of 0.5 to 2 per axis, an
            // upper corner can reach about 202.
            d.boxes.push_back({min, Vec3(min.x + size(random), min.y + size(random), min.z + size(random))});
        }
        for (int i = 0; i < kBatch; ++i) {
            const Vec3 start(place(random), place(random), place(random));
            Vec3 dir(unit(random), unit(random), unit(random));
            // Stretches the random direction to kSegment units: (0.6, 0, 0.8) has length 1, so the
            // scale is 60 and the end lies (36, 0, 48) from the start. The small term keeps the
            // division finite if all three components come out zero.
            const float scale = kSegment / std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z + 1e-6f);
            d.starts.push_back(start);
            d.ends.push_back(Vec3(start.x + dir.x * scale, start.y + dir.y * scale, start.z + dir.z * scale));
            d.centres.push_back(Vec3(place(random), place(random), place(random)));
            // At most 0.1 per axis, small beside boxes at least 0.5 wide, so a moved box still
            // overlaps its former place.
            d.steps.push_back(Vec3(unit(random) * 0.1f, unit(random) * 0.1f, unit(random) * 0.1f));
        }
        return d;
    }();
    return data;
}

Vec3 Add(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
btVector3 Bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

// ---- ours ----

struct t_ours {
    // Prepares everything except the links between nodes and subdivision. Those are left to
    // Insert, so that BM_Ours_Insert can time them apart from the allocation of the nodes.
    t_ours()
    {
        KernelStartup();
        scene = std::make_unique<scene_support::CTestScene>();
        subdiv = std::make_unique<CDAABBSubdiv>(nullptr);
        // The scene gets a plain pointer while subdiv keeps ownership, which is why the destructor
        // has to clear it.
        scene->m_subdivision = subdiv.get();
        for (const t_box& box : Data().boxes) {
            auto* node = new scene_support::CBoxNode(scene.get());
            node->SetBox(box.min, box.max);
            nodes.emplace_back(node);
        }
    }
    // The order matters. The scene drops its pointer before the subdivision dies, so nothing can
    // reach a dead one through it, and the nodes go before the scene they were constructed with.
    // The explicit resets are needed because members would otherwise be destroyed after the body,
    // when the kernel is already shut down.
    ~t_ours()
    {
        scene->m_subdivision = nullptr;
        subdiv.reset();
        nodes.clear();
        scene.reset();
        KernelShutdown();
    }
    void Insert()
    {
        // All nodes are linked before the single Build, so the build sees the full set of boxes.
        // Call this before any query or move.
        for (auto& node : nodes)
            node->EstablishSceneLinks();
        subdiv->Build();
    }

    std::unique_ptr<scene_support::CTestScene> scene;
    std::unique_ptr<CDAABBSubdiv> subdiv;
    // Same order as Data().boxes: node i starts with box i.
    std::vector<std::unique_ptr<scene_support::CBoxNode>> nodes;
};

// Accepts whatever box it is offered and counts the objects visited, so the sphere test itself is
// left to the subdivision. The count is not reset between queries.
class CCountingVisitor : public CSubdivObjectVisitor {
public:
    bool TestBox(const Vec3&, const Vec3&, void*) override { return true; }
    bool VisitObject(CSceneObject*, void*, const Vec3*, const Vec3*) override
    {
        ++m_count;
        return true;
    }
    int64_t m_count = 0;
};

void BM_Ours_Insert(benchmark::State& state)
{
    for (auto _ : state) {
        // Creating and destroying the world is kept off the clock. The timer is resumed after the
        // teardown so that it is running again when the next iteration begins.
        state.PauseTiming();
        auto ours = std::make_unique<t_ours>();
        state.ResumeTiming();
        ours->Insert();
        state.PauseTiming();
        ours.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

void BM_Ours_Move(benchmark::State& state)
{
    t_ours ours;
    ours.Insert();
    const t_data& d = Data();
    // Flips after each batch, so the boxes step out and then back: 10 goes to 10.05 and returns to
    // 10, apart from rounding. Without it they would drift further the longer the benchmark runs.
    int sign = 1;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            // The stride is 10000 / 1000 = 10, which picks nodes 0, 10, 20 up to 9990.
            // BM_Bullet_Move picks the same boxes.
            scene_support::CBoxNode* node = ours.nodes[size_t(i) * (kBoxes / kBatch)].get();
            const Vec3 step(d.steps[i].x * float(sign), d.steps[i].y * float(sign), d.steps[i].z * float(sign));
            node->MoveTo(Add(node->m_min, step), Add(node->m_max, step));
        }
        sign = -sign;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Ours_TraceNearest(benchmark::State& state)
{
    t_ours ours;
    ours.Insert();
    const t_data& d = Data();
    int64_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            // A new hit record and query for each segment, so no result carries over from the one
            // before.
            t_trace_hit hit;
            t_trace_query query;
            query.start = &d.starts[i];
            query.end = &d.ends[i];
            query.hits = &hit;
            hits += ours.subdiv->TraceLine(query, 0) ? 1 : 0;
        }
    }
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Ours_Sphere(benchmark::State& state)
{
    t_ours ours;
    ours.Insert();
    const t_data& d = Data();
    CCountingVisitor visitor;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            ours.subdiv->ProcessObjectsInSphere(&visitor, nullptr, d.centres[i], kRadius, nullptr);
    }
    // The visitor sums over all iterations, hence the division. The result is the number of
    // objects found by one batch of spheres.
    state.counters["found"] = double(visitor.m_count) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// ---- Bullet's btDbvt ----

struct t_bullet {
    void Insert()
    {
        leaves.clear();
        for (size_t i = 0; i < Data().boxes.size(); ++i) {
            const t_box& box = Data().boxes[i];
            // The leaf's data pointer carries the box index, not an address. The callbacks cast it
            // back to look the box up in Data(), and leaves[i] is the handle of box i.
            leaves.push_back(tree.insert(btDbvtVolume::FromMM(Bt(box.min), Bt(box.max)), reinterpret_cast<void*>(i)));
        }
    }
    btDbvt tree;
    std::vector<btDbvtNode*> leaves;
};

// The nearest entry of the segment into a leaf's box.
struct t_bullet_nearest : btDbvt::ICollide {
    // Keeps the smallest squared distance from the start to an entry point, which orders hits like
    // the distance itself without a square root. Entries 3 and 5 units away give 9 and 25, and 9
    // stays. The walk does not learn of best, so it is not cut short by a near hit.
    void Process(const btDbvtNode* leaf) override
    {
        const t_box& box = Data().boxes[reinterpret_cast<size_t>(leaf->data)];
        Vec3 entry;
        if (!SegmentIntersectsAABB(box.min, box.max, start, end, &entry))
            return;
        const double dx = double(entry.x) - start.x, dy = double(entry.y) - start.y, dz = double(entry.z) - start.z;
        best = std::min(best, dx * dx + dy * dy + dz * dz);
    }
    Vec3 start, end;
    // DBL_MAX stands for no hit, so each segment needs a fresh object.
    double best = DBL_MAX;
};

struct t_bullet_sphere : btDbvt::ICollide {
    void Process(const btDbvtNode* leaf) override
    {
        const t_box& box = Data().boxes[reinterpret_cast<size_t>(leaf->data)];
        // Removes leaves that only touch the corners of the sphere's box. A box whose nearest
        // point is (7, 7, 0) from the centre is inside the cube of half-size 8, but about 9.9
        // away, so it is not counted.
        count += SphereOverlapsAABB(box.min, box.max, centre, kRadius);
    }
    Vec3 centre;
    int64_t count = 0;
};

void BM_Bullet_Insert(benchmark::State& state)
{
    for (auto _ : state) {
        t_bullet bullet;
        bullet.Insert();
        // Freeing the nodes is not part of the insertion time. The destructor, which runs after
        // the timer resumes, then finds an empty tree.
        state.PauseTiming();
        bullet.tree.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

void BM_Bullet_Move(benchmark::State& state)
{
    t_bullet bullet;
    bullet.Insert();
    // A working copy, since the shared data is const and each step starts from the box's current
    // position.
    std::vector<t_box> boxes = Data().boxes;
    const t_data& d = Data();
    int sign = 1;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const size_t index = size_t(i) * (kBoxes / kBatch);
            const Vec3 step(d.steps[i].x * float(sign), d.steps[i].y * float(sign), d.steps[i].z * float(sign));
            boxes[index].min = Add(boxes[index].min, step);
            boxes[index].max = Add(boxes[index].max, step);
            btDbvtVolume volume = btDbvtVolume::FromMM(Bt(boxes[index].min), Bt(boxes[index].max));
            // Takes the leaf out and inserts it again with the new volume. The node itself is
            // kept, so the handle in leaves stays valid for later moves.
            bullet.tree.update(bullet.leaves[index], volume);
        }
        sign = -sign;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Bullet_TraceNearest(benchmark::State& state)
{
    t_bullet bullet;
    bullet.Insert();
    const t_data& d = Data();
    int64_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            t_bullet_nearest nearest;
            nearest.start = d.starts[i];
            nearest.end = d.ends[i];
            btDbvt::rayTest(bullet.tree.m_root, Bt(d.starts[i]), Bt(d.ends[i]), nearest);
            hits += nearest.best < DBL_MAX ? 1 : 0;
        }
    }
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Bullet_Sphere(benchmark::State& state)
{
    t_bullet bullet;
    bullet.Insert();
    const t_data& d = Data();
    t_bullet_sphere sphere;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            sphere.centre = d.centres[i];
            // A cube reaching kRadius from the centre on each axis: a centre coordinate of 100
            // gives 92 to 108.
            const btDbvtVolume volume = btDbvtVolume::FromCR(Bt(d.centres[i]), kRadius);
            bullet.tree.collideTV(bullet.tree.m_root, volume, sphere);
        }
    }
    state.counters["found"] = double(sphere.count) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace

BENCHMARK(BM_Ours_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bullet_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Move)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet_Move)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_TraceNearest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet_TraceNearest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_Sphere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet_Sphere)->Unit(benchmark::kMicrosecond);
