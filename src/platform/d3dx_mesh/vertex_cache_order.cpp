#include "platform/d3dx_mesh/vertex_cache_order.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCacheSize = 32;
constexpr float kCacheDecayPower = 1.5f;
constexpr float kLastFaceScore = 0.75f;
constexpr float kValenceBoostScale = 2.0f;
constexpr float kValenceBoostPower = 0.5f;
constexpr uint32_t kValenceTable = 64;
constexpr float kDrawnFace = -3e38f;  // below every live face's score and the searches' start
constexpr uint32_t kDeadVertex = 0x80000000u;  // a cache entry's mark: no face left (indices stay below it)

} // namespace

// The score of each cache position and of the first valences, computed once.
struct CVertexCacheOrder::t_scores {
    float cache[kCacheSize];
    float valence[kValenceTable];
    t_scores()
    {
        for (int i = 0; i < kCacheSize; ++i) {
            // The three vertices of the face just drawn score alike, whatever their order.
            cache[i] = i < 3 ? kLastFaceScore
                             : std::pow(1.0f - float(i - 3) / float(kCacheSize - 3), kCacheDecayPower);
        }
        for (uint32_t i = 0; i < kValenceTable; ++i)
            valence[i] = i == 0 ? 0.0f : kValenceBoostScale * std::pow(float(i), -kValenceBoostPower);
    }
};

CVertexCacheOrder::CVertexCacheOrder(size_t vertex_count)
    : m_vertices(std::make_unique_for_overwrite<t_vertex[]>(vertex_count)), m_vertex_count(vertex_count)
{
    static const t_scores tables;
    m_tables = &tables;
}

float CVertexCacheOrder::Score(const t_vertex& v) const
{
    if (v.faces_left == 0)
        return -1.0f;
    const float score = v.cache_position >= 0 ? m_tables->cache[v.cache_position] : 0.0f;
    return score + (v.faces_left < kValenceTable
                        ? m_tables->valence[v.faces_left]
                        : kValenceBoostScale * std::pow(float(v.faces_left), -kValenceBoostPower));
}

int64_t CVertexCacheOrder::BestOfAll(size_t* scan, size_t face_count) const
{
    int64_t found = -1;
    float found_score = -1e30f;
    for (size_t f = *scan; f < face_count; ++f) {
        const float score = m_face_score[f];
        if (score == kDrawnFace)
            continue;
        if (found < 0)
            *scan = f;
        if (score > found_score) {
            found_score = score;
            found = int64_t(f);
        }
    }
    return found;
}

