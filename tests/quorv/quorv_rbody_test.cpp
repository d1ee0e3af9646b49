// The rigid body: its defaults, mass, category and group bits, collision masks, transform,
// private primitives (records, bounds, the mended codes 2 and 3), world box, shared shapes, copies
// and the physics core body's accumulators.
#include "quorv_sim_fixture.h"

#include "support/physics/fake_sim_ctx.h"

#include <cstring>

namespace quorv_test {
namespace {

// The private record's words (from its code word) of a body.
const int32_t* PrivateRecord(const CQuorvRBody& body)
{
    // The pointer leads into the body's own block, so the body must have primitives, and the
    // pointer must not be used after that block is gone.
    return body.primitives->Words() + CQuorvRBody::kPrivateRecordWord;
}

TEST_F(QuorvSimTest, ABodyStartsWithItsDefaultsAndTheContextSetsItsCategory)
{
    // Built directly and not through the context, this body still shows the constructor's category
    // of 0x600. The one made by Body(1) below has had it replaced by 1.
    CQuorvRBody plain(&Ctx(), 0);
    EXPECT_EQ(plain.GetCategoryMask(), 0x600u);
    EXPECT_EQ(plain.GetMass(), 0.0f);
    EXPECT_EQ(plain.prevTime, -1e9f);
    EXPECT_EQ(plain.keyFramerLink, -1);
    EXPECT_EQ(plain.gridLink, -1);
    EXPECT_EQ(plain.elasticity, 0.1f);
    EXPECT_EQ(plain.friction, 0.01f);
    EXPECT_EQ(plain.GetShape(), nullptr);
    EXPECT_EQ(plain.GetPrimitiveRoot(), nullptr);
    EXPECT_EQ(plain.GetStateSize(), 136);
    EXPECT_EQ(plain.GetPhysType(), PHT_RIGID);
    Matrix44 identity;
    identity.SetIdentity();
    EXPECT_EQ(std::memcmp(plain.GetWorldTM().m, identity.m, sizeof(identity.m)), 0);

    CQuorvRBody* body = Body(1);
    EXPECT_EQ(body->GetCategoryMask(), 1u);
    body->SetMass(5.0f);
    EXPECT_FLOAT_EQ(body->GetMass(), 5.0f);
    // The field holds the physics core's unit and the accessors hold game units: 5 is stored as
    // 0.00005 and scaled back on reading.
    EXPECT_FLOAT_EQ(body->mass, 5.0f * 0.00001f);
    float density = -1.0f, friction = -1.0f, elasticity = -1.0f;
    // The setter takes friction first and elasticity second, and the two values differ so that a
    // swap would be caught.
    body->SetFrictionElasticity(0.3f, 0.7f);
    body->SetDensity(2.0f);
    body->GetMaterial(&density, &friction, &elasticity);
    EXPECT_EQ(density, 2.0f);
    EXPECT_EQ(friction, 0.3f);
    EXPECT_EQ(elasticity, 0.7f);
}

TEST_F(QuorvSimTest, CategoryFlagsAreAddressedByTypeTheSecondInverted)
{
    // The types are not shifted into place but looked up: 1 gives 0x100 while 4 gives 0x200, and 2
    // goes far up to 0x10000.
    const struct {
        int type;
        uint32_t bit;
    } types[] = {{1, 0x100}, {2, 0x10000}, {4, 0x200}, {8, 0x400}, {16, 0x800}, {32, 0x1000}};
    CQuorvRBody* body = Body(3);
    for (const auto& t : types) {
        body->SetCategoryMask(0);
        EXPECT_EQ(body->SetBodyFlag(t.type, 1), 1) << t.type;
        // Type 2 is stored as its opposite. Switching it on clears 0x10000, so the mask stays 0,
        // and switching it off sets the bit. The getter undoes this, so callers see 1 for on with
        // every type in the table.
        EXPECT_EQ(body->GetCategoryMask(), t.type == 2 ? 0u : t.bit) << t.type;
        EXPECT_EQ(body->GetBodyFlag(t.type), 1) << t.type;
        EXPECT_EQ(body->SetBodyFlag(t.type, 0), 1);
        EXPECT_EQ(body->GetCategoryMask(), t.type == 2 ? t.bit : 0u) << t.type;
        EXPECT_EQ(body->GetBodyFlag(t.type), 0) << t.type;
    }
    body->SetCategoryMask(0x10000);
    EXPECT_EQ(body->SetCategoryFlag(2, 1), 1);
    EXPECT_EQ(body->GetCategoryMask(), 0u) << "type 2 on clears 0x10000";
    // Only one type can be named at a time: 3 would be types 1 and 2 together, and it is refused
    // like 0, 64 and -1, with the mask left alone.
    for (int other : {0, 3, 64, -1}) {
        EXPECT_EQ(body->SetCategoryFlag(other, 1), 0) << other;
        EXPECT_EQ(body->GetCategoryFlag(other), 0) << other;
    }
    EXPECT_EQ(body->GetCategoryMask(), 0u);
}

TEST_F(QuorvSimTest, CollisionMasksAndGroupsChangeThroughTheContext)
{
    CQuorvRBody* driven = Body(4);  // 0x18321
    // The first argument governs 0x200 and the second 0x100, so from 0x18321 the bit 0x100 goes,
    // 0x200 stays and 0x300000 is added, which makes 0x318221.
    EXPECT_EQ(driven->SetCollidesWith(1, 0), 1);
    EXPECT_EQ(Ctx().GetBodyFlags(driven), 0x318221u) << "masks cleared, 0x300000 and 0x200, no 0x2000 beside 0x8000";
    // Switching both contacts off takes away 0x300000 and 0x200 again, and the rest of the word is
    // left as it was.
    driven->SetContactSwitches(0, 0);
    EXPECT_EQ(Ctx().GetBodyFlags(driven), 0x18021u);

    CQuorvRBody* fixed = Body(2);  // 0x11
    // Here 0x8000 is not set, so 0x2000 is added as well: 0x11 + 0x100 + 0x2000 + 0x300000 =
    // 0x302111.
    fixed->SetCollidesWith(0, 1);
    EXPECT_EQ(Ctx().GetBodyFlags(fixed), 0x302111u);
    int group2 = -1, group1 = -1;
    EXPECT_EQ(fixed->GetGroupBits(&group2, &group1), 0x10);
    EXPECT_EQ(group2, 0);
    EXPECT_EQ(fixed->IsFixed(), 0x10);
    // The motion group is one bit within 0xf0, so the new 0x40 has to replace the fixed body's
    // 0x10 and not join it.
    fixed->SetDynamic(1);
    EXPECT_EQ(Ctx().GetBodyFlags(fixed) & 0xf0u, 0x40u);
    EXPECT_EQ(fixed->IsDynamic(), 0x40);
    EXPECT_EQ(fixed->IsFixed(), 0);
    // Switching dynamic off does not bring back the fixed group: the body ends in 0x20 and not in
    // the 0x10 it began with.
    fixed->SetDynamic(0);
    fixed->GetMotionState(&group2, &group1);
    EXPECT_EQ(group2, 0x20);
    EXPECT_EQ(group1, 0);
    fixed->SetNoContacts();
    EXPECT_EQ(Ctx().GetBodyFlags(fixed) & QBF_NO_CONTACTS, uint32_t(QBF_NO_CONTACTS));
    EXPECT_EQ(Ctx().GetActiveBodyCount(), 2) << "the flag changes keep the active list";
}

TEST_F(QuorvSimTest, APlacementDuringAWriteBackIsIgnored)
{
    CQuorvRBody* body = Body(1);
    const Matrix44 moved = Placement(1, 1, Vec3(1.0f, 2.0f, 3.0f));
    // The bit is set by hand, so that finding it clear after SetTM proves that a placement drops
    // the cached inverse.
    body->localFlags |= QBL_INVERSE_VALID;
    EXPECT_EQ(body->SetTM(&moved), 1);
    EXPECT_EQ(body->IsMoving(), 1);
    EXPECT_EQ(body->localFlags & QBL_INVERSE_VALID, 0u);
    Matrix44 out;
    body->GetTM(&out);
    EXPECT_EQ(std::memcmp(out.m, moved.m, sizeof(out.m)), 0);

    body->ClearMoving();
    // This stands for a placement that comes back to the body while its own write-back is under
    // way. It must not take effect, or the write-back would mark the body as moving and discard
    // its inverse.
    body->localFlags |= QBL_WRITING_BACK | QBL_INVERSE_VALID;
    const Matrix44 echo = Placement(2, 1);
    // The ignored call still answers 1, so a caller cannot tell from the result that nothing
    // moved.
    EXPECT_EQ(body->SetWorldTM(echo), 1);
    EXPECT_EQ(std::memcmp(body->worldTM.m, moved.m, sizeof(moved.m)), 0);
    EXPECT_EQ(body->IsResting(), 1);
    EXPECT_NE(body->localFlags & QBL_INVERSE_VALID, 0u);

    // The getter and the setter of this switch count in opposite senses: GetSwitch47 gives 1 when
    // the response is off, while SetSwitch47(1) turns the response on.
    body->SetContactResponse(0);
    EXPECT_EQ(body->GetSwitch47(), 1);
    body->SetSwitch47(1);
    EXPECT_EQ(body->IsContactResponseOff(), 0);
}

// One private-primitive setter: its code, the floats it stores and its bound.
struct t_setter_case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    int (*set)(CQuorvRBody& body);
    int32_t code;
    // A record may hold more floats than are listed here, and the ones beyond the list are
    // expected to be 0.
    std::vector<float> params;
    Vec3 lo, hi;
};

TEST_F(QuorvSimTest, PrivatePrimitivesStoreTheirRecordBoundAndTagInOneReusedBlock)
{
    // Several arguments do not reach the record: the third of the code 3 and code 2 setters, here
    // 9, and the 7 and 8 given to the cones. The cylinders and cones stand on the origin and reach
    // up to z = 4, while the capsules add their radius of 1 at both ends and so span -1 to 5.
    const t_setter_case cases[] = {
        {"box", [](CQuorvRBody& b) { return b.SetPrimitiveBox(Vec3(1, 2, 3)); }, 34, {1, 2, 3}, Vec3(-1, -2, -3),
         Vec3(1, 2, 3)},
        {"aabb", [](CQuorvRBody& b) { return b.SetPrimitiveAABB(Vec3(1, 2, 3)); }, 35, {1, 2, 3}, Vec3(-1, -2, -3),
         Vec3(1, 2, 3)},
        {"sphere", [](CQuorvRBody& b) { return b.SetShapeSphere(2.0f); }, 37, {2}, Vec3(-2, -2, -2), Vec3(2, 2, 2)},
        {"sphere at",
         [](CQuorvRBody& b) {
             // The rotation is there to be ignored: a sphere keeps only the translation, followed
             // by its radius.
             const Matrix44 at = Placement(0, 1, Vec3(1, 2, 3));
             return b.SetShapeSphereAt(0.5f, &at);
         },
         4, {1, 2, 3, 0.5f}, Vec3(0.5f, 1.5f, 2.5f), Vec3(1.5f, 2.5f, 3.5f)},
        {"code 3: a cylinder from the origin up z",
         [](CQuorvRBody& b) { return b.SetShapeCylinder(1.0f, 4.0f, 9.0f); }, 3, {0, 0, 0, 0, 0, 4, 1}, Vec3(-1, -1, 0),
         Vec3(1, 1, 4)},
        {"code 2: a capsule from the origin up z",
         [](CQuorvRBody& b) { return b.SetPrimitiveCode2(1.0f, 4.0f, 9.0f); }, 2, {0, 0, 0, 0, 0, 4, 1},
         Vec3(-1, -1, -1), Vec3(1, 1, 5)},
        {"cylinder", [](CQuorvRBody& b) { return b.SetShapeConvexCylinder(1.0f, 4.0f); }, 32, {4, 1}, Vec3(-1, -1, 0),
         Vec3(1, 1, 4)},
        {"cone, four arguments", [](CQuorvRBody& b) { return b.SetShapeCone4(1.0f, 7.0f, 4.0f, 8.0f); }, 38, {4, 1},
         Vec3(-1, -1, 0), Vec3(1, 1, 4)},
        {"cone, three arguments", [](CQuorvRBody& b) { return b.SetShapeCone(1.0f, 7.0f, 4.0f); }, 38, {4, 1},
         Vec3(-1, -1, 0), Vec3(1, 1, 4)},
        {"capsule", [](CQuorvRBody& b) { return b.SetPrimitiveCapsule(1.0f, 4.0f); }, 33, {4, 1}, Vec3(-1, -1, -1),
         Vec3(1, 1, 5)},
        {"ellipsoid", [](CQuorvRBody& b) { return b.SetPrimitiveEllipsoid(Vec3(1, 2, 3)); }, 46, {1, 2, 3},
         Vec3(-1, -2, -3), Vec3(1, 2, 3)},
        {"oriented box",
         [](CQuorvRBody& b) {
             // The quarter turn about y swaps the extents along x and z. The half size of 3 now
             // lies along x, giving 10 - 3 = 7 to 10 + 3 = 13, and the half size of 1 lies along
             // z.
             const Vec3 half(1, 2, 3);
             const Matrix44 at = Placement(1, 1, Vec3(10, 0, 0));
             return b.SetShapeOrientedBox(&half, &at);
         },
         6, {0, 0, 1, 10, 0, 1, 0, 0, -1, 0, 0, 0, 1, 2, 3, 1}, Vec3(7, -2, -1), Vec3(13, 2, 1)},
        {"oriented ellipsoid",
         [](CQuorvRBody& b) {
             // The first twelve floats are a 3 by 4 transform and the next three the half sizes.
             // The last one, 9, is stored as given and plays no part in the bound, which runs from
             // 1 - 1 = 0 to 1 + 1 = 2 along x.
             const float record[16] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 9};
             return b.SetPrimitiveCode16(record);
         },
         16, {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 9}, Vec3(0, -2, -3), Vec3(2, 2, 3)},
    };
    // One body goes through the whole table, since reuse of the block shows only when a setter
    // finds an earlier primitive in place.
    CQuorvRBody* body = Body(1);
    const int32_t* block = nullptr;
    for (const t_setter_case& c : cases) {
        // A tag other than 0 is set before each setter, so the 0 checked afterwards must have been
        // written by the setter itself.
        body->SetPrimitiveTag(0x55);
        ASSERT_EQ(c.set(*body), 1) << c.name;
        ASSERT_NE(body->primitives, nullptr);
        EXPECT_EQ(body->ownsPrimitive, 1);
        if (!block)
            block = body->primitives->Words();
        EXPECT_EQ(body->primitives->Words(), block) << c.name << ": the first block is reused";
        EXPECT_EQ(block[0], 7);
        EXPECT_EQ(block[7], 0) << "one primitive, no tree";
        const int32_t* record = PrivateRecord(*body);
        EXPECT_EQ(record[0], c.code) << c.name;
        // A record is its code word, then as many floats as the code calls for, then the tag, so
        // the place of the tag depends on the code.
        const int floats = PrimRecordFloatCount(c.code);
        for (int i = 0; i < floats; ++i) {
            const float expected = i < int(c.params.size()) ? c.params[size_t(i)] : 0.0f;
            EXPECT_NEAR(WordFloat(record, 1 + i), expected, 1e-6f) << c.name << " float " << i;
        }
        EXPECT_EQ(record[1 + floats], 0) << c.name << ": the tag";
        EXPECT_EQ(body->GetPrimitiveTag(), 0);
        Vec3 lo, hi;
        body->GetLocalAABB(&lo, &hi);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(Vec3Get(lo, i), Vec3Get(c.lo, i), 1e-6f) << c.name << " axis " << i;
            EXPECT_NEAR(Vec3Get(hi, i), Vec3Get(c.hi, i), 1e-6f) << c.name << " axis " << i;
        }
    }
    body->SetPrimitiveTag(0x1234);
    EXPECT_EQ(body->GetPrimitiveTag(), 0x1234);
}

