// Every primitive routine on arbitrary records: the closed-form, box and segment
// overlap tests, the distances, the GJK members and the dispatchers. Answers must
// be 1 or 0, region codes in range, and a GJK member writes its witness on every 1
// and nothing on a 0; its loop is capped, so every call ends (libFuzzer reports a
// hang otherwise). Through the dispatchers, any two kinds: PrimContacts never hands
// back a set that ValidateContacts rejects, and no generator writes a record beyond
// its documented count.
//
// Input: byte 0 chooses the routine (the last choice: the dispatchers), byte 1 the
// form of the floats (bit 0: raw bit patterns, 4 bytes each, NaN and infinities
// included; else 2 bytes each as a signed 16-bit value / 256) and which optional
// GJK arguments are passed (bit 1 a start vector, bit 2 a witness, bit 3 a
// simplex); then the floats of A (16), of B (16) and of the start vector (3), then
// the kinds of A and B for the dispatchers (one byte each); zeros where the input ends.
#include "collide/contact/contacts.h"
#include "collide/poly/polytope_contacts.h"
#include "collide/prim/box_overlap.h"
#include "collide/prim/distance.h"
#include "collide/prim/gjk.h"
#include "collide/prim/overlap.h"
#include "collide/prim/prim_read.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

void Fail(const char* what)
{
    fprintf(stderr, "contacts: %s\n", what);
    abort();
}

using t_pair = int (*)(const float* a, const float* b);

int PointTriangle(const float* a, const float* b)
{
    int region = -1;
    Vec3 closest, normal;
    const float dist_sq = PointTriangleDistSq(PrimPoint(a), PrimPoint(b), PrimPoint(b + 3), PrimPoint(b + 6),
                                              int(a[3] > 0.0f), &region, &closest, &normal);
    if (dist_sq == kTriangleRejected ? region != -1 : region < 0 || region > 6)
        Fail("a region code out of range");
    return 1;
}

int Segments(const float* a, const float* b)
{
    float s = -1.0f, t = -1.0f;
    SegmentSegmentDistSq(PrimPoint(a), PrimPoint(a + 3), PrimPoint(b), PrimPoint(b + 3), &s, &t);
    // Parameters stay in [0, 1] unless the input carried a NaN into them.
    if ((s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f) && s == s && t == t)
        Fail("a segment parameter outside [0, 1]");
    LineLineClosest(PrimPoint(a), PrimPoint(a + 3), PrimPoint(b), PrimPoint(b + 3), &s, &t);
    return 1;
}

const t_pair kPairs[] = {
    OverlapPointAabb, OverlapPointSphere, OverlapPointCapsule, OverlapPointObb, OverlapPointCylinder,
    OverlapAabbAabb, OverlapSphereSphere, OverlapSphereCapsule, OverlapSphereTriangle, OverlapSphereAabb,
    OverlapSphereObb, OverlapSphereWall, OverlapCapsuleCapsule, OverlapAabbWall, OverlapObbObb, OverlapBoxes3x4,
    [](const float* a, const float* b) { return OverlapSphereSegment(a, b, b + 3); },
    [](const float* a, const float* b) { return OverlapSphereLine(a, b, b + 3); },
    [](const float* a, const float* b) { return OverlapSphereRay(a, b, b + 3); },
    [](const float* a, const float* b) { return OverlapAabbLine(a, b, b + 3); },
    [](const float* a, const float* b) { return OverlapAabbObb(a, a + 3, b); },
    [](const float* a, const float* b) { return OverlapAabbBox3x4(a, a + 3, b); },
    [](const float* a, const float* b) { return OverlapAabbTriangle(a, b, b + 3, b + 6); },
    [](const float* a, const float* b) { return OverlapObbTriangle(a, b, b + 3, b + 6); },
    [](const float* a, const float* b) { return OverlapAabbSegment(a, b, b + 3); },
    [](const float* a, const float* b) { return OverlapAabbSegmentExpanded(a, b, b + 3, b[6]); },
    [](const float* a, const float* b) { return OverlapObbSegment(a, b, b + 3); },
    [](const float* a, const float* b) { return OverlapObbSegmentExpanded(a, b, b + 3, b[6]); },
    PointTriangle, Segments,
};

using t_member = int (*)(const float*, const float*, const float*, float*, float*);
const t_member kMembers[] = {
    GjkSphereCapsule, GjkSphereCylinder, GjkSphereCone,   GjkSphereEllipsoid,  GjkAabbCylinder,    GjkAabbCapsule,
    GjkAabbCone,      GjkObbCylinder,    GjkObbCapsule,   GjkObbCone,          GjkCylinderCylinder, GjkCylinderCapsule,
    GjkCylinderCone,  GjkCylinderTriangle, GjkCapsuleCone, GjkCapsuleTriangle, GjkConeCone,        GjkConeTriangle,
    GjkEllipsoidAabb, GjkEllipsoidCapsule, GjkEllipsoidCone,
};

