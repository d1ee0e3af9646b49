// The collision kit: its trees answer exactly as testing every triangle (rays in every mode,
// volumes with and without their caches), its builds refuse what it does not offer and
// survive degenerate and non-finite meshes, and the triangle-box test decides by its axes.
#include "platform/collkit/collkit_colliders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// A mesh view with its arrays.
struct t_kit_mesh {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> triangles;
    CCollKitMesh mesh;

    // The view points into the two vectors, so call this again after anything that may reallocate
    // them. Moving the struct keeps the pointers good, because a moved vector hands over its
    // buffer; a copy would still view the source's arrays.
    void Bind() { mesh.Set(vertices.data(), uint32_t(vertices.size()), triangles.data(), uint32_t(triangles.size() / 3)); }
};

// A rumpled grid of size x size quads (two triangles each) over [0, 10]², heights from the generator,
// with some triangles wound the other way, plus loose triangles scattered above it.
t_kit_mesh RumpledGrid(std::mt19937& random, int size, int loose)
{
    std::uniform_real_distribution<float> height(-0.5f, 0.5f), anywhere(0.0f, 10.0f), small(-0.7f, 0.7f);
    t_kit_mesh m;
    const float step = 10.0f / float(size);
    for (int y = 0; y <= size; ++y) {
        for (int x = 0; x <= size; ++x)
            m.vertices.emplace_back(float(x) * step, float(y) * step, height(random));
    }
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Vertices lie row by row, size + 1 to a row. With size 24, the quad at x = 1, y = 1
            // has a = 26, b = 27, c = 51 and d = 52.
            const uint32_t a = uint32_t(y * (size + 1) + x), b = a + 1, c = a + uint32_t(size) + 1, d = c + 1;
            // In about one quad in five the first triangle swaps b and c, which turns its front
            // side downwards, so culling has both sides to tell apart. The second triangle keeps
            // its winding.
            const bool flip = random() % 5 == 0;
            m.triangles.insert(m.triangles.end(), {a, flip ? c : b, flip ? b : c, b, d, c});
        }
    }
    for (int i = 0; i < loose; ++i) {
        // Centres lie between z = 0 and 3. The order in which the arguments draw from the
        // generator is up to the compiler, so the same seed may give another mesh elsewhere; the
        // tests compare two answers on one mesh and do not depend on its exact shape.
        const Vec3 centre(anywhere(random), anywhere(random), anywhere(random) * 0.3f);
        for (int c = 0; c < 3; ++c) {
            m.triangles.push_back(uint32_t(m.vertices.size()));
            m.vertices.push_back(Vec3Add(centre, Vec3(small(random), small(random), small(random))));
        }
    }
    // Bound last, since the insertions above may move both arrays.
    m.Bind();
    return m;
}

Vec3 RandomUnit(std::mt19937& random)
{
    // Three independent normal values have a density that depends on length alone, so the
    // normalized vector favours no direction. Normalizing a point picked in a cube would favour
    // its corners.
    std::normal_distribution<float> normal;
    Vec3 v(normal(random), normal(random), normal(random));
    Vec3Normalize(v);
    return v;
}

// Order counts as well as content, and distances are compared without tolerance: both paths must
// do the same arithmetic for a face and sort alike. A failed ASSERT leaves only this helper, so
// the caller carries on unless it checks for failure itself.
void ExpectSameFaces(const std::vector<t_collkit_face>& tree, const std::vector<t_collkit_face>& every)
{
    ASSERT_EQ(tree.size(), every.size());
    for (size_t i = 0; i < tree.size(); ++i) {
        EXPECT_EQ(tree[i].face, every[i].face);
        EXPECT_EQ(tree[i].distance, every[i].distance);
        EXPECT_EQ(tree[i].u, every[i].u);
    }
}

class CollKitTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The grid gives 2 * 24 * 24 = 1152 triangles and the loose ones bring it to 1452. If the
        // build fails here, the test body does not run.
        m_mesh = RumpledGrid(m_random, 24, 300);
        ASSERT_TRUE(m_model.Build(&m_mesh.mesh, t_collkit_build()));
    }

    // Each test gets a new fixture, so its generator starts from this seed, makes the mesh first
    // and then supplies the queries.
    std::mt19937 m_random{1234};
    // Declared before the model so that it is destroyed after it.
    t_kit_mesh m_mesh;
    CCollKitModel m_model;
};