TEST_F(QuorvSimTest, AnOrientedBoxIsStoredWithOrthonormalAxes)
{
    Matrix44 skewed = Placement(2, 1, Vec3(0, 5, 0));
    // The axes are the columns of the matrix, so m[4 * i] runs down the first axis and m[4 * i +
    // 2] down the third.
    for (int i = 0; i < 3; ++i) {
        skewed.m[4 * i] *= 2.0f;      // a long first axis
        skewed.m[4 * i + 2] *= 3.0f;  // a long third one
    }
    skewed.m[1] += 0.1f;  // a second axis not quite at right angles
    const Vec3 half(1, 1, 1);
    CQuorvRBody* body = Body(1);
    ASSERT_EQ(body->SetShapeOrientedBox(&half, &skewed), 1);
    Matrix44 stored;
    for (int i = 0; i < 16; ++i)
        stored.m[i] = WordFloat(PrivateRecord(*body), 1 + i);
    // Each pair of columns is compared: a dot product of 1 with itself means unit length, and 0
    // with another means a right angle.
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(Vec3Dot(stored.GetColumn(a), stored.GetColumn(b)), a == b ? 1.0f : 0.0f, 1e-5f) << a << b;
    }
    // The third axis came in three times too long, so it has to be scaled back to length 1 without
    // being turned.
    EXPECT_NEAR(Vec3Dot(stored.GetColumn(2), Vec3(0, 0, 1)), 1.0f, 1e-6f) << "the third axis keeps its direction";
    EXPECT_EQ(stored.GetTranslation().y, 5.0f);
}