constexpr uint32_t kUnset = 0x7fc5a5a5u;  // a NaN payload no finite input produces

constexpr int kRoom = 16;

// The most records the generator of a cell may write, given max.
int DocumentedCount(ContactGenerator g, int max)
{
    if (g == ContactsCylinderCylinder || g == ContactsCylinderObb || g == ContactsCylinderTriangle)
        return max;
    if (g == ContactsObbObb)
        return 8;
    if (g == ContactsObbTriangle || g == ContactsTriangleObb)
        return 7;
    if (g == ContactsCapsuleTriangle || g == ContactsCapsuleObb || g == ContactsObbCapsule)
        return 2;
    return 1;
}

void Dispatch(uint8_t kind_a, uint8_t kind_b, uint8_t high, const float* a, const float* b)
{
    // The high byte shows that only the low 8 bits of a kind count.
    const int32_t wide_a = int32_t(high) << 8 | kind_a;
    // Two kinds call one routine with the same arguments in either order (a pair of equal kinds
    // swaps the records, which a routine need not answer alike on any input).
    const int answer = CollideOverlap(wide_a, a, kind_b, b);
    if (answer != 0 && answer != 1)
        Fail("an overlap answer neither 1 nor 0");
    if (kind_a != kind_b && answer != CollideOverlap(kind_b, b, wide_a, a))
        Fail("an overlap answer that depends on the order");

    const int max = 1 + high % kRoom;
    ContactGenerator g = nullptr;
    if (kind_a < kContactKinds && kind_b < kContactKinds) {
        g = g_contactGenerators[kind_a][kind_b];
        if (!g)
            g = g_contactGenerators[kind_b][kind_a];
    }
    const int allowed = g ? DocumentedCount(g, max) : 0;
    CollisionContact contacts[kRoom];
    for (int pass = 0; pass < 2; ++pass) {
        memset(contacts, 0xa5, sizeof(contacts));
        const int count = pass == 0 ? CollideContacts(kind_a, a, kind_b, b, contacts, max)
                                    : PrimContacts(wide_a, a, kind_b, b, contacts, max);
        if (count < 0 || count > allowed)
            Fail("a contact count beyond the documented one");
        for (int i = allowed; i < kRoom; ++i)
            if (std::bit_cast<uint32_t>(contacts[i].depth) != 0xa5a5a5a5u)
                Fail("a record written beyond the documented count");
        if (pass == 1 && !ValidateContacts(contacts, count))
            Fail("PrimContacts returned a set that ValidateContacts rejects");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t routine = data[0] % (std::size(kPairs) + std::size(kMembers) + 1);
    const uint8_t form = data[1];
    const bool raw = form & 1;
    float floats[35] = {};
    size_t at = 2;
    bool finite = true;
    for (float& f : floats) {
        const size_t width = raw ? 4 : 2;
        uint8_t bytes[4] = {};
        for (size_t i = 0; i < width; ++i)
            bytes[i] = at < size ? data[at++] : 0;
        if (raw) {
            f = std::bit_cast<float>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                     uint32_t(bytes[3]) << 24);
        } else {
            f = float(int16_t(uint16_t(bytes[0] | bytes[1] << 8))) / 256.0f;
        }
        finite = finite && f - f == 0.0f;
    }
    const float* a = floats;
    const float* b = floats + 16;

    if (routine == std::size(kPairs) + std::size(kMembers)) {
        const uint8_t kind_a = at < size ? data[at++] : 0;
        const uint8_t kind_b = at < size ? data[at++] : 0;
        Dispatch(kind_a, kind_b, form, a, b);
        return 0;
    }

    if (routine < std::size(kPairs)) {
        const int answer = kPairs[routine](a, b);
        if (answer != 0 && answer != 1)
            Fail("an overlap test answered neither 1 nor 0");
        return 0;
    }
    float witness[6], simplex[12];
    for (float& f : witness)
        f = std::bit_cast<float>(kUnset);
    for (float& f : simplex)
        f = std::bit_cast<float>(kUnset);
    const t_member member = kMembers[routine - std::size(kPairs)];
    float* witness_out = (form & 4) ? witness : nullptr;
    const int answer = member(a, b, (form & 2) ? floats + 32 : nullptr, witness_out, (form & 8) ? simplex : nullptr);
    if (answer != 0 && answer != 1)
        Fail("a GJK member answered neither 1 nor 0");
    for (int i = 0; i < 6; ++i) {
        const bool unset = std::bit_cast<uint32_t>(witness[i]) == kUnset;
        if (answer == 0 && !unset)
            Fail("a GJK member wrote its witness on an answer 0");
        if (answer == 1 && witness_out && finite && unset)
            Fail("a GJK member answered 1 without writing its witness");
    }
    if (answer == 0 && std::bit_cast<uint32_t>(simplex[0]) != kUnset)
        Fail("a GJK member wrote its simplex on an answer 0");
    return 0;
}