TEST_F(CollKitTest, RaysThroughTheTreeFindWhatEveryTriangleFinds)
{
    // The range goes 2 past the grid on each side, so rays also start outside the model's bounds.
    std::uniform_real_distribution<float> spot(-2.0f, 12.0f), reach(0.5f, 20.0f);
    std::vector<t_collkit_face> tree_faces, every_faces;
    CCollKitRayCollider tree, every;
    tree.SetDestination(&tree_faces);
    every.SetDestination(&every_faces);
    uint64_t tree_tests = 0, every_tests = 0;
    int contacts = 0;
    for (int i = 0; i < 3000; ++i) {
        const Vec3 origin(spot(m_random), spot(m_random), spot(m_random) * 0.3f - 1.0f);
        Vec3 dir = RandomUnit(m_random);
        if (i % 4 == 0)  // some rays along an axis
            dir = Vec3(0.0f, 0.0f, i % 8 == 0 ? -1.0f : 1.0f);
        // The cast relies on the ray modes being numbered 0 to 2. Mode repeats every 3 rays,
        // culling every 2 and the long distance every 5, so their combinations recur every 30
        // rays.
        const ECollKitRayMode mode = ECollKitRayMode(i % 3);
        // Ordinary rays end within 0.5 to 20 units, often inside the model. Every fifth reaches at
        // least 500000 units, so its length limits nothing.
        const float distance = reach(m_random) * (i % 5 == 0 ? 1e6f : 1.0f);
        for (CCollKitRayCollider* collider : {&tree, &every}) {
            collider->SetMode(mode);
            collider->SetCulling(i % 2 == 0);
            collider->SetMaxDistance(distance);
        }
        ASSERT_TRUE(tree.Collide(origin, dir, m_model));
        ASSERT_TRUE(every.CollideEveryTriangle(origin, dir, m_mesh.mesh));
        ASSERT_EQ(tree.GetContactStatus(), every.GetContactStatus()) << "ray " << i;
        contacts += tree.GetContactStatus();
        tree_tests += tree.GetPrimTests();
        // Counted before the extra all-hits run below, which would otherwise inflate the total
        // that the tree is measured against.
        every_tests += every.GetPrimTests();
        // The tree and the plain loop may each stop at a different triangle, so their single hits
        // cannot be compared directly.
        if (mode == COLLKIT_RAY_FIRST_CONTACT) {
            // Any one hit: it must be one of those every triangle gives in all-hits mode.
            if (!tree.GetContactStatus())
                continue;
            // The mode is set again at the start of the next ray, so this change does not leak.
            every.SetMode(COLLKIT_RAY_ALL_HITS);
            every.CollideEveryTriangle(origin, dir, m_mesh.mesh);
            bool listed = false;
            for (const t_collkit_face& face : every_faces)
                listed |= face.face == tree_faces[0].face && face.distance == tree_faces[0].distance;
            EXPECT_TRUE(listed) << "ray " << i;
            continue;
        }
        ExpectSameFaces(tree_faces, every_faces);
    }
    // Guards against a pass in which nearly all rays miss and both sides agree on nothing.
    EXPECT_GT(contacts, 500);
    EXPECT_LT(tree_tests * 5, every_tests) << "the tree spares most triangle tests";
}

