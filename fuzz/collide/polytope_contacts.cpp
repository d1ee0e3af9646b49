// The polytope contact generators, the clipper and the ellipsoid-cylinder contact
// on arbitrary records: counts stay within the room given, depths are never
// negative, and every call ends.
//
// Input: byte 0 chooses the routine, byte 1 the form of the floats (bit 0: raw bit
// patterns, 4 bytes each, NaN and infinities included; else 2 bytes each as a signed
// 16-bit value / 256), byte 2 the room for contacts (0-16) and, for the clipper, the
// two polygon sizes; then the floats of A (16) and of B (16), zeros where the input ends.
#include "collide/poly/face_clip.h"
#include "collide/poly/polytope_contacts.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Fail(const char* what)
{
    fprintf(stderr, "polytope contacts: %s\n", what);
    abort();
}

void CheckContacts(const CollisionContact* contacts, int count, int max)
{
    if (count < 0 || count > max)
        Fail("a count outside the room given");
    for (int i = 0; i < count; ++i)
        if (contacts[i].depth < 0.0f)
            Fail("a negative depth");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int routine = data[0] % 7;
    const bool raw = data[1] & 1;
    const int max = data[2] % 17;
    float floats[32] = {};
    size_t at = 3;
    for (float& f : floats) {
        uint8_t bytes[4] = {};
        for (size_t i = 0; i < (raw ? 4u : 2u); ++i)
            bytes[i] = at < size ? data[at++] : 0;
        f = raw ? std::bit_cast<float>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                       uint32_t(bytes[3]) << 24)
                : float(int16_t(uint16_t(bytes[0] | bytes[1] << 8))) / 256.0f;
    }
    const float* a = floats;
    const float* b = floats + 16;
    CollisionContact contacts[16];
    using t_generator = int (*)(const float*, const float*, CollisionContact*, int);
    const t_generator generators[3] = {ContactsCylinderCylinder, ContactsCylinderObb, ContactsCylinderTriangle};
    if (routine <= 2) {
        CheckContacts(contacts, generators[routine](a, b, contacts, max), max);
    } else if (routine <= 4) {  // box-box, box-triangle
        ShapeParams params_a, params_b;
        ConvexPolytope pa, pb;
        pa.params = &params_a;
        pb.params = &params_b;
        Matrix44 xa, xb;
        ObbToPolytope(a, pa, xa);
        const Vec3 v0(b[0], b[1], b[2]), v1(b[3], b[4], b[5]), v2(b[6], b[7], b[8]);
        if (routine == 3) {
            ObbToPolytope(b, pb, xb);
            CheckContacts(contacts, ContactsPolytopePolytope(pa, xa, pb, xb, contacts, max), max);
        } else {
            CheckContacts(contacts, ContactsPolytopeVsTriangle(pa, xa, v0, v1, v2, contacts, max), max);
        }
    } else if (routine == 5) {
        Vec3 position, normal;
        float depth = 0.0f;
        const int answer = EllipsoidCylinderContact(a, b, position, normal, depth);
        if (answer != 0 && answer != 1)
            Fail("the ellipsoid-cylinder contact answered neither 1 nor 0");
    } else {  // the clipper on raw polygons: q from a (up to 16 points), p from b (up to 5)
        const int nq = 2 + data[2] % 7, np = 2 + (data[2] >> 4) % 4;
        float q[16];
        for (int i = 0; i < 2 * nq; ++i)
            q[i] = a[i];
        ClipRing::t_node pool[35];
        float r[3 * kMaxClipPoints];
        const int c = FaceClip(q, nq, b, np, pool, 35, r);
        if (c < 0 || c > kMaxClipPoints)
            Fail("a clipped count out of range");
        t_facePlace place;
        CheckContacts(contacts, EmitFaceContacts(r, c, contacts, max, place, Vec3(0, 0, 1), 1.0f), max);
    }
    return 0;
}