void CVertexCacheOrder::Order(const uint32_t* indices, size_t face_count, std::vector<uint32_t>* order)
{
    const size_t corners = face_count * 3;
    if (face_count > m_face_capacity) {
        m_vertex_faces = std::make_unique_for_overwrite<uint32_t[]>(corners);
        m_face_score = std::make_unique_for_overwrite<float[]>(face_count);
        m_face_capacity = face_count;
    }
    // A run with fewer corners than the mesh has vertices touches only its own vertices, so one
    // work area serves every run of a mesh; a larger one walks the vertex array in order, which
    // is cheaper than through the indices. Where a vertex's list lies does not change the order.
    const bool whole = corners >= m_vertex_count;
    const auto each_vertex = [&](auto&& visit) {
        if (whole) {
            for (size_t v = 0; v < m_vertex_count; ++v)
                visit(m_vertices[v]);
        } else {
            for (size_t i = 0; i < corners; ++i)
                visit(m_vertices[indices[i]]);
        }
    };
    each_vertex([](t_vertex& v) { v = t_vertex{-1, 0, 0, 0.0f}; });
    for (size_t i = 0; i < corners; ++i)
        ++m_vertices[indices[i]].faces_left;
    // The faces of each vertex in face order, live ones first (a drawn face is moved out of the
    // live part): first_face points past the list's end and is counted down while it is filled.
    uint32_t running = 0;
    each_vertex([&running](t_vertex& v) {
        if (v.cache_position == -1 && v.faces_left > 0) {
            v.cache_position = -2;  // its list has its place
            running += v.faces_left;
            v.first_face = running;
        }
    });
    for (size_t f = face_count; f-- > 0;)
        for (size_t k = 3; k-- > 0;)
            m_vertex_faces[--m_vertices[indices[f * 3 + k]].first_face] = uint32_t(f);
    each_vertex([this](t_vertex& v) {
        if (v.cache_position == -2) {
            v.cache_position = -1;
            v.score = Score(v);
        }
    });
    for (size_t f = 0; f < face_count; ++f)
        m_face_score[f] = m_vertices[indices[f * 3]].score + m_vertices[indices[f * 3 + 1]].score +
                          m_vertices[indices[f * 3 + 2]].score;

    // The simulated cache, most recent first; during a step it may hold three more entries. An
    // entry carries kDeadVertex once its vertex has no face left: it still takes its place but is
    // never rescored again.
    uint32_t cache_a[kCacheSize + 3], cache_b[kCacheSize + 3];
    uint32_t* cache = cache_a;
    uint32_t* next = cache_b;
    size_t cache_size = 0;
    size_t scan = 0;  // faces before it are all drawn: the fallback search starts there
    int64_t best = BestOfAll(&scan, face_count);
    while (best >= 0) {
        const size_t face = size_t(best);
        m_face_score[face] = kDrawnFace;
        order->push_back(uint32_t(face));
        // Take the face out of its vertices' live lists and put its vertices at the cache front;
        // the rest of the cache follows in its order without them (their places are known).
        const uint32_t corner[3] = {indices[face * 3], indices[face * 3 + 1], indices[face * 3 + 2]};
        int32_t gone[3];
        size_t next_size = 0, gone_count = 0;
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t vi = corner[k];
            t_vertex& v = m_vertices[vi];
            uint32_t* list = m_vertex_faces.get() + v.first_face;
            uint32_t j = 0;
            while (list[j] != face)
                ++j;
            std::swap(list[j], list[v.faces_left - 1]);
            --v.faces_left;
            if ((k > 0 && vi == corner[0]) || (k > 1 && vi == corner[1]))
                continue;  // a degenerate face names a vertex twice
            if (v.cache_position >= 0)
                gone[gone_count++] = v.cache_position;
            next[next_size++] = vi;
        }
        for (size_t g = 1; g < gone_count; ++g)  // at most three places, in order
            for (size_t h = g; h > 0 && gone[h - 1] > gone[h]; --h)
                std::swap(gone[h - 1], gone[h]);
        size_t from = 0;
        for (size_t g = 0; g <= gone_count; ++g) {
            const size_t until = g < gone_count ? size_t(gone[g]) : cache_size;
            std::copy(cache + from, cache + until, next + next_size);
            next_size += until - from;
            from = until + 1;
        }
        std::swap(cache, next);
        cache_size = next_size;
        // Vertices pushed out of the cache lose their place, the others get theirs; each one with
        // faces left is rescored with its live faces, and the best of those faces wins.
        best = -1;
        float best_score = -1e30f;
        for (size_t i = 0; i < cache_size; ++i) {
            if (cache[i] & kDeadVertex)
                continue;
            t_vertex& v = m_vertices[cache[i]];
            v.cache_position = i < size_t(kCacheSize) ? int32_t(i) : -1;
            if (v.faces_left == 0) {
                cache[i] |= kDeadVertex;  // it never gains a face again
                continue;
            }
            const float score = Score(v);
            const float change = score - v.score;
            v.score = score;
            const uint32_t* list = m_vertex_faces.get() + v.first_face;
            for (uint32_t j = 0; j < v.faces_left; ++j) {
                const uint32_t f = list[j];
                const float face_score = m_face_score[f] + change;
                m_face_score[f] = face_score;
                if (face_score > best_score) {
                    best_score = face_score;
                    best = int64_t(f);
                }
            }
        }
        cache_size = std::min(cache_size, size_t(kCacheSize));
        if (best < 0)
            best = BestOfAll(&scan, face_count);
    }
}

std::vector<uint32_t> VertexCacheFaceOrder(const uint32_t* indices, size_t face_count, size_t vertex_count)
{
    std::vector<uint32_t> order;
    order.reserve(face_count);
    CVertexCacheOrder work(vertex_count);
    work.Order(indices, face_count, &order);
    return order;
}

double FifoCacheMissRatio(const uint32_t* indices, size_t face_count, size_t vertex_count, size_t cache_size)
{
    if (face_count == 0)
        return 0.0;
    // Time stamps: a vertex is in the cache until cache_size misses came after its own.
    std::vector<int64_t> stamp(vertex_count, -1);
    int64_t misses = 0;
    for (size_t i = 0; i < face_count * 3; ++i) {
        const uint32_t v = indices[i];
        if (stamp[v] < 0 || misses - stamp[v] > int64_t(cache_size)) {
            stamp[v] = misses;
            ++misses;
        }
    }
    return double(misses) / double(face_count);
}