// The ray's box test runs on the quantized bounds with terms set up once per ray: far from the
// origin, at small and large sizes, and for rays almost along an axis (steps of huge t) it
// still finds what every triangle finds.
TEST(CollKitModelTest, RaysOnMovedAndScaledGridsFindWhatEveryTriangleFinds)
{
    // The offsets strain float precision. Near 1e6 neighbouring floats are 0.0625 apart, so the
    // last grid's corners, 31.25 apart, are visibly rounded; at 20000 the spacing is about 0.002
    // against a grid step of 0.625.
    const struct {
        float size;
        Vec3 offset;
    } grids[] = {{1.0f, Vec3()}, {0.001f, Vec3(-3, 2, 1)}, {1000.0f, Vec3(0, 0, -250)},
                 {1.0f, Vec3(20000, -15000, 3000)}, {50.0f, Vec3(-1e6f, 4e5f, 0)}};
    const float tiny[] = {0.0f, 1e-30f, 1e-12f, 1e-7f, 1e-3f};
    std::mt19937 random(77);
    std::uniform_real_distribution<float> spot(-2.0f, 12.0f), unit(-1.0f, 1.0f);
    std::vector<t_collkit_face> tree_faces, every_faces;
    CCollKitRayCollider tree, every;
    tree.SetDestination(&tree_faces);
    every.SetDestination(&every_faces);
    int contacts = 0;
    for (const auto& g : grids) {
        t_kit_mesh mesh = RumpledGrid(random, 16, 60);
        for (Vec3& v : mesh.vertices)
            v = Vec3Add(Vec3Scale(v, g.size), g.offset);
        mesh.Bind();
        CCollKitModel model;
        ASSERT_TRUE(model.Build(&mesh.mesh, t_collkit_build()));
        for (int i = 0; i < 1500; ++i) {
            // The origin gets the same scale and offset as the vertices, so rays meet every grid
            // in about the same places. The direction needs neither, while the maximum distance
            // below takes the scale.
            const Vec3 origin = Vec3Add(Vec3Scale(Vec3(spot(random), spot(random), unit(random) * 1.5f), g.size), g.offset);
            Vec3 dir = RandomUnit(random);
            if (i % 2 == 0) {  // almost along one axis, the others off by a tiny amount
                // The off-axis size changes on every even ray and the axis only every ten rays, so
                // each axis meets all five sizes. Ray 12 takes tiny[6 % 5] = 1e-30 and axis 1,
                // giving a direction along y with x and z of at most 1e-30.
                const float t = tiny[size_t(i / 2) % 5];
                const int axis = (i / 10) % 3;
                dir = Vec3(axis == 0 ? 1.0f : t * unit(random), axis == 1 ? 1.0f : t * unit(random),
                           axis == 2 ? (i % 4 == 0 ? -1.0f : 1.0f) : t * unit(random));
                Vec3Normalize(dir);
            }
            // First contact is left out, since its answer may rightly differ between the two
            // colliders.
            const ECollKitRayMode mode = i % 3 == 0 ? COLLKIT_RAY_ALL_HITS : COLLKIT_RAY_CLOSEST;
            for (CCollKitRayCollider* collider : {&tree, &every}) {
                collider->SetMode(mode);
                collider->SetCulling(i % 5 != 0);
                collider->SetMaxDistance(g.size * 20.0f);
            }
            ASSERT_TRUE(tree.Collide(origin, dir, model));
            ASSERT_TRUE(every.CollideEveryTriangle(origin, dir, mesh.mesh));
            contacts += tree.GetContactStatus();
            ExpectSameFaces(tree_faces, every_faces);
            // The helper's failures do not end this test by themselves. Stopping here names the
            // first bad ray instead of repeating the failure over the remaining ones.
            if (HasFailure())
                FAIL() << "grid of size " << g.size << ", ray " << i;
        }
    }
    EXPECT_GT(contacts, 1000);
}

