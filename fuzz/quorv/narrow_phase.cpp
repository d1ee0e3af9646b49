// Two bodies whose shapes (a private primitive, or a small hand-made tree of records of every
// kind), transforms (any floats: NaN, infinities, huge values) and flags come from the bytes go
// through the narrow phase in contact and overlap mode, then the cache's notification and both
// bodies are forgotten. Nothing may crash, every stored contact must be finite and in range
// (depths may be lowered below 0 by a sweep or margins, never to a non-finite value), and no
// pair, primitive pair, contact or list entry may be left afterwards.
#include "../core/quiet_kernel.h"

#include "collide/contact/contacts.h"
#include "collide/tree/tree_node_reader.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/shape/quorv_shape_walk.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

CQuorvPhysicsEngine* g_engine = nullptr;
CQuorvSimCtx* g_ctx = nullptr;
CQuorvRBody* g_bodies[2] = {};
std::vector<int32_t> g_trees[2];

// Reads the bytes in order; zeros past the end.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    float Float()
    {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= uint32_t(Byte()) << (8 * i);
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }
};

void Fail(const char* what)
{
    std::fprintf(stderr, "narrow_phase: %s\n", what);
    std::abort();
}

// A record of one of the tree kinds with floats from the bytes and two extra words.
void PushRecord(Reader& in, std::vector<int32_t>& words)
{
    static const int32_t kKinds[] = {PRIM_CAPSULE, PRIM_CYLINDER, PRIM_SPHERE,   PRIM_AABB,     PRIM_OBB,
                                     PRIM_SEGMENT, PRIM_TRIANGLE, PRIM_CONE,     PRIM_ELLIPSOID, PRIM_WALL,
                                     PRIM_DIRECTED_POINT};
    const int32_t kind = kKinds[in.Byte() % (sizeof(kKinds) / sizeof(kKinds[0]))];
    words.push_back(PrimCodeWord(kind, 2));
    for (int i = 0; i < PrimRecordFloatCount(kind); ++i) {
        const float f = in.Float();
        int32_t w;
        std::memcpy(&w, &f, sizeof(w));
        words.push_back(w);
    }
    words.push_back(0);
    words.push_back(0);
}

// A leaf of 1-3 records under a bound from the bytes.
void PushLeaf(Reader& in, std::vector<int32_t>& words)
{
    const size_t start = words.size();
    words.push_back(0);
    words.push_back(PrimCodeWord(PRIM_AABB, 1));
    for (int i = 0; i < 6; ++i) {
        const float f = in.Float();
        int32_t w;
        std::memcpy(&w, &f, sizeof(w));
        words.push_back(w);
    }
    words.push_back(0);
    const int count = 1 + in.Byte() % 3;
    for (int i = 0; i < count; ++i)
        PushRecord(in, words);
    words[start] = -int32_t(words.size() - start);
}

// The body's geometry: a private primitive, a leaf, or an inner node over two leaves → the node
// the entry names.
const int32_t* MakeShape(Reader& in, int which)
{
    CQuorvRBody* body = g_bodies[which];
    std::vector<int32_t>& words = g_trees[which];
    words.clear();
    const uint8_t form = in.Byte() % 4;
    if (form < 2) {
        const Vec3 v(in.Float(), in.Float(), in.Float());
        switch (in.Byte() % 6) {
        case 0: body->SetPrimitiveBox(v); break;
        case 1: body->SetPrimitiveSphere(v.x); break;
        case 2: body->SetPrimitiveCapsule(v.x, v.y); break;
        case 3: body->SetPrimitiveCylinder(v.x, v.y); break;
        case 4: body->SetPrimitiveEllipsoid(v); break;
        default: body->SetPrimitiveAABB(v); break;
        }
        if (body->GetPrimitiveRoot())
            return body->GetPrimitiveRoot();
    }
    if (form <= 2) {
        PushLeaf(in, words);
        return words.data();
    }
    words.push_back(0);
    words.push_back(PrimCodeWord(PRIM_AABB, 1));
    for (int i = 0; i < 6; ++i) {
        const float f = in.Float();
        int32_t w;
        std::memcpy(&w, &f, sizeof(w));
        words.push_back(w);
    }
    words.push_back(0);
    PushLeaf(in, words);
    PushLeaf(in, words);
    words[0] = int32_t(words.size());
    return words.data();
}

void CheckStoredContacts(CQuorvColCache* cache)
{
    for (int32_t pair = cache->FirstContactPair(); pair >= 0; pair = cache->NextContactPair(pair)) {
        for (int32_t p = cache->FirstContactPoint(pair); p >= 0; p = cache->NextContactPoint(pair, p)) {
            CollisionContact c = cache->ContactPoint(p).contact;
            if (!std::isfinite(c.depth))
                Fail("a non-finite depth");
            if (c.depth < 0.0f)
                c.depth = 0.0f;
            if (!ValidateContacts(&c, 1))
                Fail("a stored contact fails validation");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_engine = new CQuorvPhysicsEngine;
    g_ctx = static_cast<CQuorvSimCtx*>(g_engine->CreateSimCtx());
    for (CQuorvRBody*& body : g_bodies)
        body = static_cast<CQuorvRBody*>(g_ctx->CreatePhysObj(PHT_RIGID, 4));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    CQuorvColCache* cache = g_ctx->GetColCache();
    SubdivEntry entries[2] = {};
    for (int i = 0; i < 2; ++i) {
        CQuorvRBody* body = g_bodies[i];
        // Pairing, response, event and sweep bits from the bytes; the body stays enabled and driven.
        const uint32_t bits = uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8 | uint32_t(in.Byte()) << 16 |
                              uint32_t(in.Byte()) << 24;
        g_ctx->SetBodyFlags(body, (bits & 0x0bf0b7f0u) | QBF_ENABLED | QBF_PHYSICS);
        Matrix44 tm;
        tm.SetIdentity();
        if (in.Byte() & 1) {
            for (int k = 0; k < 12; ++k)
                tm.m[k] = in.Float();
        }
        body->SetWorldTM(tm);
        // A tree's entry carries its kinds as the grid gives them, so that pairs without a contact
        // test between their kinds are left unopened here too.
        const int32_t* shape = MakeShape(in, i);
        entries[i] = SubdivEntry{body, shape, {}, {}, 0, 0, 0, ShapeNodeKinds(shape)};
    }
    g_ctx->m_lastStepDt = 1.0f / 60;
    const int order = in.Byte() & 1;
    g_ctx->CollideBodyPair(&entries[order], &entries[1 - order]);
    CheckStoredContacts(cache);
    cache->EndStep();
    for (CQuorvRBody* body : g_bodies)
        cache->ForgetBody(body);
    if (cache->LivePairEntries() != 1 || cache->LivePrimPairs() != 0 || cache->LiveContactPoints() != 0)
        Fail("entries left in the cache");
    if (g_ctx->m_touchedBodies.GetSize() != 0 || g_ctx->m_contactPairs.GetSize() != 0)
        Fail("entries left in the context's lists");
    return 0;
}
