// The call: switches and input checked, duplicate points folded onto their
// first copy, the distinct points inserted along a space-filling curve (each
// walk then starts near its goal), the segments recovered in input order,
// the outside and the holes carved, the triangles handed out.
#include "platform/triangle/triangle.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/triangle/tri_mesh.h"

namespace {

// Each thread keeps its own reason, so calls on different threads do not overwrite each other's.
// triangulate_error hands out a pointer into this string, so the text has to be copied if it must
// outlast the thread's next call of triangulate.
thread_local std::string g_triangulate_error;

// Answers 0 so that a failing check can store its reason and leave in one statement.
int TriangulateFails(std::string reason)
{
    g_triangulate_error = std::move(reason);
    return 0;
}

// Position of (x, y) on a Hilbert curve over a grid of 2^levels x 2^levels cells.
uint64_t TriHilbertKey(uint32_t x, uint32_t y, int levels)
{
    const uint32_t last = (1u << levels) - 1;
    uint64_t key = 0;
    // Each pass reads one bit of x and y, highest first, and adds the cells of the quadrants
    // passed before this one: s * s cells each, with the quadrants numbered (0,0)=0, (0,1)=1,
    // (1,1)=2, (1,0)=3. With levels 2, cell (3,0) adds 4 * 3, is turned back onto (3,0), then adds
    // 1 * 3: key 15, the last of 16 cells.
    for (uint32_t s = 1u << (levels - 1); s > 0; s >>= 1) {
        const uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
        key += uint64_t(s) * s * ((3 * rx) ^ ry);
        // In the two quadrants with ry 0 the curve runs turned, so the coordinates are turned to
        // match before the lower bits are read. Mirroring by the whole grid also changes the
        // higher bits, but those are already used up.
        if (ry == 0) {
            if (rx == 1) {
                x = last - x;
                y = last - y;
            }
            std::swap(x, y);
        }
    }
    return key;
}

// The distinct points in the order of a Hilbert curve through their bounding box (ties by
// index), on a grid of about four cells per point.
std::vector<int32_t> TriInsertionOrder(const double* points, const std::vector<int32_t>& distinct)
{
    // Takes the first level whose 4^levels cells reach four per point: 100 points need 400 cells,
    // so 256 (level 4) is too few and level 5 gives 1024. The cap of 16 keeps the grid at 65536
    // cells a side.
    int levels = 1;
    while (levels < 16 && (size_t(1) << (2 * levels)) < 4 * distinct.size())
        ++levels;
    double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
    for (int32_t v : distinct)
        for (int k = 0; k < 2; ++k) {
            low[k] = std::min(low[k], points[2 * size_t(v) + k]);
            high[k] = std::max(high[k], points[2 * size_t(v) + k]);
        }
    // Halves keep the extent finite for any finite coordinates; the order only guides the walks.
    const double cells = double((1u << levels) - 1);
    auto cell = [&](double value, int k) {
        // An extent of 0, when the points share this coordinate, would divide by zero, so they go
        // to cell 0. The clamp keeps rounding from leaving the grid before the cast to unsigned.
        const double extent = 0.5 * high[k] - 0.5 * low[k];
        const double at = extent > 0.0 ? (0.5 * value - 0.5 * low[k]) / extent : 0.0;
        return uint32_t(std::clamp(at * cells, 0.0, cells));
    };
    std::vector<std::pair<uint64_t, int32_t>> keyed;
    keyed.reserve(distinct.size());
    for (int32_t v : distinct)
        keyed.emplace_back(
            TriHilbertKey(cell(points[2 * size_t(v)], 0), cell(points[2 * size_t(v) + 1], 1), levels), v);
    std::sort(keyed.begin(), keyed.end());
    std::vector<int32_t> order;
    order.reserve(keyed.size());
    for (const auto& entry : keyed)
        order.push_back(entry.second);
    return order;
}

// first[i]: the lowest index of a point equal to point i; distinct: those lowest indices.
void TriFoldDuplicates(const double* points, int32_t count, std::vector<int32_t>* first, std::vector<int32_t>* distinct)
{
    // Sorting by x, then y, then index puts equal points side by side with the lowest index in
    // front. The comparison is a valid order only without NaN, so the coordinates must have passed
    // TriFinitePairs.
    std::vector<int32_t> sorted(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        sorted[size_t(i)] = i;
    auto at = [points](int32_t i, int k) { return points[2 * size_t(i) + k]; };
    std::sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) {
        if (at(a, 0) != at(b, 0))
            return at(a, 0) < at(b, 0);
        if (at(a, 1) != at(b, 1))
            return at(a, 1) < at(b, 1);
        return a < b;
    });
    first->assign(size_t(count), 0);
    for (size_t k = 0; k < sorted.size(); ++k) {
        const int32_t i = sorted[k];
        // A copy takes over its predecessor's entry, which already names the head of the group: if
        // 2, 5 and 7 are equal, first[5] = first[2] = 2 and then first[7] = first[5] = 2.
        if (k > 0 && at(i, 0) == at(sorted[k - 1], 0) && at(i, 1) == at(sorted[k - 1], 1)) {
            (*first)[size_t(i)] = (*first)[size_t(sorted[k - 1])];
        } else {
            (*first)[size_t(i)] = i;
            distinct->push_back(i);
        }
    }
}