TEST_F(QuorvSimTest, TheWorldBoxBoundsTheLocalBoundUnderTheTransform)
{
    CQuorvRBody* body = Body(1);
    Vec3 lo, hi;
    // Without geometry the box shrinks to a single point at the translation.
    body->SetWorldTM(Placement(0, 0, Vec3(4, 5, 6)));
    body->GetWorldBounds(&lo, &hi);
    EXPECT_TRUE(lo.x == 4 && lo.y == 5 && lo.z == 6 && hi.x == 4 && hi.y == 5 && hi.z == 6) << "no geometry";

    body->SetPrimitiveBox(Vec3(1, 2, 3));
    // The turn swaps the half extents along x and y, so x spans 5 - 2 = 3 to 5 + 2 = 7 and y spans
    // -1 to 1.
    body->SetWorldTM(Placement(2, 1, Vec3(5, 0, 0)));  // a quarter turn about z
    body->GetWorldAABB(&lo, &hi);
    EXPECT_EQ(lo.x, 3.0f);
    EXPECT_EQ(hi.x, 7.0f);
    EXPECT_EQ(lo.y, -1.0f);
    EXPECT_EQ(hi.y, 1.0f);
    EXPECT_EQ(lo.z, -3.0f);
    EXPECT_EQ(hi.z, 3.0f);

    Matrix44 turned;  // an eighth turn about y
    turned.SetIdentity();
    const float c = 0.70710678f;
    turned.m[0] = c;
    turned.m[2] = c;
    turned.m[8] = -c;
    turned.m[10] = c;
    // At an eighth turn a corner reaches c + c = 1.414 along x and z, so the world box is larger
    // than the body, while y lies on the axis of the turn and keeps its 1.
    body->SetPrimitiveBox(Vec3(1, 1, 1));
    body->SetWorldTM(turned);
    body->GetWorldAABB(&lo, &hi);
    EXPECT_NEAR(hi.x, 2 * c, 1e-6f);
    EXPECT_NEAR(lo.z, -2 * c, 1e-6f);
    EXPECT_EQ(hi.y, 1.0f);
}

