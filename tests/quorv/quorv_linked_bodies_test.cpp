// Bodies that follow scene objects: waking every body or the linked ones, and putting linked
// bodies back onto their objects' placement at rest.
#include "quorv_port_fixture.h"

#include "scene/object/scene_object.h"
#include "support/scene/test_scene.h"

namespace quorv_test {
namespace {

// Runs four boxes, which differ in their owner and their enabled flag, through
// ActivateLinkedBodies, SyncLinkedBodies and ActivateAllBodies in turn. Waking the linked bodies
// depends on the owner's flag bit alone, while putting them back also needs the body to be
// enabled. The calls share the same bodies, so the order matters: the sync has to stop bodies that
// were just woken and given a velocity, and the last call wakes them again.
TEST_F(QuorvPortTest, LinkedBodiesAreWokenAndPutBackOntoTheirObjects)
{
    scene_support::CTestScene scene;
    CSceneObject plain(&scene), linked(&scene), linked_disabled(&scene);
    linked.SetSysFlags(SCENE_OBJECT_SELECTED);
    linked_disabled.SetSysFlags(SCENE_OBJECT_SELECTED);
    const Matrix44 placement = Placement(2, 1, Vec3(3, 4, 5));
    linked.SetLocalTM(placement, 0);
    linked_disabled.SetLocalTM(placement, 0);

    struct Case {
        const char* name;
        CSceneObject* owner;
        bool enabled;
        bool activated;
        bool synced;
    };
    const Case cases[] = {
        {"no scene object", nullptr, true, false, false},
        {"scene object without the bit", &plain, true, false, false},
        {"linked, not enabled", &linked_disabled, false, true, false},
        {"linked", &linked, true, true, true},
    };
    std::vector<CQuorvRBody*> bodies;
    for (const Case& c : cases) {
        CQuorvRBody* body = Box(Vec3(0, 10, 0));
        body->m_owner = c.owner;
        if (!c.enabled)
            Ctx().SetBodyFlags(body, Ctx().GetBodyFlags(body) & ~QBF_ENABLED);
        // Cleared last, after the flag change, so that a moving flag seen below can only come from
        // the activation.
        body->ClearMoving();
        bodies.push_back(body);
    }
    Ctx().ActivateLinkedBodies();
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(bodies[i]->IsMoving(), cases[i].activated ? 1 : 0) << cases[i].name;

    // A downward speed gives the sync some motion to remove; a body without a core body has none
    // to set.
    for (CQuorvRBody* body : bodies)
        if (body->physBody)
            SetVelocity(body, Vec3(0, -4, 0));
    Ctx().SyncLinkedBodies();
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        CQuorvRBody* body = bodies[i];
        // Element 7 is the height: 4 from the owner's placement, 10 where the box was made.
        EXPECT_EQ(body->worldTM.m[7], cases[i].synced ? 4.0f : 10.0f);
        if (!cases[i].synced)
            continue;
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(body->worldTM.m[k], placement.m[k]);
        EXPECT_EQ(body->IsMoving(), 0) << "ends inactive";
        EXPECT_EQ(body->physBody->m_vel.y, 0.0f) << "with zero motion";
        EXPECT_EQ(Sleep(body), PHYSICS::PH_OBJ_SLEEPING);
    }

    Ctx().ActivateAllBodies();
    for (CQuorvRBody* body : bodies)
        EXPECT_EQ(body->IsMoving(), 1);
}

} // namespace
} // namespace quorv_test
