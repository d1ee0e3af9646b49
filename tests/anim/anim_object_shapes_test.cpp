// Collision shapes of animated objects through the shape service (a fake in
// place of the physics engine's): shapes read with the model and bound to its
// meshes, shared by name between objects, clones and the binary form, drawn
// in list order and released with the last holder; skipped bodies when the
// engine makes no shapes; "no_cd_shapes"; a broken shape body.
#include "anim_object_fixture.h"

#include "support/anim/fake_shape_service.h"

#include <gtest/gtest.h>

namespace anim_test {
namespace {

const std::string kLid = "1\n\"lid\" \"box\" 0 1 0 0 0 0 1 0 0 0 0 1 0\n";
// Three usable shapes ("a" bound to the model's mesh) and an unusable one.
const std::string kShapes = "4\n\"a\" { 1 \"box\" }\n\"b\" { 0 \"\" }\n\"c\" { 1 \"\" }\n\"d\" { 1 \"none\" }\n";

std::vector<std::string> SourceNames(CAnimObject& object, CFakeShapeService& service)
{
    std::vector<std::string> names;
    for (CBaseObject* shape : object.GetCDShapes())
        names.push_back(service.GetShapeSourceName(shape));
    return names;
}

TEST_F(AnimObjectTest, ShapesAreSharedByNameClonedDrawnInOrderAndReleasedWithTheLastHolder)
{
    CFakeShapeService service;
    WriteModel("DATA\\MODELS\\T\\shapes.mdl", PropText(7, "box", kLid, kShapes));
    std::unique_ptr<CAnimObject> first = Load("T\\shapes");
    ASSERT_TRUE(first) << TakeLines();
    const std::vector<std::string> expected = {"a", "c", "d"};
    EXPECT_EQ(SourceNames(*first, service), expected);
    EXPECT_EQ(service.m_live, 3);  // the unusable shape is gone
    auto* bound = static_cast<CFakeShape*>(first->GetCDShapes()[0]);
    EXPECT_EQ(bound->m_mesh, first->GetParts()[0]->mesh);
    EXPECT_EQ(static_cast<CFakeShape*>(first->GetCDShapes()[2])->m_mesh, nullptr);
    EXPECT_EQ(service.RefCount(bound->m_name), 1);

    // The binary form written beside the text is another file (other resource names): its first
    // reader reads the bodies again, a second one and a clone share what it registered.
    ASSERT_TRUE(Exists("DATA\\MODELS\\T\\shapes.mdl_bin"));
    std::unique_ptr<CAnimObject> binary = Load("T\\shapes"), shared = Load("T\\shapes");
    ASSERT_TRUE(binary && shared) << TakeLines();
    std::unique_ptr<CAnimObject> clone(binary->Clone());
    EXPECT_EQ(SourceNames(*shared, service), expected);
    EXPECT_EQ(SourceNames(*clone, service), expected);
    auto* bound_binary = static_cast<CFakeShape*>(binary->GetCDShapes()[0]);
    EXPECT_EQ(bound_binary->m_mesh, binary->GetParts()[0]->mesh);
    EXPECT_EQ(shared->GetCDShapes()[0], bound_binary);
    EXPECT_EQ(service.RefCount(bound_binary->m_name), 3);
    EXPECT_EQ(service.RefCount(bound->m_name), 1);
    EXPECT_EQ(service.m_live, 6);

    binary->DrawCollisionShapes(nullptr, 0xFF00FF00u);
    ASSERT_EQ(service.m_draws.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(service.m_draws[i].first, binary->GetCDShapes()[i]);
        EXPECT_EQ(service.m_draws[i].second, 0xFF00FF00u);
    }
    first.reset(), binary.reset(), shared.reset(), clone.reset();
    EXPECT_TRUE(service.m_registry.empty());
    EXPECT_EQ(service.m_live, 0);
}

TEST_F(AnimObjectTest, WithoutShapesFromTheEngineBodiesAreSkippedAndNothingIsDrawn)
{
    struct t_case {
        const char* what;
        bool service;
        int make_shapes;
        const char* config;
        const char* log;  // expected in the log
    } const cases[] = {
        {"no service", false, 0, nullptr, "4 collision shape(s) skipped"},
        {"an engine that makes none", true, 0, nullptr, "4 collision shape(s) skipped"},
        {"no_cd_shapes", true, 1, "{ no_cd_shapes 1 \"\" }\n", ""},
    };
    int n = 0;
    for (const t_case& c : cases) {
        std::unique_ptr<CFakeShapeService> service(c.service ? new CFakeShapeService : nullptr);
        if (service)
            service->m_make_shapes = c.make_shapes;
        const std::string name = "DATA\\MODELS\\T\\skip" + std::to_string(n++);
        WriteModel(name + ".mdl", PropText(7, "box", kLid, kShapes));
        if (c.config)
            WriteModel(name + ".cfg", c.config);
        std::unique_ptr<CAnimObject> object = Load(name.c_str());
        ASSERT_TRUE(object) << c.what << TakeLines();
        EXPECT_TRUE(object->GetCDShapes().empty()) << c.what;
        object->DrawCollisionShapes(nullptr, 0xFFFFFFFFu);
        if (service) {
            EXPECT_TRUE(service->m_draws.empty()) << c.what;
            EXPECT_EQ(service->m_live, 0) << c.what;
        }
        EXPECT_EQ((object->GetFlags() & CAnimObject::FLAG_NO_CD_SHAPES) != 0, c.config != nullptr) << c.what;
        EXPECT_NE(TakeLines().find(c.log), std::string::npos) << c.what;
    }
}

TEST_F(AnimObjectTest, ABrokenShapeBodyFailsTheLoadAndLeavesNoShape)
{
    CFakeShapeService service;
    WriteModel("DATA\\MODELS\\T\\broken.mdl",
               PropText(7, "box", kLid, "2\n\"a\" { 1 \"box\" }\n\"b\" { \"not a number\" \"\" }\n"));
    EXPECT_FALSE(Load("T\\broken"));
    EXPECT_NE(TakeLines().find("syntax error on line"), std::string::npos);
    EXPECT_EQ(service.m_live, 0);
    EXPECT_TRUE(service.m_registry.empty());
}

} // namespace
} // namespace anim_test
