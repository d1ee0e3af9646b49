// The models of the proving ground's turning machines (.mdl text): a sentry
// gun and a security camera. Each stands on its root bone at the origin, its
// head on a joint bone that the game turns, with a reference bone at the same
// place beside it (the turn is measured from it, so it must not turn with the
// head) and, on the head, the bone its rounds or its eye leave from, along z:
// - sentry_gun: a foot and a post on "sentry_base"; the gun body and barrel on
//   "gun_pivot", 10 up; the reference "gun_mount"; the muzzle "gun_muzzle" at
//   the barrel's tip, 14 ahead of the pivot;
// - security_camera: a post 24 high on "camera_base"; the head on
//   "camera_head", 26 up; the reference "camera_mount"; the "lens" on the
//   head's front, 6 ahead.
#include "model_text.h"
#include "proving_turrets.h"

namespace {

// A box mesh of those sizes (text numbers), from its bottom up, centred on x and z.
std::string Box(const char* x, const char* y, const char* z)
{
    return SubRecipe(MakeBoxMesh, {{"x", x}, {"y", y}, {"z", z}});
}

// The skeleton of a turning machine: the root with the reference and the joint at the head's
// height, the tip bone on the joint.
std::string TurretSkeleton(const char* root, const char* reference, const char* joint, const char* tip, float height,
                           float ahead)
{
    const std::string head = BoneNode(joint, 2, 0, height, 0, "1\n" + BoneNode(tip, 3, 0, 0, ahead));
    const std::string children = "2\n" + BoneNode(reference, 1, 0, height, 0) + head;
    return "1\nskeleton \"" + std::string(root) + "\"\n1\n" + BoneNode(root, 0, 0, 0, 0, children) + "0\n";
}

std::string SentryGunText()
{
    return ModelText(TurretSkeleton("sentry_base", "gun_mount", "gun_pivot", "gun_muzzle", c_gun_pivot_height,
                                    c_gun_barrel_tip),
                     {{"sentry_foot", Box("10", "1", "10")},
                      {"sentry_post", Box("2", "9", "2")},
                      {"sentry_body", Box("5", "4", "8")},
                      {"sentry_barrel", Box("1.2", "1.2", "10")}},
                     {{"sentry_base", "sentry_foot", 0, 0, 0},
                      {"sentry_base", "sentry_post", 0, 1.0f, 0},
                      {"gun_pivot", "sentry_body", 0, -2.0f, 0},
                      {"gun_pivot", "sentry_barrel", 0, -0.6f, c_gun_barrel_tip - 5.0f}});
}

std::string SecurityCameraText()
{
    return ModelText(TurretSkeleton("camera_base", "camera_mount", "camera_head", "lens", c_camera_head_height,
                                    c_camera_lens_ahead),
                     {{"camera_post", Box("2", "24", "2")},
                      {"camera_body", Box("6", "5", "12")},
                      {"camera_lens", Box("4", "4", "1")}},
                     {{"camera_base", "camera_post", 0, 0, 0},
                      {"camera_head", "camera_body", 0, -2.5f, 0},
                      {"lens", "camera_lens", 0, -2.0f, 0.5f}});
}

}  // namespace

void MakeTurretModel(CRecipeParams& params, t_recipe_result* result)
{
    const std::string kind = params.Text("kind", "sentry_gun");
    if (kind == "sentry_gun")
        result->text = SentryGunText();
    else if (kind == "security_camera")
        result->text = SecurityCameraText();
    else
        params.Fail("unknown turret kind");
}