TEST_F(CollKitTest, VolumesThroughTheTreeAndTheCachesFindWhatEveryTriangleFinds)
{
    std::uniform_real_distribution<float> spot(-1.0f, 11.0f), size(0.0f, 1.5f), jitter(-0.03f, 0.03f);
    // Each shape has two colliders because the results stay inside the collider and are compared
    // by reference afterwards.
    CCollKitSphereCollider sphere, sphere_every;
    CCollKitBoxCollider box, box_every;
    CCollKitObbCollider obb, obb_every;
    // The caches live across the whole loop. An uncached query in between passes null, so the next
    // cached one meets whatever an earlier query left there.
    CCollKitSphereCache sphere_cache;
    CCollKitBoxCache box_cache;
    CCollKitObbCache obb_cache;
    int touched = 0;
    Vec3 centre;
    for (int i = 0; i < 2000; ++i) {
        // Every fourth query jumps; the others move slightly, so the caches are hit and missed.
        if (i % 4 == 0)
            centre = Vec3(spot(m_random), spot(m_random), spot(m_random) * 0.2f);
        else
            centre = Vec3Add(centre, Vec3(jitter(m_random), jitter(m_random), jitter(m_random)));
        // Periods of 7 and 3 bring first contact together with and without a cache; query 0 has no
        // cache, query 7 has one.
        const bool first = i % 7 == 0;
        const bool cached = i % 3 != 0;
        const float radius = size(m_random);
        sphere.SetFirstContact(first);
        sphere_every.SetFirstContact(first);
        sphere.Collide(cached ? &sphere_cache : nullptr, {centre, radius}, m_model);
        sphere_every.CollideEveryTriangle({centre, radius}, m_mesh.mesh);

        // Unequal half sizes, so that mixed-up axes would change the result.
        const t_collkit_box aabb{centre, Vec3(radius, radius * 0.5f, radius * 2.0f)};
        box.SetFirstContact(first);
        box_every.SetFirstContact(first);
        box.Collide(cached ? &box_cache : nullptr, aabb, m_model);
        box_every.CollideEveryTriangle(aabb, m_mesh.mesh);

        // Integer division holds the angle still: queries 0 to 7 use 0.3, queries 8 to 15 use 0.4.
        // The cache thus sees repeated axes as well as changed ones.
        const float angle = 0.3f + 0.1f * float(i / 8);  // the same axes for eight queries running
        // The three axes are perpendicular unit vectors, a turn about z by the angle.
        const t_collkit_obb oriented{{Vec3(std::cos(angle), std::sin(angle), 0.0f),
                                      Vec3(-std::sin(angle), std::cos(angle), 0.0f), Vec3(0.0f, 0.0f, 1.0f)},
                                     centre,
                                     Vec3(radius, radius * 0.3f, radius)};
        obb.SetFirstContact(first);
        obb_every.SetFirstContact(first);
        obb.Collide(cached ? &obb_cache : nullptr, oriented, m_model);
        obb_every.CollideEveryTriangle(oriented, m_mesh.mesh);

        const std::pair<const std::vector<uint32_t>*, const std::vector<uint32_t>*> results[] = {
            {&sphere.GetTouchedTriangles(), &sphere_every.GetTouchedTriangles()},
            {&box.GetTouchedTriangles(), &box_every.GetTouchedTriangles()},
            {&obb.GetTouchedTriangles(), &obb_every.GetTouchedTriangles()}};
        for (const auto& [tree, every] : results) {
            touched += !tree->empty();
            if (!first) {
                // The lists must agree in order too, not just in the triangles they hold.
                EXPECT_EQ(*tree, *every) << "query " << i;
                continue;
            }
            // First contact: one touched triangle, when every triangle finds any.
            ASSERT_EQ(tree->size(), std::min<size_t>(1, every->size())) << "query " << i;
            // Without a cache the tree may stop at any touched triangle, so only the count is
            // checked then.
            if (cached && !tree->empty()) {
                EXPECT_EQ(tree->front(), every->front()) << "a cache answers the lowest";
            }
        }
    }
    EXPECT_GT(touched, 2000);
}

TEST(CollKitModelTest, BuildsOnlyWhatTheKitOffersAndSurvivesDegenerateMeshes)
{
    t_kit_mesh square;
    square.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)};
    square.triangles = {0, 1, 2, 0, 2, 3};
    square.Bind();
    CCollKitModel model;
    // The unary plus turns each lambda into a plain function pointer. Without it the four would
    // have four different types and could not share one list. Each changes a single default, so a
    // refusal can be traced to that setting.
    for (auto change : {+[](t_collkit_build& b) { b.leaf_limit = 2; }, +[](t_collkit_build& b) { b.no_leaf = false; },
                        +[](t_collkit_build& b) { b.quantized = false; },
                        +[](t_collkit_build& b) { b.keep_original = true; }}) {
        t_collkit_build settings;
        change(settings);
        EXPECT_FALSE(model.Build(&square.mesh, settings));
    }
    // Changed in place, so the bound view sees it without another Bind. Valid corners are 0 to 3.
    square.triangles[5] = 4;
    EXPECT_FALSE(model.Build(&square.mesh, t_collkit_build())) << "a corner past the vertices";

    // A thousand copies of one triangle: the median split keeps the tree shallow.
    t_kit_mesh copies;
    copies.vertices = square.vertices;
    for (int i = 0; i < 1000; ++i)
        copies.triangles.insert(copies.triangles.end(), {0, 1, 2});
    copies.Bind();
    ASSERT_TRUE(model.Build(&copies.mesh, t_collkit_build()));
    // A binary tree with one triangle per leaf has one inner node fewer than it has triangles, 999
    // for 1000, and only inner nodes are stored.
    EXPECT_EQ(model.GetUsedBytes(), sizeof(CCollKitModel) + 999 * sizeof(CCollKitModel::t_node));
    std::vector<t_collkit_face> faces;
    CCollKitRayCollider ray;
    ray.SetDestination(&faces);
    ray.SetMode(COLLKIT_RAY_ALL_HITS);
    // At x = 0.7, y = 0.2 the ray passes inside the triangle, where y is below x, so it hits all
    // thousand copies at distance 1.
    ASSERT_TRUE(ray.Collide(Vec3(0.7f, 0.2f, 1.0f), Vec3(0, 0, -1), model));
    EXPECT_EQ(faces.size(), 1000u);
    EXPECT_EQ(faces[0].face, 0u);
    EXPECT_EQ(faces[999].face, 999u) << "equal distances by triangle index";

    // Non-finite corners build and answer without harm; finite triangles are still found.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    t_kit_mesh wild;
    wild.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(nan, 0, 0), Vec3(inf, -inf, 1), Vec3(0, nan, inf)};
    // Only face 1, made of corners 0, 1 and 2, is finite. Face 0 has no finite corner, face 2 has
    // one NaN corner and face 3 one infinite corner.
    wild.triangles = {3, 4, 5, 0, 1, 2, 3, 1, 2, 0, 4, 2};
    wild.Bind();
    ASSERT_TRUE(model.Build(&wild.mesh, t_collkit_build()));
    ray.SetMode(COLLKIT_RAY_CLOSEST);
    ASSERT_TRUE(ray.Collide(Vec3(0.2f, 0.2f, 1.0f), Vec3(0, 0, -1), model));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].face, 1u);
    // The sphere's centre lies on the finite triangle, so face 1 must be reported, and the broken
    // triangles must not be.
    CCollKitSphereCollider sphere;
    sphere.Collide(nullptr, {Vec3(0.2f, 0.2f, 0.0f), 0.1f}, model);
    EXPECT_EQ(sphere.GetTouchedTriangles(), std::vector<uint32_t>{1});

    t_kit_mesh empty;
    empty.Bind();
    // A mesh without triangles is a valid model, unlike one with a bad index. The ray query then
    // returns true because it ran; whether it hit anything is told by the contact status alone.
    ASSERT_TRUE(model.Build(&empty.mesh, t_collkit_build()));
    EXPECT_TRUE(ray.Collide(Vec3(), Vec3(0, 0, 1), model));
    EXPECT_FALSE(ray.GetContactStatus());
}

