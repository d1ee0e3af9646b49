// Transforms of the Direct3D device: the perspective builder, the world
// stack, the cached products, projection and picking, material, lights and
// clip planes, read back through the Direct3D layer.
#include "render_fixture.h"

#include <cmath>

namespace render_test {
namespace {

// The matrix is three rows of four, with the translation in the last column, at 3, 7 and 11.
t_matrix34 Translation(float x, float y, float z)
{
    t_matrix34 m;
    m.m[0] = m.m[5] = m.m[10] = 1.0f;
    m.m[3] = x;
    m.m[7] = y;
    m.m[11] = z;
    return m;
}

Matrix44 Identity()
{
    Matrix44 m;
    m.SetIdentity();
    return m;
}

class TransformsTest : public RenderDeviceTest {
protected:
    // Returns the layer's own layout, where vectors are rows and the translation stands in m[3][0]
    // to m[3][2]. The engine's matrices are the transpose of it.
    D3DMATRIX D3DTransform(D3DTRANSFORMSTATETYPE state)
    {
        D3DMATRIX m = {};
        EXPECT_EQ(D3D()->GetTransform(state, &m), D3D_OK);
        return m;
    }
};

TEST_P(TransformsTest, PerspectiveOfNinetyDegreesAndTheCountedSet)
{
    const int before = (*m_device->GetStats())[STAT_TRANSFORM_SETS];
    ASSERT_EQ(m_device->SetPerspective(90.0f, 90.0f, 1.0f, 101.0f), 1);
    const D3DMATRIX p = D3DTransform(D3DTS_PROJECTION);
    // The scale is the cotangent of half the angle, and cot 45 degrees is 1.
    EXPECT_NEAR(p.m[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(p.m[1][1], 1.0f, 1e-6f);
    // Far / (far - near) = 101 / 100 = 1.01, and the element at [3][2] is minus near times that.
    // Depth 1 therefore maps to 0 and depth 101 to 1.
    EXPECT_FLOAT_EQ(p.m[2][2], 1.01f);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -1.01f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    EXPECT_EQ((*m_device->GetStats())[STAT_TRANSFORM_SETS], before + 1);
    // The engine layout is the transpose.
    Matrix44 engine;
    ASSERT_EQ(m_device->GetTransform(TRANSFORM_PROJECTION, &engine), 1);
    // Row 2, column 3 of the engine's matrix is m[11], the transposed place of [3][2].
    EXPECT_FLOAT_EQ(engine.m[11], -1.01f);
    // Code 3 names no transform and must be refused.
    EXPECT_EQ(m_device->SetTransform(3, Identity()), 0);
}

TEST_P(TransformsTest, TheWorldStackMultipliesAndHoldsSixtyThreePushes)
{
    ASSERT_EQ(m_device->PushWorldMatrix(Translation(1, 0, 0), 0), 1);
    t_matrix34 turn = Translation(0, 1, 0);  // 90 degrees about z
    turn.m[0] = 0.0f;
    turn.m[1] = -1.0f;
    turn.m[4] = 1.0f;
    turn.m[5] = 0.0f;
    // The 1 asks for a product with the current matrix, and the order shows in the result. Turning
    // first and then moving by the outer matrix takes the origin to (0, 1, 0) and then to (1, 1,
    // 0). The other order would give (0, 2, 0), and replacing the matrix (0, 1, 0).
    ASSERT_EQ(m_device->PushWorldMatrix(turn, 1), 1);
    const D3DMATRIX world = D3DTransform(D3DTS_WORLD);
    EXPECT_FLOAT_EQ(world.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(world.m[3][1], 1.0f);
    EXPECT_FLOAT_EQ(world.m[3][2], 0.0f);
    ASSERT_EQ(m_device->PopWorldMatrix(), 1);
    EXPECT_FLOAT_EQ(D3DTransform(D3DTS_WORLD).m[3][1], 0.0f);
    // Starts at 1 because the first push is still on the stack, so 62 more make the 63 it holds.
    // The next one stops the program.
    for (int i = 1; i < 63; ++i)
        ASSERT_EQ(m_device->PushWorldMatrix(Translation(float(i), 0, 0), 0), 1) << i;
    // The stop: the forked child may die of the GL driver on its way out, after the message.
    EXPECT_DEATH(m_device->PushWorldMatrix(Translation(0, 0, 0), 0), "ASSERTION failed");
}

TEST_P(TransformsTest, WorldViewProjectionIsComputedOnceUntilWorldViewOrProjectionChange)
{
    ASSERT_EQ(m_device->SetTransform(TRANSFORM_WORLD, Identity()), 1);
    ASSERT_EQ(m_device->SetTransform(TRANSFORM_VIEW, Identity()), 1);
    ASSERT_EQ(m_device->SetPerspective(90.0f, 90.0f, 1.0f, 101.0f), 1);
    Matrix44 first, second;
    ASSERT_EQ(m_device->GetWorldViewProjection(&first), 1);
    EXPECT_FLOAT_EQ(first.m[0], 1.0f);
    // Behind the device's back the layer's world changes: the cache still answers.
    D3DMATRIX scaled = {};
    scaled.m[0][0] = 2.0f;
    scaled.m[1][1] = scaled.m[2][2] = scaled.m[3][3] = 1.0f;
    // Set straight on the layer, so the device gets no sign that its cached product is out of
    // date.
    ASSERT_EQ(D3D()->SetTransform(D3DTS_WORLD, &scaled), D3D_OK);
    ASSERT_EQ(m_device->SetTransform(TRANSFORM_TEXTURE0, Identity()), 1);  // a texture transform keeps it
    ASSERT_EQ(m_device->GetWorldViewProjection(&second), 1);
    EXPECT_FLOAT_EQ(second.m[0], 1.0f);
    // The view is set to the value it already has, yet that is enough to drop the cached product.
    // The next request takes the layer's scaled world into account, and m[0] becomes 2 * 1 * 1.
    ASSERT_EQ(m_device->SetTransform(TRANSFORM_VIEW, Identity()), 1);
    ASSERT_EQ(m_device->GetWorldViewProjection(&second), 1);
    EXPECT_FLOAT_EQ(second.m[0], 2.0f);

    Matrix44 view = Identity(), inverse;
    view.SetTranslation(Vec3(0, 0, 5));
    ASSERT_EQ(m_device->SetTransform(TRANSFORM_VIEW, view), 1);
    ASSERT_EQ(m_device->GetInverseView(&inverse), 1);
    // The inverse of a pure translation is its negative, so 5 comes back as -5.
    EXPECT_FLOAT_EQ(inverse.m[11], -5.0f);
}

TEST_P(TransformsTest, PointsProjectOntoTheViewportAndRaysLeaveTheCamera)
{
    ASSERT_EQ(m_device->SetTransform(TRANSFORM_WORLD, Identity()), 1);
    ASSERT_EQ(m_device->SetTransform(TRANSFORM_VIEW, Identity()), 1);
    ASSERT_EQ(m_device->SetPerspective(90.0f, 90.0f, 1.0f, 101.0f), 1);
    // With 90 degrees each way, the edges of the view lie where x or y equals z. The first point
    // falls in the centre, the second in a corner.
    const Vec3 points[2] = {Vec3(0, 0, 2), Vec3(2, 2, 2)};
    Vec3 screen[2];
    // Starts at a value other than 0, so the check proves that the call wrote it.
    int flag = 7;
    ASSERT_EQ(m_device->ProjectPoints(points, sizeof(Vec3), screen, sizeof(Vec3), 2, &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_NEAR(screen[0].x, kSize / 2, 1e-4);
    EXPECT_NEAR(screen[0].y, kSize / 2, 1e-4);
    EXPECT_NEAR(screen[1].x, kSize, 1e-4);  // the top right corner: screen y runs down
    EXPECT_NEAR(screen[1].y, 0.0f, 1e-4);

    Matrix44 camera = Identity();
    camera.SetTranslation(Vec3(0, 0, -3));  // the view of a camera at z = 3
    Vec3 origin, direction;
    // Screen (0, 0) is the top left corner, where the ray runs along (-1, 1, 1); normalised, each
    // component has the size 1 / sqrt(3).
    m_device->ScreenToRay(0.0f, 0.0f, camera, &origin, &direction);
    EXPECT_NEAR(origin.z, 3.0f, 1e-5);
    const float third = 1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(direction.x, -third, 1e-5);
    EXPECT_NEAR(direction.y, third, 1e-5);
    EXPECT_NEAR(direction.z, third, 1e-5);
}

TEST_P(TransformsTest, MaterialLightsAndClipPlanesReadBack)
{
    const float white[4] = {1, 1, 1, 1}, grey[4] = {0.5f, 0.5f, 0.5f, 1}, black[4] = {};
    ASSERT_EQ(m_device->SetMaterial(white, grey, white, black, 12.5f), 1);
    float d[4], a[4], s[4], e[4], power = 0;
    ASSERT_EQ(m_device->GetMaterial(d, a, s, e, &power), 1);
    EXPECT_EQ(power, 12.5f);
    EXPECT_EQ(a[0], 0.5f);

    t_light light;
    light.type = LIGHT_SPOT;
    light.range = 40.0f;
    light.phi = 0.75f;
    // A copy, not the pointer, because the device goes on counting in the record that GetStats
    // points to.
    const t_render_stats before = *m_device->GetStats();
    ASSERT_EQ(m_device->SetLight(2, light), 1);
    ASSERT_EQ(m_device->EnableLight(2, 1), 1);
    t_light back;
    ASSERT_EQ(m_device->GetLight(2, &back), 1);
    EXPECT_EQ(back.type, LIGHT_SPOT);
    EXPECT_EQ(back.phi, 0.75f);
    EXPECT_EQ(m_device->IsLightEnabled(2), 1);
    EXPECT_EQ((*m_device->GetStats())[STAT_LIGHTS_SET], before[STAT_LIGHTS_SET] + 1);
    EXPECT_EQ((*m_device->GetStats())[STAT_LIGHT_ENABLES], before[STAT_LIGHT_ENABLES] + 1);

    // 0xB sets bits 0, 1 and 3. The expected count of 2 covers the planes up to the gap at bit 2,
    // not the number of set bits.
    ASSERT_EQ(m_device->SetClipPlaneMask(0xB), 1);
    EXPECT_EQ(m_device->GetClipPlaneCount(), 2);
    const float plane[4] = {0, 1, 0, -2};
    float plane_back[4] = {};
    ASSERT_EQ(m_device->SetClipPlane(1, plane), 1);
    ASSERT_EQ(m_device->GetClipPlane(1, plane_back), 1);
    EXPECT_EQ(plane_back[3], -2.0f);
    // Position and size are cut to whole pixels, each on its own: 2.7 becomes 2 and 30.9 becomes
    // 30, where rounding would give 3 and 31. The depth range keeps its fractions.
    t_viewport viewport = {2.7f, 3.2f, 30.9f, 20.1f, 0.25f, 0.75f}, viewport_back;
    ASSERT_EQ(m_device->SetViewport(viewport), 1);
    ASSERT_EQ(m_device->GetViewport(&viewport_back), 1);
    EXPECT_EQ(viewport_back.x, 2.0f);
    EXPECT_EQ(viewport_back.width, 30.0f);
    EXPECT_EQ(viewport_back.max_z, 0.75f);
}

RENDER_BACKENDS(TransformsTest);

} // namespace
} // namespace render_test
