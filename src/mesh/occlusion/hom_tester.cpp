/*
 * Answers whether a box may be seen by comparing its nearest depth with the stored occluder depths
 * under its outline. The matrix and the pyramid have to be set before a query; the query picks the
 * outline from the viewer's side of the box, projects it with or without clipping, and descends
 * the pyramid from one start cell. The edges, the query matrix and the clipper's pool are members
 * overwritten by queries, so one tester cannot serve two queries at once.
 */
#include "mesh/occlusion/hom_tester.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

namespace {

// The silhouette of a box seen from a viewer with the outcode (bit 0: x < min.x, 1: x > max.x,
// 2: y < min.y, 3: y > max.y, 4: z < min.z, 5: z > max.z), as corners in order. Corner i has
// max.x for i in {1, 2, 5, 6}, max.y for {2, 3, 6, 7}, max.z for 4-7. Codes without an entry
// (inside the box, or both bits of an axis) have no silhouette.
struct t_silhouette {
    uint8_t count;
    uint8_t corners[6];
};

// Code 1 sees one face, four corners with min.x. Code 5 joins two faces into a hexagon without
// their shared edge 0-4. Code 21 sees three faces, and both the nearest corner 0 and the farthest
// corner 6 drop out. The order of corners sets the winding, on which the inside sign of the edges
// rests.
constexpr t_silhouette kSilhouettes[64] = {
    {0, {}},                  {4, {0, 4, 7, 3}},        {4, {1, 2, 6, 5}},        {0, {}},
    {4, {0, 1, 5, 4}},        {6, {0, 1, 5, 4, 7, 3}},  {6, {0, 1, 2, 6, 5, 4}},  {0, {}},
    {4, {2, 3, 7, 6}},        {6, {0, 4, 7, 6, 2, 3}},  {6, {1, 2, 3, 7, 6, 5}},  {0, {}},
    {0, {}},                  {0, {}},                  {0, {}},                  {0, {}},
    {4, {0, 3, 2, 1}},        {6, {0, 4, 7, 3, 2, 1}},  {6, {0, 3, 2, 6, 5, 1}},  {0, {}},
    {6, {0, 3, 2, 1, 5, 4}},  {6, {1, 5, 4, 7, 3, 2}},  {6, {0, 3, 2, 6, 5, 4}},  {0, {}},
    {6, {0, 3, 7, 6, 2, 1}},  {6, {0, 4, 7, 6, 2, 1}},  {6, {0, 3, 7, 6, 5, 1}},  {0, {}},
    {0, {}},                  {0, {}},                  {0, {}},                  {0, {}},
    {4, {4, 5, 6, 7}},        {6, {0, 4, 5, 6, 7, 3}},  {6, {1, 2, 6, 7, 4, 5}},  {0, {}},
    {6, {0, 1, 5, 6, 7, 4}},  {6, {0, 1, 5, 6, 7, 3}},  {6, {0, 1, 2, 6, 7, 4}},  {0, {}},
    {6, {2, 3, 7, 4, 5, 6}},  {6, {0, 4, 5, 6, 2, 3}},  {6, {1, 2, 3, 7, 4, 5}},  {0, {}},
};

constexpr float kDepthScale = 0.00001f;
// Staying below 1 keeps the first digit of the encoding at 255 or less. The cap encodes to
// 0xFFFFEF, so distances from 99999.9 on share one depth, still below an empty texel.
constexpr float kMaxDepth = 0.999999f;
// Seeds the running minima and maxima and bounds projected z and w, whose product then stays
// finite in a float.
constexpr float kBig = 1e9f;
// How far outside the box, beyond the near distance, the viewer still sees it without a test.
constexpr float kViewerMargin = 2.5f;

Vec3 Corner(const float* min, const float* max, int i)
{
    const bool hx = i == 1 || i == 2 || i == 5 || i == 6;
    const bool hy = i == 2 || i == 3 || i == 6 || i == 7;
    return Vec3(hx ? max[0] : min[0], hy ? max[1] : min[1], i >= 4 ? max[2] : min[2]);
}

// Multiplies a column vector by a matrix stored row by row, with the translation in elements 3, 7
// and 11. The result is not divided by w, since clipping has to come first.
CPolyClipper::t_vertex Transform(const Matrix44& m, const Vec3& p)
{
    const float* r = m.m;
    return {r[0] * p.x + r[1] * p.y + r[2] * p.z + r[3], r[4] * p.x + r[5] * p.y + r[6] * p.z + r[7],
            r[8] * p.x + r[9] * p.y + r[10] * p.z + r[11], r[12] * p.x + r[13] * p.y + r[14] * p.z + r[15]};
}

// A viewer exactly on a face sets no bit for it. With min <= max, the two bits of an axis cannot
// both be set.
int Outcode(const float* min, const float* max, const Vec3& v)
{
    return (v.x < min[0] ? 1 : 0) | (v.x > max[0] ? 2 : 0) | (v.y < min[1] ? 4 : 0) | (v.y > max[1] ? 8 : 0) |
           (v.z < min[2] ? 16 : 0) | (v.z > max[2] ? 32 : 0);
}

// Every corner finite and no axis inverted.
bool IsSoundBox(const float* min, const float* max)
{
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(min[i]) || !std::isfinite(max[i]) || min[i] > max[i])
            return false;
    }
    return true;
}