TEST_F(QuorvSimTest, AShapeTakesThePlaceOfAPrivatePrimitive)
{
    CQuorvCDShapeRigid shape(m_engine.get());
    const Vec3 size(2, 2, 2);
    shape.AddBox(&size);
    // The box is raised so that its bound is not centred on the origin, and a bound left over from
    // the sphere of radius 1 could not pass for it.
    const Matrix44 raised = Placement(0, 0, Vec3(0, 3, 0));
    shape.SetLastTM(&raised);
    CQuorvRBody* body = Body(2);
    body->SetPrimitiveSphere(1.0f);
    EXPECT_EQ(body->SetCDShape(&shape), 1);
    EXPECT_EQ(body->GetCDShape(), &shape);
    EXPECT_EQ(body->ownsPrimitive, 0);
    // The body points at the shape's own tree and gives up ownership, so the same memory serves
    // every body that uses the shape.
    EXPECT_EQ(body->primitives, shape.GetTree());
    Vec3 lo, hi, tree_lo, tree_hi;
    body->GetLocalAABB(&lo, &hi);
    ASSERT_EQ(shape.GetBounds(&tree_lo, &tree_hi), 1);
    EXPECT_EQ(lo.y, tree_lo.y);
    EXPECT_EQ(hi.y, tree_hi.y);
    // Going back to a private primitive must undo all of this: the shape is let go and the body
    // owns a block again.
    body->SetPrimitiveSphere(1.0f);
    EXPECT_EQ(body->GetShape(), nullptr) << "a private primitive drops the shape";
    EXPECT_EQ(body->ownsPrimitive, 1);
}

