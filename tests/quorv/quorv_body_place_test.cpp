// Placing one body of a scripted model by hand: the body takes the world
// transform and stops; an index without a body is refused.
#include "quorv_pscript_fixture.h"

#include "foundation/math/matrix_utils.h"

namespace {

using namespace quorv_test;

TEST_F(QuorvPScriptTest, ABodyPlacedByHandTakesTheTransformAndAnIndexWithoutABodyIsRefused)
{
    ASSERT_EQ(Read("{ density(1) rbody { name(\"base\") primaddbox(1, 1, 1) }\n"
                   "  rbody { name(\"Barrel\") tm(\"arm\") primaddbox(1, 1, 1) } }"),
              1)
        << TakeLines();
    const int barrel = m_iface->FindBody("barrel");
    ASSERT_EQ(barrel, 1);
    Matrix44 place;
    MatrixFromEuler(place, 0.3f, 1.2f, 0.0f);
    place.SetTranslation(Vec3(4.0f, 5.0f, 6.0f));
    m_iface->GetBody(barrel)->SetMoving();
    EXPECT_TRUE(m_iface->SetBodyWorldTM(barrel, place));
    Matrix44 now;
    ASSERT_EQ(m_iface->GetBodyTM(barrel, &now), 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(now.m[i], place.m[i]) << i;
    EXPECT_FALSE(m_iface->GetBody(barrel)->IsMoving());
    const Vec3 base = m_iface->GetBody(0)->worldTM.GetTranslation();
    EXPECT_FLOAT_EQ(base.x, 0.0f) << "the other body stays";
    EXPECT_FALSE(m_iface->SetBodyWorldTM(2, place));
    EXPECT_FALSE(m_iface->SetBodyWorldTM(-1, place));
}

}  // namespace
