// Placement of scene objects: a fresh object, world boxes of rotated local
// boxes (and of bounds already in world space), the box stamp, unchanged and
// locked transforms, the oriented box, and mapping into the subdivision.
#include "scene_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>

namespace scene_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// A placed object with a local box of its own; GetLocalBounds reports a change once after Resize.
class CBoxObject : public CSceneObject {
public:
    using CSceneObject::CSceneObject;
    // The return value says whether the bounds changed since the last ask, and asking resets it.
    // The first caller after Resize therefore takes the report, and a later one gets 0.
    int GetLocalBounds(Vec3* min, Vec3* max) override
    {
        *min = m_min;
        *max = m_max;
        const int changed = m_changed;
        m_changed = 0;
        return changed;
    }
    void Resize(const Vec3& min, const Vec3& max)
    {
        m_min = min;
        m_max = max;
        m_changed = 1;
    }
    // Each axis has a different range, so a swapped axis or a lost sign shows in the results.
    Vec3 m_min{-1.0f, 0.0f, 0.0f}, m_max{2.0f, 1.0f, 3.0f};
    int m_changed = 0;
};

// A quarter turn about z (x goes to y), then the translation.
Matrix44 QuarterTurn(const Vec3& translation)
{
    Matrix44 m;
    m.SetIdentity();
    m.m[0] = 0.0f, m.m[1] = -1.0f, m.m[4] = 1.0f, m.m[5] = 0.0f;
    m.SetTranslation(translation);
    return m;
}

std::string BoxText(const Vec3& min, const Vec3& max)
{
    char text[160];
    std::snprintf(text, sizeof(text), "%g %g %g .. %g %g %g", double(min.x), double(min.y), double(min.z),
                  double(max.x), double(max.y), double(max.z));
    return text;
}

std::string CurrentBox(CSceneObject* object)
{
    Vec3 min, max;
    object->GetCurrentBox(&min, &max);
    return BoxText(min, max);
}

TEST_F(SceneObjectTest, AFreshObjectIsEmptyAndUnplaced)
{
    // Created without the fixture's Make, so the object has no name and the test deletes it
    // itself.
    CHelperObject* object = NewSceneObject<CHelperObject>(m_scene.get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(RowText(object->GetLocalTM(), 0), "1 0 0 0");
    EXPECT_EQ(RowText(object->GetWorldTM(), 2), "0 0 1 0");
    const Vec3* min = nullptr;
    const Vec3* max = nullptr;
    // Without this flag the call below would compute a box and overwrite the initial one.
    object->SetRtFlags(object->GetRtFlags() | SO_WORLD_BOX_VALID);  // the cache as construction left it
    object->GetCurrentBoxPtr(&min, &max);
    // min lies above max, so the first point or box merged in would replace both.
    EXPECT_EQ(BoxText(*min, *max), "1e+09 1e+09 1e+09 .. -1e+09 -1e+09 -1e+09") << "empty until first computed";
    EXPECT_EQ(object->GetId(), 0xFFFFFFFFu);
    EXPECT_EQ(object->GetName(), nullptr);
    EXPECT_EQ(object->GetLayer(), m_scene->GetDefaultLayer());
    EXPECT_EQ(object->GetTransformStamp(), 1);
    EXPECT_EQ(object->GetBoxStamp(), 0);
    delete object;
}

TEST_F(SceneObjectTest, TheWorldBoxOfARotatedLocalBox)
{
    auto* object = Make<CBoxObject>("box");
    object->SetLocalTM(QuarterTurn(Vec3(10.0f, 0.0f, 0.0f)), 1);
    // The turn maps x to 10 - y and y to x. The local y range 0..1 becomes x 9..10, the local x
    // range -1..2 becomes y, and z stays 0..3.
    EXPECT_EQ(CurrentBox(object), "9 -1 0 .. 10 2 3");
    Matrix44 turned = QuarterTurn(Vec3(0.0f, 0.0f, 0.0f));
    // An eighth of a turn: x becomes 0.7071 * (x - y) and y becomes 0.7071 * (x + y).
    turned.m[0] = turned.m[5] = 0.70710678f, turned.m[1] = -0.70710678f, turned.m[4] = 0.70710678f;
    object->SetLocalTM(turned, 1);
    Vec3 min, max;
    object->GetCurrentBox(&min, &max);
    // The smallest x takes x = -1 and y = 1, giving 0.7071 * -2 = -1.4142. The largest takes x = 2
    // and y = 0, giving 1.4142.
    EXPECT_NEAR(min.x, -0.70710678f - 0.70710678f, 1e-6f) << "per axis the smaller products of min and max";
    EXPECT_NEAR(max.x, 1.41421356f, 1e-6f);
    EXPECT_NEAR(min.y, -0.70710678f, 1e-6f);
    EXPECT_NEAR(max.y, 2.12132034f, 1e-6f);

    ObbRecord obb;
    object->SetLocalTM(QuarterTurn(Vec3(10.0f, 0.0f, 0.0f)), 1);
    object->GetWorldOBB(&obb);
    Matrix44 rows;
    // Copied into a matrix only so that RowText can print the record row by row.
    std::copy(obb.m, obb.m + 16, rows.m);
    // The local centre is (0.5, 0.5, 1.5), so the world centre x is 10 - 0.5 = 9.5 and its y is
    // 0.5.
    EXPECT_EQ(RowText(rows, 0), "0 1 0 9.5") << "axis 0 in world space, centre x";
    EXPECT_EQ(RowText(rows, 1), "-1 0 0 0.5");
    EXPECT_EQ(RowText(rows, 3), "1.5 0.5 1.5 0") << "half extents";
}

TEST_F(SceneObjectTest, BoundsInWorldAreCopiedAndTheStampRisesOnlyOnAReportedChange)
{
    auto* object = Make<CBoxObject>("box");
    object->SetLocalTM(QuarterTurn(Vec3(10.0f, 0.0f, 0.0f)), 1);
    // With this flag the object's bounds count as world coordinates already, so the quarter turn
    // and the move by 10 must not show in the box.
    object->SetRtFlags(object->GetRtFlags() | SO_BOUNDS_IN_WORLD);
    EXPECT_EQ(CurrentBox(object), "-1 0 0 .. 2 1 3") << "copied, not transformed";
    object->SetRtFlags(object->GetRtFlags() & ~uint32_t(SO_BOUNDS_IN_WORLD));

    const Vec3* min = nullptr;
    const Vec3* max = nullptr;
    int32_t stamp = -1;
    object->GetCurrentBoxPtr(&min, &max, &stamp);
    EXPECT_EQ(stamp, 0);
    // The return value tells whether the box was computed anew; the stamp counts changes of the
    // bounds themselves.
    EXPECT_EQ(object->GetCurrentBoxPtr(&min, &max, &stamp), 0) << "cached";
    object->SetLocalTM(QuarterTurn(Vec3(20.0f, 0.0f, 0.0f)), 1);
    EXPECT_EQ(object->GetCurrentBoxPtr(&min, &max, &stamp), 1) << "recomputed after a move";
    EXPECT_EQ(stamp, 0) << "a move is no change of the bounds";
    object->Resize(Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 1.0f, 1.0f));
    // Nothing moved since the last ask, so the change GetLocalBounds reports must be enough to
    // recompute a cached box.
    EXPECT_EQ(object->GetCurrentBoxPtr(&min, &max, &stamp), 1);
    EXPECT_EQ(stamp, 1);
    // x is 20 - y, so the unit box covers x 19..20.
    EXPECT_EQ(BoxText(*min, *max), "19 0 0 .. 20 1 1");
}