bool IsFinite(const Matrix44& m)
{
    return std::all_of(m.m, m.m + 16, [](float v) { return std::isfinite(v); });
}

// Zero would give -1; TestSilhouette calls this after checking that the two ends differ in both
// directions.
int HighestBit(uint32_t v)
{
    return 31 - std::countl_zero(v);
}

} // namespace

uint32_t EncodeHOMDepth(float d)
{
    // For d = 0.001 the digits are 0, 65 and 137, which make 65 * 256 + 137 = 16777.
    const float scaled = 256.0f * d;
    const float b0 = std::floor(scaled);
    const float r = 256.0f * (scaled - b0);
    const float b1 = std::floor(r);
    const float b2 = std::floor(256.0f * (r - b1));
    return uint32_t(b0) * 65536u + uint32_t(b1) * 256u + uint32_t(b2);
}

int CHOMTester::SetLevels(int width, int height, uint32_t* const* levels, int count)
{
    // Seven levels need a target 256 texels wide. The level pointers are kept, not the data, so
    // the arrays must outlive their use here or be dropped with Reset.
    if (count < 1 || count >= kMaxLevels || width != (1 << (count + 1)) || height != width)
        return 0;
    m_level_count = count + 1;
    m_width = float(width);
    m_height = float(height);
    for (int i = 0; i < kMaxLevels; ++i)
        m_levels[i] = i < count ? levels[i] : nullptr;
    return 1;
}

void CHOMTester::Reset()
{
    m_level_count = 0;
    std::fill(std::begin(m_levels), std::end(m_levels), nullptr);
    m_width = m_height = 0.0f;
}

void CHOMTester::SetViewProj(const Matrix44& view_projection, float z_near, float)
{
    Matrix44 scale_bias;
    scale_bias.SetIdentity();
    // Maps x / w from -1..1 to 0..1 and turns y over, because target rows run downwards: y / w = 1
    // lands on row 0. Project then needs only a multiplication by the target size.
    scale_bias.m[0] = 0.5f;
    scale_bias.m[3] = 0.5f;
    scale_bias.m[5] = -0.5f;
    scale_bias.m[7] = 0.5f;
    m_base = scale_bias.Multiply(view_projection);
    m_near = z_near;
}

int CHOMTester::IsAABBVisible(const t_hom_aabb_query& query, const Vec3& viewer)
{
    // Without a pyramid nothing is known to hide anything.
    if (m_level_count == 0 || !IsSoundBox(query.min, query.max))
        return 1;
    // The outcode compares against axis-aligned bounds, so the viewer is brought into the box's
    // own frame instead of turning the box.
    const Vec3 v = query.frame ? query.inverse_frame->TransformPoint(viewer) : viewer;
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        return 1;
    // With a near distance of 0.5 the box is widened by 3 units on each side, and a viewer within
    // that is answered without projecting corners.
    const float margin = m_near + kViewerMargin;
    if (v.x >= query.min[0] - margin && v.x <= query.max[0] + margin && v.y >= query.min[1] - margin &&
        v.y <= query.max[1] + margin && v.z >= query.min[2] - margin && v.z <= query.max[2] + margin)
        return 1;
    m_test = query.frame ? m_base.Multiply(*query.frame) : m_base;
    if (!IsFinite(m_test))
        return 1;
    // The unclipped path divides by w straight away, so the mask must name the planes that the box
    // crosses.
    return query.clip_mask ? TestBoxClipped(query.min, query.max, v, query.clip_mask)
                           : TestBox(query.min, query.max, v);
}