// `count` is in pairs, so twice as many values are read. With a count of 0 the array is not
// touched and may be null.
int TriFinitePairs(const double* values, int count)
{
    for (int i = 0; i < 2 * count; ++i)
        if (!std::isfinite(values[i]))
            return 0;
    return 1;
}

}  // namespace

int triangulate(const char* switches, triangulateio* in, triangulateio* out, triangulateio* /*vorout*/)
{
    g_triangulate_error.clear();
    if (!switches || !in || !out)
        return TriangulateFails("no switches, input or output record");
    bool planar = false, zero_based = false;
    for (const char* c = switches; *c; ++c) {
        if (*c == 'p')
            planar = true;
        else if (*c == 'z')
            zero_based = true;
        else if (*c != 'Q' && *c != 'N')
            return TriangulateFails(std::string("unknown switch '") + *c + "' in \"" + switches + "\"");
    }
    const int n = in->numberofpoints;
    if (n < 0 || (planar && (in->numberofsegments < 0 || in->numberofholes < 0)))
        return TriangulateFails("a negative count");
    // Room for 2n triangles' corners in an int array.
    if (n > INT_MAX / 6)
        return TriangulateFails("too many points: " + std::to_string(n));
    if ((n > 0 && !in->pointlist) ||
        (planar && ((in->numberofsegments > 0 && !in->segmentlist) || (in->numberofholes > 0 && !in->holelist))))
        return TriangulateFails("a list with a count but no array");
    if (!TriFinitePairs(in->pointlist, n))
        return TriangulateFails("a point with a coordinate that is not finite");
    const int base = zero_based ? 0 : 1;
    const int segment_count = planar ? in->numberofsegments : 0;
    // The subtraction is done in 64 bits so that no index can overflow it. Counting from 1 with 4
    // points, 1 to 4 pass, while 0 becomes -1 and 5 becomes 4, both refused.
    for (int s = 0; s < 2 * segment_count; ++s)
        if (in->segmentlist[s] - int64_t(base) < 0 || in->segmentlist[s] - int64_t(base) >= n)
            return TriangulateFails("segment " + std::to_string(s / 2) + " has the index " +
                                    std::to_string(in->segmentlist[s]) + " beyond the " + std::to_string(n) +
                                    " points");
    if (planar && !TriFinitePairs(in->holelist, in->numberofholes))
        return TriangulateFails("a hole point with a coordinate that is not finite");

    std::vector<int32_t> first, distinct;
    TriFoldDuplicates(in->pointlist, n, &first, &distinct);
    std::vector<int> corners;
    // The mesh gets the full point array, duplicates included, so its vertex numbers are the
    // caller's own indices and need no mapping back. Duplicates are left out only by not being in
    // the insertion order.
    CTriMesh mesh(in->pointlist, n);
    // When Build answers 0 the segments and holes are passed over, `corners` stays empty and the
    // call still succeeds with a null list.
    if (mesh.Build(TriInsertionOrder(in->pointlist, distinct))) {
        for (int s = 0; s < segment_count; ++s) {
            // Only first copies were inserted, so both ends are mapped to them. Ends that fold
            // onto the same point are skipped because InsertSegment requires distinct vertices.
            const int32_t a = first[size_t(in->segmentlist[2 * s] - base)];
            const int32_t b = first[size_t(in->segmentlist[2 * s + 1] - base)];
            if (a != b && !mesh.InsertSegment(a, b))
                return TriangulateFails("segment " + std::to_string(s) + ": " + mesh.Failure());
        }
        // Carving waits until every segment is in, since segments are what stops it from
        // spreading.
        if (planar)
            mesh.Carve(in->holelist, in->numberofholes);
        mesh.CollectTriangles(base, &corners);
    }
    int* list = nullptr;
    if (!corners.empty()) {
        // Uses malloc because trifree releases the array with free.
        list = static_cast<int*>(std::malloc(sizeof(int) * corners.size()));
        if (!list)
            return TriangulateFails("out of memory for " + std::to_string(corners.size() / 3) + " triangles");
        std::memcpy(list, corners.data(), sizeof(int) * corners.size());
    }
    // `out` is first written here, after the last check that can fail.
    out->trianglelist = list;
    out->numberoftriangles = int(corners.size() / 3);
    return 1;
}

void trifree(void* memptr) { std::free(memptr); }

const char* triangulate_error() { return g_triangulate_error.c_str(); }