TEST_F(SceneObjectTest, AnUnchangedTransformChangesNothingAndALockedOneStays)
{
    auto* object = Make<CBoxObject>("box");
    object->EstablishSceneLinks();
    // Drops the entry of the mapping, so only updates are listed below.
    Journal().clear();
    const Matrix44 moved = QuarterTurn(Vec3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(object->SetLocalTransformUpdateLinks(moved, 1), 1);
    const int32_t stamp = object->GetTransformStamp();
    Matrix44 same = moved;
    same.m[15] = 7.0f;  // row 3 is not compared
    EXPECT_EQ(object->SetLocalTransformUpdateLinks(same, 1), 1);
    EXPECT_EQ(object->GetTransformStamp(), stamp);
    // Two calls but one entry: the second transform equals the first in rows 0 to 2, so neither
    // the stamp nor the subdivision is touched. The numbers are the x range of the box before and
    // after.
    EXPECT_THAT(Journal(), ElementsAre("update box -1..2 -> 9..10"));

    Journal().clear();
    object->SetSysFlags(SCENE_OBJECT_LOCK_TRANSFORM);
    object->SetLocalTM(QuarterTurn(Vec3(30.0f, 0.0f, 0.0f)), 1);
    EXPECT_EQ(RowText(object->GetLocalTM(), 0), RowText(moved, 0));
    EXPECT_EQ(object->GetTransformStamp(), stamp);
    // On a locked object this call still returns 1 and still updates the subdivision, only with
    // the same box on both sides.
    EXPECT_EQ(object->SetLocalTransformUpdateLinksDontSyncProxies(QuarterTurn(Vec3(40.0f, 0.0f, 0.0f))), 1);
    EXPECT_EQ(RowText(object->GetLocalTM(), 0), RowText(moved, 0));
    EXPECT_THAT(Journal(), ElementsAre("update box 9..10 -> 9..10")) << "still bracketed and told";
}

TEST_F(SceneObjectTest, ObjectsMapThemselvesIntoTheSubdivision)
{
    auto* object = Make<CBoxObject>("box");
    // An object that was made but not linked yet is in no subdivision, and validation reports
    // that.
    EXPECT_EQ(object->ValidateSubdivMapping(0), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("Object \"box\" not mapped to spatial subdivision"));
    object->EstablishSceneLinks();
    object->EstablishSceneLinks();
    object->LinkToSubdivisionRoot();
    EXPECT_EQ(object->ValidateSubdivMapping(0), 1);
    object->UnmapFromSubdivision(object);
    object->UnmapFromSubdivision(object);
    // Mapping an object that is already mapped removes it first, which gives the two "remove box"
    // entries between the additions. The last one comes from the first unmapping; the second finds
    // nothing to do.
    EXPECT_THAT(Journal(), ElementsAre("add box", "remove box", "add box", "remove box", "add to root box", "remove box"));
    EXPECT_EQ(object->GetRtFlags() & SO_MAPPED, 0u);
}

}  // namespace
}  // namespace scene_test