TEST(CollKitModelTest, BoundsAtTheTopOfTheModelStayOnTheLastStep)
{
    // A tall triangle far below a floor: the floor's top bound rounds to the last quantized step
    // (a bound past it once wrapped to the bottom and hid the floor).
    t_kit_mesh mesh;
    mesh.vertices = {Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(4, 4, -511.875f), Vec3(0, 4, 0), Vec3(0, 0, 2), Vec3(4, 0, 2),
                     Vec3(4, 4, 2)};
    // Faces 0 and 1 form the sheet with the corner pulled down to -511.875. Face 2 is the floor at
    // z = 2, which alone sets the model's top.
    mesh.triangles = {0, 1, 2, 0, 2, 3, 4, 5, 6};
    mesh.Bind();
    CCollKitModel model;
    ASSERT_TRUE(model.Build(&mesh.mesh, t_collkit_build()));
    uint32_t root;
    ASSERT_TRUE(model.GetRoot(&root));
    Vec3 min, max;
    // Quantized bounds may be wider than the mesh but never narrower, or rays would skip triangles
    // that they hit. Hence the one-sided comparisons.
    model.Dequantize(model.GetNode(root), min, max);
    EXPECT_GE(max.z, 2.0f);
    EXPECT_LE(min.z, -511.875f);
    std::vector<t_collkit_face> faces;
    CCollKitRayCollider ray;
    ray.SetDestination(&faces);
    // The ray meets the floor after 3 units. Below it, face 0 lies at about z = -64, some 69 units
    // away and out of reach, so the floor is the only possible answer.
    ray.SetMaxDistance(10.0f);
    ASSERT_TRUE(ray.Collide(Vec3(1, 0.5f, 5), Vec3(0, 0, -1), model));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].face, 2u);
}