TEST_F(QuorvSimTest, AClonesGeometryIsTheSameShapeOrACopyOfThePrivateBlock)
{
    CQuorvCDShapeRigid shape(m_engine.get());
    shape.AddSphere(1.0f);
    CQuorvRBody* shared = Body(4);
    shared->SetShape(&shape);
    // The values from here on differ from the defaults a new body has, so a property that Clone
    // forgot would show up as a mismatch.
    shared->SetWorldTM(Placement(1, 1, Vec3(1, 2, 3)));
    shared->SetMass(3.0f);
    shared->SetDensity(2.0f);
    shared->SetFrictionElasticity(0.4f, 0.6f);
    shared->SetInertiaScale(1.5f);
    shared->SetMaxVelocity(10.0f, 20.0f);
    shared->SetVelocityDamping(0.1f, 0.2f);
    shared->SetShootEfficiency(0.25f);
    shared->SetCollisionMargin(0.05f);
    shared->SetCategoryMask(0x1600);
    shared->SetCollidesWith(1, 1);

    auto* copy = static_cast<CQuorvRBody*>(shared->Clone(&Ctx(), nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shared);
    EXPECT_EQ(copy->GetShape(), &shape);
    EXPECT_EQ(copy->primitives, shared->primitives);
    EXPECT_EQ(std::memcmp(copy->worldTM.m, shared->worldTM.m, sizeof(copy->worldTM.m)), 0);
    EXPECT_EQ(copy->moving, shared->moving);
    EXPECT_EQ(copy->mass, shared->mass);
    EXPECT_EQ(copy->density, 2.0f);
    EXPECT_EQ(copy->friction, 0.4f);
    EXPECT_EQ(copy->elasticity, 0.6f);
    EXPECT_EQ(copy->inertiaScale, 1.5f);
    EXPECT_EQ(copy->GetMaxLinearVelocity(), 10.0f);
    EXPECT_EQ(copy->GetMaxAngularVelocity(), 20.0f);
    EXPECT_EQ(copy->linearDamping, 0.1f);
    EXPECT_EQ(copy->angularDamping, 0.2f);
    EXPECT_EQ(copy->GetShootEfficiency(), 0.25f);
    // The collision margin is the exception: the source has 0.05 and the clone keeps 0, so a
    // caller that needs it must set it again.
    EXPECT_EQ(copy->GetCollisionMargin(), 0.0f) << "the margin stays";
    EXPECT_EQ(copy->GetCategoryMask(), 0x1600u);
    EXPECT_EQ(Ctx().GetBodyFlags(copy), Ctx().GetBodyFlags(shared));
    EXPECT_NE(copy->physBody, nullptr);
    EXPECT_EQ(copy->GetCreateFlags(), 4);

    CQuorvRBody* own = Body(1);
    own->SetPrimitiveCapsule(0.5f, 2.0f);
    own->SetPrimitiveTag(77);
    auto* own_copy = static_cast<CQuorvRBody*>(own->Clone(&Ctx(), nullptr));
    ASSERT_NE(own_copy, nullptr);
    EXPECT_EQ(own_copy->ownsPrimitive, 1);
    // A private block belongs to one body, so the clone must get a block of its own with equal
    // contents, the tag included. Sharing it would let a new primitive on one body alter the
    // other.
    EXPECT_NE(own_copy->primitives, own->primitives);
    EXPECT_EQ(std::memcmp(own_copy->primitives->Words(), own->primitives->Words(), 4 * CQuorvRBody::kPrivateBlockWords), 0);
    EXPECT_EQ(own_copy->GetPrimitiveTag(), 77);

    FakeSimCtx plain_ctx;
    EXPECT_EQ(own->Clone(&plain_ctx, nullptr), nullptr) << "not a plug-in context";
    // The four are the two originals and their two clones, so the refused clone left no body
    // behind in this context.
    EXPECT_EQ(Ctx().GetBodyCount(), 4);
}

TEST_F(QuorvSimTest, ForcesAndVelocitiesGoToThePhysicsCoresBody)
{
    CQuorvRBody* loose = Body(1);
    // The nines tell a result written as zero from one not written at all. GetVelocity writes
    // zeros when there is no physics-core body, while GetMassProperties leaves its output alone.
    Vec3 linear(9, 9, 9), angular(9, 9, 9);
    const Vec3 push(1, 2, 3);
    loose->AddForce(&push);
    loose->SetVelocity(&push, &push);
    loose->GetVelocity(&linear, &angular);
    EXPECT_TRUE(linear.x == 0 && linear.y == 0 && linear.z == 0 && angular.x == 0) << "no physics-core body";
    float mass = -1.0f;
    loose->GetMassProperties(&mass, nullptr);
    EXPECT_EQ(mass, -1.0f) << "nothing written without one";

    CQuorvRBody* driven = Body(4);
    // Forces add up until a step or a prediction uses them, so two pushes of 3 along z make 6, and
    // the torque is kept apart from them.
    driven->AddForce(&push);
    driven->AddForce(&push);
    driven->AddTorque(&push);
    EXPECT_EQ(driven->physBody->m_force.z, 6.0f);
    EXPECT_EQ(driven->physBody->m_torque.y, 2.0f);
    const Vec3 spin(0, 1, 0);
    // A null pointer means that this velocity is to be left as it is, so the second call sets the
    // spin and keeps the linear velocity of the first.
    driven->SetVelocity(&push, nullptr);
    driven->SetVelocity(nullptr, &spin);
    driven->GetVelocity(&linear, &angular);
    EXPECT_EQ(linear.y, 2.0f);
    EXPECT_EQ(angular.y, 1.0f);
    // The mass is planted in the physics-core body and never passed to SetMass, which shows where
    // GetMass reads from once such a body exists: 0.5 / 0.00001 = 50000.
    driven->physBody->m_local.mass = 0.5f;
    driven->physBody->m_local.inertia[4] = 0.25f;
    float inertia[9] = {};
    driven->GetMassInfo(&mass, inertia);
    EXPECT_EQ(mass, 0.5f);
    EXPECT_EQ(inertia[4], 0.25f);
    EXPECT_FLOAT_EQ(driven->GetMass(), 50000.0f) << "the physics-core body's mass in game units";
}

} // namespace
} // namespace quorv_test
