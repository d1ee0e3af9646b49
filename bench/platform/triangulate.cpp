// The triangulation layer beside CGAL's constrained Delaunay triangulation
// (Constrained_Delaunay_triangulation_2 with exact predicates and no
// constraint intersections; the removal from the hull and from hole points
// done by a flood over its faces that stops at constrained edges, as ours
// does), on the same inputs in the same run:
// - sectors: 200 seeded sector outlines of 4 to 40 points (a level's sectors), one call each;
// - outline: one outline of 10,000 points with 100 square holes;
// - points: 100,000 random points without segments ("QNz").
// Each benchmark times both on every iteration and reports ours_ms and cgal_ms per pass over
// its case and the ratio ours / cgal (below 1: ours is faster), with both triangle counts.
#include <benchmark/benchmark.h>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <ctime>
#include <random>
#include <utility>
#include <vector>

#include "platform/triangle/triangle.h"
#include "support/platform/triangulation_cases.h"

namespace {

using t_kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using t_face_info = CGAL::Triangulation_face_base_with_info_2<bool, t_kernel>;  // removed
using t_face = CGAL::Constrained_triangulation_face_base_2<t_kernel, t_face_info>;
using t_tds = CGAL::Triangulation_data_structure_2<CGAL::Triangulation_vertex_base_2<t_kernel>, t_face>;
using t_cdt = CGAL::Constrained_Delaunay_triangulation_2<t_kernel, t_tds, CGAL::No_constraint_intersection_tag>;

using triangle_test::t_planar_input;

// Our call (the test helper's copies left out); its triangle count.
int OursDirect(t_planar_input& input, const char* switches)
{
    triangulateio in, out;
    in.pointlist = input.points.data();
    in.numberofpoints = int(input.points.size() / 2);
    in.segmentlist = input.segments.data();
    in.numberofsegments = int(input.segments.size() / 2);
    in.holelist = input.holes.data();
    in.numberofholes = int(input.holes.size() / 2);
    if (!triangulate(switches, &in, &out, nullptr))
        return -1;
    trifree(out.trianglelist);
    return out.numberoftriangles;
}

// CGAL: the points and segments in, then (with `carve`) the flood from the hull and the hole
// points; the faces kept.
int CgalTriangles(const t_planar_input& input, bool carve)
{
    std::vector<t_kernel::Point_2> points;
    points.reserve(input.points.size() / 2);
    for (size_t i = 0; i < input.points.size(); i += 2)
        points.emplace_back(input.points[i], input.points[i + 1]);
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    for (size_t s = 0; s < input.segments.size(); s += 2)
        segments.emplace_back(size_t(input.segments[s]), size_t(input.segments[s + 1]));
    t_cdt cdt;
    if (segments.empty())
        cdt.insert(points.begin(), points.end());
    else
        cdt.insert_constraints(points.begin(), points.end(), segments.begin(), segments.end());
    if (!carve)
        return int(cdt.number_of_faces());
    for (t_cdt::Face_handle face : cdt.all_face_handles())
        face->info() = false;
    std::vector<t_cdt::Face_handle> flood;
    auto remove = [&](t_cdt::Face_handle face) {
        if (!cdt.is_infinite(face) && !face->info()) {
            face->info() = true;
            flood.push_back(face);
        }
    };
    const t_cdt::Face_circulator first = cdt.incident_faces(cdt.infinite_vertex());
    t_cdt::Face_circulator around = first;
    do {
        const int i = around->index(cdt.infinite_vertex());
        if (!around->is_constrained(i))
            remove(around->neighbor(i));
    } while (++around != first);
    for (size_t h = 0; h < input.holes.size(); h += 2)
        remove(cdt.locate(t_kernel::Point_2(input.holes[h], input.holes[h + 1])));
    while (!flood.empty()) {
        const t_cdt::Face_handle face = flood.back();
        flood.pop_back();
        for (int i = 0; i < 3; ++i)
            if (!face->is_constrained(i))
                remove(face->neighbor(i));
    }
    int kept = 0;
    for (t_cdt::Face_handle face : cdt.finite_face_handles())
        kept += !face->info();
    return kept;
}

// The calling thread's CPU time in milliseconds, so that other work on a shared machine counts
// against neither side of a comparison.
double ThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

double MillisecondsSince(double start) { return ThreadMilliseconds() - start; }

// Times both on each iteration over all the inputs of a case.
void RunBoth(benchmark::State& state, std::vector<t_planar_input>& inputs, const char* switches, bool carve)
{
    double ours_ms = 0.0, cgal_ms = 0.0;
    int ours_triangles = 0, cgal_triangles = 0;
    for (auto _ : state) {
        ours_triangles = cgal_triangles = 0;
        double start = ThreadMilliseconds();
        for (t_planar_input& input : inputs)
            ours_triangles += OursDirect(input, switches);
        const double ours = MillisecondsSince(start);
        start = ThreadMilliseconds();
        for (const t_planar_input& input : inputs)
            cgal_triangles += CgalTriangles(input, carve);
        cgal_ms += MillisecondsSince(start);
        ours_ms += ours;
        state.SetIterationTime(ours / 1000.0);
    }
    const double passes = double(state.iterations());
    state.counters["ours_ms"] = ours_ms / passes;
    state.counters["cgal_ms"] = cgal_ms / passes;
    state.counters["ratio"] = cgal_ms > 0.0 ? ours_ms / cgal_ms : 0.0;
    state.counters["triangles"] = ours_triangles;
    state.counters["cgal_triangles"] = cgal_triangles;
    if (ours_triangles != cgal_triangles)
        state.SkipWithError("the triangle counts differ");
}

void BM_Sectors(benchmark::State& state)
{
    static std::vector<t_planar_input> sectors = [] {
        std::vector<t_planar_input> made;
        std::mt19937 random(200);
        for (uint32_t s = 0; s < 200; ++s)
            made.push_back(triangle_test::MakeOutlineWithHoles(s + 1, 4 + int(random() % 37), 0, true, s % 4 == 0));
        return made;
    }();
    RunBoth(state, sectors, "QNzp", true);
}
BENCHMARK(BM_Sectors)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OutlineWithHoles(benchmark::State& state)
{
    static std::vector<t_planar_input> outline = {triangle_test::MakeOutlineWithHoles(10000, 10000, 100, false, false)};
    RunBoth(state, outline, "QNzp", true);
}
BENCHMARK(BM_OutlineWithHoles)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RandomPoints(benchmark::State& state)
{
    static std::vector<t_planar_input> points = [] {
        t_planar_input made;
        std::mt19937 random(100000);
        std::uniform_real_distribution<double> anywhere(-1000.0, 1000.0);
        for (int i = 0; i < 2 * 100000; ++i)
            made.points.push_back(anywhere(random));
        return std::vector<t_planar_input>{made};
    }();
    RunBoth(state, points, "QNz", false);
}
BENCHMARK(BM_RandomPoints)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
