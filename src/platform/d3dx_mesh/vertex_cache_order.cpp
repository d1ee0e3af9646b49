#include "platform/d3dx_mesh/vertex_cache_order.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCacheSize = 32;
constexpr float kCacheDecayPower = 1.5f;
constexpr float kLastFaceScore = 0.75f;
constexpr float kValenceBoostScale = 2.0f;
constexpr float kValenceBoostPower = 0.5f;

struct t_vertex {
    int32_t cache_position = -1;  // -1 outside the cache
    uint32_t faces_left = 0;
    uint32_t first_face = 0;  // into the face list of all vertices
    float score = 0.0f;
};

constexpr uint32_t kValenceTable = 64;

// The score of each cache position and of the first valences, computed once.
struct t_score_tables {
    float cache[kCacheSize];
    float valence[kValenceTable];
    t_score_tables()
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

float VertexScore(const t_vertex& v)
{
    static const t_score_tables tables;
    if (v.faces_left == 0)
        return -1.0f;
    const float score = v.cache_position >= 0 ? tables.cache[v.cache_position] : 0.0f;
    return score + (v.faces_left < kValenceTable
                        ? tables.valence[v.faces_left]
                        : kValenceBoostScale * std::pow(float(v.faces_left), -kValenceBoostPower));
}

} // namespace

std::vector<uint32_t> VertexCacheFaceOrder(const uint32_t* indices, size_t face_count, size_t vertex_count)
{
    std::vector<t_vertex> vertices(vertex_count);
    for (size_t i = 0; i < face_count * 3; ++i)
        ++vertices[indices[i]].faces_left;
    // The faces of each vertex, live ones first (a drawn face is moved out of the live part).
    std::vector<uint32_t> vertex_faces(face_count * 3);
    uint32_t running = 0;
    for (t_vertex& v : vertices) {
        v.first_face = running;
        running += v.faces_left;
    }
    {
        std::vector<uint32_t> fill(vertex_count, 0);
        for (size_t f = 0; f < face_count; ++f)
            for (int k = 0; k < 3; ++k) {
                const uint32_t vi = indices[f * 3 + size_t(k)];
                vertex_faces[vertices[vi].first_face + fill[vi]++] = uint32_t(f);
            }
    }
    for (t_vertex& v : vertices)
        v.score = VertexScore(v);
    std::vector<float> face_score(face_count);
    std::vector<uint8_t> drawn(face_count, 0);
    for (size_t f = 0; f < face_count; ++f)
        face_score[f] = vertices[indices[f * 3]].score + vertices[indices[f * 3 + 1]].score +
                        vertices[indices[f * 3 + 2]].score;

    std::vector<uint32_t> order;
    order.reserve(face_count);
    std::vector<uint32_t> cache, next_cache;
    cache.reserve(kCacheSize + 3);
    size_t scan = 0;  // faces before it are all drawn: the fallback search starts there
    int64_t best = -1;
    auto best_of_all = [&]() -> int64_t {
        int64_t found = -1;
        float found_score = -1e30f;
        for (size_t f = scan; f < face_count; ++f) {
            if (drawn[f])
                continue;
            if (found < 0)
                scan = f;
            if (face_score[f] > found_score) {
                found_score = face_score[f];
                found = int64_t(f);
            }
        }
        return found;
    };
    best = best_of_all();
    while (best >= 0) {
        const size_t face = size_t(best);
        drawn[face] = 1;
        order.push_back(uint32_t(face));
        // Take the face out of its vertices' live lists and put its vertices at the cache front.
        next_cache.clear();
        for (int k = 0; k < 3; ++k) {
            const uint32_t vi = indices[face * 3 + size_t(k)];
            t_vertex& v = vertices[vi];
            uint32_t* list = vertex_faces.data() + v.first_face;
            for (uint32_t j = 0; j < v.faces_left; ++j)
                if (list[j] == face) {
                    std::swap(list[j], list[v.faces_left - 1]);
                    break;
                }
            --v.faces_left;
            if (std::find(next_cache.begin(), next_cache.end(), vi) == next_cache.end())
                next_cache.push_back(vi);
        }
        for (uint32_t vi : cache)
            if (std::find(next_cache.begin(), next_cache.end(), vi) == next_cache.end())
                next_cache.push_back(vi);
        // Vertices pushed out of the cache lose their place; the others get theirs.
        for (size_t i = 0; i < next_cache.size(); ++i)
            vertices[next_cache[i]].cache_position = i < size_t(kCacheSize) ? int32_t(i) : -1;
        cache.swap(next_cache);
        // Rescore the vertices that changed and their live faces; the best face among them wins.
        best = -1;
        float best_score = -1e30f;
        for (uint32_t vi : cache) {
            t_vertex& v = vertices[vi];
            const float score = VertexScore(v);
            const float change = score - v.score;
            v.score = score;
            const uint32_t* list = vertex_faces.data() + v.first_face;
            for (uint32_t j = 0; j < v.faces_left; ++j) {
                const uint32_t f = list[j];
                face_score[f] += change;
                if (face_score[f] > best_score) {
                    best_score = face_score[f];
                    best = int64_t(f);
                }
            }
        }
        if (cache.size() > size_t(kCacheSize))
            cache.resize(size_t(kCacheSize));
        if (best < 0)
            best = best_of_all();
    }
    return order;
}

double FifoCacheMissRatio(const uint32_t* indices, size_t face_count, size_t vertex_count, size_t cache_size)
{
    if (face_count == 0)
        return 0.0;
    // Time stamps: a vertex is in the cache while fewer than cache_size misses came after its own.
    std::vector<int64_t> stamp(vertex_count, -1);
    int64_t misses = 0;
    for (size_t i = 0; i < face_count * 3; ++i) {
        const uint32_t v = indices[i];
        if (stamp[v] < 0 || misses - stamp[v] >= int64_t(cache_size)) {
            stamp[v] = misses;
            ++misses;
        }
    }
    return double(misses) / double(face_count);
}