TEST(CollKitModelTest, RaysCountHitsUpToAThousandthBeyondTheirDistance)
{
    t_kit_mesh floor;
    // Both triangles face up. The lower one, at z = -5, is 15 units from the upper start point and
    // behind the rays that start at z = -1, so it must not add a hit.
    floor.vertices = {Vec3(-1, -1, 0), Vec3(1, -1, 0), Vec3(0, 1, 0), Vec3(-1, -1, -5), Vec3(1, -1, -5), Vec3(0, 1, -5)};
    floor.triangles = {0, 1, 2, 3, 4, 5};
    floor.Bind();
    CCollKitModel model;
    ASSERT_TRUE(model.Build(&floor.mesh, t_collkit_build()));
    std::vector<t_collkit_face> faces;
    CCollKitRayCollider ray;
    ray.SetDestination(&faces);
    const struct {
        float max_distance;
        bool culling;
        Vec3 origin, dir;
        // The floor is exactly 10 away from the first three rays. A limit of 9.9995 plus 0.001
        // reaches 10.0005 and hits; 9.998 plus 0.001 reaches 9.999 and misses.
        int hits;
    } cases[] = {
        {10.0f, true, Vec3(0, 0, 10), Vec3(0, 0, -1), 1},
        {9.9995f, true, Vec3(0, 0, 10), Vec3(0, 0, -1), 1},  // 0.0005 beyond
        {9.998f, true, Vec3(0, 0, 10), Vec3(0, 0, -1), 0},   // 0.002 beyond
        {10.0f, true, Vec3(0, 0, -1), Vec3(0, 0, 1), 0},     // the back of the floor
        {10.0f, false, Vec3(0, 0, -1), Vec3(0, 0, 1), 1},
    };
    for (const auto& c : cases) {
        ray.SetMaxDistance(c.max_distance);
        ray.SetCulling(c.culling);
        ray.SetMode(COLLKIT_RAY_ALL_HITS);
        ASSERT_TRUE(ray.Collide(c.origin, c.dir, model));
        EXPECT_EQ(int(faces.size()), c.hits) << c.max_distance << " " << c.culling;
    }
    // Here false means that the query was refused, not that nothing was hit.
    ray.SetDestination(nullptr);
    EXPECT_FALSE(ray.Collide(Vec3(), Vec3(0, 0, 1), model)) << "no destination";
}

TEST(TriBoxOverlapTest, DecidesByTheSeparatingAxes)
{
    // The box spans 0 to 2 on each axis.
    const Vec3 centre(1, 1, 1), half(1, 1, 1);
    // The triangle around the box has no corner inside it, yet its plane cuts the box. For the one
    // past a corner, neither the box axes nor the plane separates: its long edge runs along x + y
    // = 4.2 while the box reaches only 2 + 2 = 4, so an axis built from an edge must decide.
    const struct {
        const char* what;
        Vec3 a, b, c;
        int overlap;
    } cases[] = {
        {"wholly inside", Vec3(0.5f, 0.5f, 0.5f), Vec3(1.5f, 0.5f, 0.5f), Vec3(0.5f, 1.5f, 1.5f), 1},
        {"around the box", Vec3(-5, -5, 1), Vec3(10, -5, 1), Vec3(-5, 10, 1), 1},
        {"plane misses", Vec3(-5, -5, 2.5f), Vec3(10, -5, 2.5f), Vec3(-5, 10, 2.5f), 0},
        {"beside on x", Vec3(2.1f, 0, 0), Vec3(3, 0, 0), Vec3(3, 2, 2), 0},
        {"past a corner, boxes overlapping", Vec3(3.2f, 1, 1), Vec3(1, 3.2f, 1), Vec3(3.2f, 3.2f, 1), 0},
        {"touching a face", Vec3(2, 0, 0), Vec3(2, 2, 0), Vec3(2, 0, 2), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TriBoxOverlap(centre, half, c.a, c.b, c.c), c.overlap) << c.what;
    // No centre is passed, so the box lies around the origin. A plane at distance 1 touches its
    // face and counts as overlap; at 1.001 it is clear.
    EXPECT_EQ(PlaneBoxOverlap(Vec3(0, 0, 1), -1.0f, half), 1);
    EXPECT_EQ(PlaneBoxOverlap(Vec3(0, 0, 1), -1.001f, half), 0);
}

} // namespace

TEST(CollKitModelTest, ATriangleWithoutAreaIsNeverHit)
{
    // Two corners the same: the edges' cross product is exactly zero, while the rounded
    // determinant of this ray is not.
    const Vec3 corner(281.09375f, 281.09375f, 281.09375f);
    // The triangle collapses to a segment along the diagonal x = y = z. The ray starts on that
    // same diagonal at 433.6875, past the segment's end at 281.09375, so there is no true hit.
    const Vec3 corners[3] = {Vec3(0, 0, 0), corner, corner};
    const Vec3 start(433.6875f, 433.6875f, 433.6875f), end(433.6875f, 1.6875f, 4.0f);
    const Vec3 dir = Vec3Scale(Vec3Sub(end, start), 1.0f / Vec3Length(Vec3Sub(end, start)));
    float t = 0.0f, u = 0.0f, v = 0.0f;
    // Both settings are tried because culling may take a different path to the rejection.
    for (bool culling : {true, false})
        EXPECT_FALSE(CollKitRayTriangle(start, dir, corners, culling, &t, &u, &v)) << culling;
}