bool CHOMTester::Project(const CPolyClipper::t_vertex& p, t_point* out)
{
    // A zero w yields an infinity or NaN, caught below before the clamps; both callers then report
    // the box visible.
    const float x = p.x / p.w, y = p.y / p.w, z = p.z / p.w;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(p.w))
        return false;
    // The limit just under 1 keeps the last texel position inside the target: at width 256 the
    // largest x is about 255.97, whose last position is 255. Points off the target collapse onto
    // its border.
    out->x = std::clamp(x, 0.0f, 0.9999f) * m_width;
    out->y = std::clamp(y, 0.0f, 0.9999f) * m_height;
    out->z = std::clamp(z, -kBig, kBig);
    out->w = std::clamp(p.w, -kBig, kBig);
    return true;
}

int CHOMTester::TestBox(const float* min, const float* max, const Vec3& viewer)
{
    const t_silhouette& silhouette = kSilhouettes[Outcode(min, max, viewer)];
    if (silhouette.count == 0)
        return 1;
    t_point points[6];
    float min_z = kBig, min_w = kBig;
    for (int i = 0; i < silhouette.count; ++i) {
        if (!Project(Transform(m_test, Corner(min, max, silhouette.corners[i])), &points[i]))
            return 1;
        min_z = std::min(min_z, points[i].z);
        min_w = std::min(min_w, points[i].w);
    }
    // For positive values, the smallest z / w times the smallest w is no greater than the
    // clip-space z of any outline corner. The box is thus taken as no farther than it is, and
    // errors lean towards visible.
    const float depth = std::clamp(min_z * min_w * kDepthScale, 0.0f, kMaxDepth);
    return TestSilhouette(points, silhouette.count, depth);
}

int CHOMTester::TestBoxClipped(const float* min, const float* max, const Vec3& viewer, uint32_t mask)
{
    const t_silhouette& silhouette = kSilhouettes[Outcode(min, max, viewer)];
    if (silhouette.count == 0)
        return 1;
    float min_z = kBig;
    for (int i = 0; i < silhouette.count; ++i) {
        CPolyClipper::t_vertex* vertex = m_clipper.PoolVertex(i);
        *vertex = Transform(m_test, Corner(min, max, silhouette.corners[i]));
        m_clipper.InputList()[i] = vertex;
        // Taken from the corners before clipping and without a divide, since w may be zero or
        // negative here.
        min_z = std::min(min_z, vertex->z);
    }
    CPolyClipper::t_vertex** clipped = m_clipper.ClipPolygon(silhouette.count, mask);
    const int count = m_clipper.GetVertexCount();
    // Fewer than three vertices enclose no area, so nothing of the outline is left to see.
    if (count < 3)
        return 0;
    // More vertices than this would overrun both the local points and the edge array, so the box
    // counts as visible.
    if (count > kMaxEdges)
        return 1;
    t_point points[kMaxEdges];
    for (int i = 0; i < count; ++i) {
        if (!Project(*clipped[i], &points[i]))
            return 1;
    }
    // A corner with negative z brings the depth to 0, which cannot exceed a stored maximum, so no
    // cell can then hide the box by depth.
    const float depth = std::min(std::max(min_z, 0.0f) * kDepthScale, kMaxDepth);
    return TestSilhouette(points, count, depth);
}

int CHOMTester::TestSilhouette(const t_point* points, int count, float depth)
{
    float lo_x = kBig, hi_x = -kBig, lo_y = kBig, hi_y = -kBig;
    for (int i = 0; i < count; ++i) {
        lo_x = std::min(lo_x, points[i].x);
        hi_x = std::max(hi_x, points[i].x);
        lo_y = std::min(lo_y, points[i].y);
        hi_y = std::max(hi_y, points[i].y);
    }
    // The whole positions from the low end up to, but not including, the high end: 10.2 to 13.5
    // gives 11 to 13.
    const int x0 = int(std::ceil(lo_x)), x1 = int(std::ceil(hi_x)) - 1;
    const int y0 = int(std::ceil(lo_y)), y1 = int(std::ceil(hi_y)) - 1;
    // Fewer than two texel positions in a direction, also every silhouette wholly off the target.
    if (x1 <= x0 || y1 <= y0)
        return 0;
    // The highest differing bit gives the smallest cell that holds both ends. 11 and 13 differ up
    // to bit 2, so s = 3 and both fall in cell 1 of 8 texels.
    const int s = 1 + std::max(HighestBit(uint32_t(x0 ^ x1)), HighestBit(uint32_t(y0 ^ y1)));
    SetupEdges(points, count);
    t_cell_test state;
    state.active = uint16_t((1u << count) - 1);
    // At width 256 the level count is 8, so s = 3 gives size 8, half 4, level 4 and, for cell 1,
    // centre 12. When s equals the level count the start is level -1, one cell over the whole
    // target.
    const float size = m_width / float(1 << (m_level_count - s));
    state.half = uint16_t(size / 2.0f);
    state.cell_x = uint16_t(x0 >> s);
    state.cell_y = uint16_t(y0 >> s);
    state.centre_x = uint16_t(float(state.cell_x) * size + float(state.half));
    state.centre_y = uint16_t(float(state.cell_y) * size + float(state.half));
    state.level = int8_t(m_level_count - s - 1);
    state.finest = int8_t(m_level_count - 2);
    state.depth = EncodeHOMDepth(depth);
    return TestCell(state);
}

void CHOMTester::SetupEdges(const t_point* points, int count)
{
    m_edge_count = count;
    for (int i = 0; i < count; ++i) {
        // The first edge comes from the last point and closes the outline. From (0, 0) to (4, 0)
        // the edge is a = 0, b = 4, c = 0, and the point (1, 2) gives 8, inside.
        const t_point& from = points[i == 0 ? count - 1 : i - 1];
        const t_point& to = points[i];
        t_edge& edge = m_edges[i];
        edge.a = from.y - to.y;
        edge.b = to.x - from.x;
        edge.c = -(edge.a * from.x + edge.b * from.y);
    }
}

int CHOMTester::TestCell(const t_cell_test& state)
{
    // Texel positions are whole numbers, so a cell holding 8 to 15 has its middle at 11.5, half a
    // texel before the stored centre 12.
    const float x = float(state.centre_x) - 0.5f, y = float(state.centre_y) - 0.5f, d = float(state.half);
    uint16_t active = state.active;
    for (int i = 0; i < m_edge_count; ++i) {
        if (!(active & (1u << i)))
            continue;
        const t_edge& edge = m_edges[i];
        const float e = edge.a * x + edge.b * y + edge.c;
        // The most the edge value can change between the middle and a corner of the cell. If even
        // the best corner is negative, the cell lies outside; if the worst is not, the edge is
        // dropped for the cells below.
        const float r = (std::fabs(edge.a) + std::fabs(edge.b)) * d;
        if (e + r < 0.0f)
            return 0;
        if (!(e - r < 0.0f))
            active = uint16_t(active & ~(1u << i));
    }
    if (state.level >= 0) {
        // Level 4 has 32 cells a row, so cell (1, 2) is number 65 and starts at word 130.
        const uint32_t* cell =
            m_levels[state.level] + 2 * ((size_t(state.cell_y) << (state.level + 1)) + state.cell_x);
        // Word 1 is the farthest occluder depth in the cell. An equal depth does not hide the box,
        // and an empty texel leaves the maximum above any encoded depth.
        if (state.depth > cell[1])
            return 0;
        if (state.level >= state.finest)
            return 1;
    }
    t_cell_test child = state;
    // Centre 12 with half 4 yields child centres 10 and 14 with half 2, in cells 2 and 3 of the
    // next level. One visible child settles the answer and ends the search.
    child.half = uint16_t(state.half / 2);
    child.level = int8_t(state.level + 1);
    child.active = active;
    for (int i = 0; i < 4; ++i) {
        const int right = i & 1, down = i >> 1;
        child.centre_x = uint16_t(right ? state.centre_x + child.half : state.centre_x - child.half);
        child.centre_y = uint16_t(down ? state.centre_y + child.half : state.centre_y - child.half);
        child.cell_x = uint16_t(2 * state.cell_x + right);
        child.cell_y = uint16_t(2 * state.cell_y + down);
        if (TestCell(child))
            return 1;
    }
    return 0;
}
