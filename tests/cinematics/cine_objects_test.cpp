// Cinematics objects: the free and the target camera's evaluation and record
// with embedded sequences, the field-of-view rules, the actor's folder and
// its missing graph, the refusal to clone, and the placeholder sequence.
#include "cine_fixture.h"

#include "anim/anim_sequence.h"
#include "cinematics/cine/cine_actor.h"
#include "cinematics/cine/cine_camera.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace cine_test {
namespace {

using testing::HasSubstr;

void ExpectNearCine(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A sequence of one node "cam" that moves from `from` at 0 s to `to` at 1 s (30 frames a second)
// turned by angle about +y.
std::unique_ptr<CAnimSequence> MovingNode(const Vec3& from, const Vec3& to, float angle = 0.0f)
{
    // Position keys sit at frames 0 and 30. The part after them is a single rotation key at frame
    // 0 with axis (0, 1, 0) and the angle, so the turn is constant over the whole move.
    const std::string text = "{ 2 0 30 1 30 1 { \"cam\" 0 2 0 " + std::to_string(from.x) + " " +
                             std::to_string(from.y) + " " + std::to_string(from.z) + " 30 " + std::to_string(to.x) +
                             " " + std::to_string(to.y) + " " + std::to_string(to.z) + " 1 0 0 1 0 " +
                             std::to_string(angle) + " 0 } }";
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("cam.anim", &source, &g_TextLexer, 0);
    auto sequence = std::make_unique<CAnimSequence>(nullptr);
    EXPECT_EQ(sequence->Init(&stream), 1);
    return sequence;
}

using CineObjectsTest = CineTest;

TEST_F(CineObjectsTest, FreeCameraEvaluatesItsFirstNode)
{
    CCinematicsCameraFree camera(&m_world->Scene());
    camera.SetFov(1.2f);
    Vec3 position, target;
    float roll = 0.0f, fov_x = 0.0f, fov_y = 0.0f;
    // With no sequence set there is no node to sample, and Evaluate reports 0.
    EXPECT_EQ(camera.Evaluate(0.0f, &position, &target, &roll, &fov_x, &fov_y), 0);

    camera.SetCameraSequence(MovingNode(Vec3(1.0f, 2.0f, 3.0f), Vec3(1.0f, 2.0f, 13.0f)));
    ASSERT_EQ(camera.Evaluate(0.0f, &position, &target, &roll, &fov_x, &fov_y), 1);
    ExpectNearCine(position, Vec3(1.0f, 2.0f, 3.0f));
    // Evaluate puts the target one unit ahead of the position. The unturned node looks along +z,
    // so z goes from 3 to 4.
    ExpectNearCine(target, Vec3(1.0f, 2.0f, 4.0f));
    EXPECT_NEAR(roll, -3.14159265f, 1e-6f);
    EXPECT_EQ(fov_x, 1.2f);
    // The vertical angle is the horizontal one divided by 4:3, here 1.2 / 1.3333334, about 0.9.
    EXPECT_EQ(fov_y, 1.2f / 1.3333334f);

    // ApplyAt places the camera at the sampled time; the description then reports it.
    ASSERT_EQ(camera.ApplyAt(0.5f), 1);
    // Halfway through the move z is 3 + 5 = 8. The applied camera reports its target 10 units
    // ahead, so 18, unlike the single unit that Evaluate uses.
    ExpectNearCine(camera.GetCameraPosition(), Vec3(1.0f, 2.0f, 8.0f), 1e-4f);
    ExpectNearCine(camera.GetCameraTarget(), Vec3(1.0f, 2.0f, 18.0f), 1e-4f);
    EXPECT_EQ(camera.GetFovX(), 1.2f);
}

TEST_F(CineObjectsTest, TargetCameraAimsAtItsTargetSequence)
{
    CCinematicsCameraTarget camera(&m_world->Scene());
    Vec3 position, target;
    float roll = 0.0f, fov_x = 0.0f, fov_y = 0.0f;
    // A camera sequence alone is not enough: the target camera needs both, so the evaluation below
    // returns 0.
    camera.SetSequences(MovingNode(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f)), nullptr);
    EXPECT_EQ(camera.Evaluate(0.0f, &position, &target, &roll, &fov_x, &fov_y), 0);
    camera.SetSequences(MovingNode(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f)),
                        MovingNode(Vec3(5.0f, 0.0f, 0.0f), Vec3(5.0f, 0.0f, 10.0f)));
    // At 1 s the target node has reached its last key, (5, 0, 10), and Evaluate returns that point
    // itself as the target.
    ASSERT_EQ(camera.Evaluate(1.0f, &position, &target, &roll, &fov_x, &fov_y), 1);
    ExpectNearCine(target, Vec3(5.0f, 0.0f, 10.0f), 1e-4f);
    ASSERT_EQ(camera.ApplyAt(1.0f), 1);
    Vec3 reported = camera.GetCameraTarget();
    // ApplyAt keeps the direction but not the distance, so only the ratio is compared: 5 / 10 =
    // 0.5 anywhere on the line from the origin.
    EXPECT_NEAR(reported.x / reported.z, 0.5f, 1e-4f);  // 10 units along the line towards (5, 0, 10)
}

TEST_F(CineObjectsTest, FieldOfViewRules)
{
    CCinematicsCameraFree camera(&m_world->Scene());
    camera.SetFov(1.0f);
    // Zero and negative angles are ignored, so the 1.0 set before them must still be there.
    camera.SetFov(0.0f);
    camera.SetFov(-1.0f);
    EXPECT_EQ(camera.GetFov(), 1.0f);
    EXPECT_EQ(camera.GetFovY(), 1.0f / 1.3333334f);
    // Cinematics objects refuse to be copied: Clone gives null and CopyFrom gives 0, even with the
    // camera itself as the source.
    EXPECT_EQ(camera.Clone(nullptr), nullptr);
    EXPECT_EQ(camera.CopyFrom(&camera), 0);
    CCinematicsActor actor(&m_world->Scene());
    EXPECT_EQ(actor.Clone(nullptr), nullptr);
}

TEST_F(CineObjectsTest, CameraRecordsRoundTripWithAndWithoutSequences)
{
    CCinematicsCameraTarget target(&m_world->Scene());
    target.SetName("cam_t");
    target.SetFov(0.9f);
    target.m_camera_value_a = 4.0f;
    // One sequence present and one absent, so the record has to carry both cases and the read must
    // keep them apart.
    target.SetSequences(MovingNode(Vec3(1.0f, 2.0f, 3.0f), Vec3(0.0f, 0.0f, 0.0f)), nullptr);
    CCinematicsCameraFree empty(&m_world->Scene());
    empty.SetFov(0.7f);
    // Pass 0 is the text form and pass 1 the binarized one; each uses fresh objects, so nothing
    // carries over from the pass before.
    for (int binary = 0; binary < 2; ++binary) {
        CCinematicsCameraTarget read(&m_world->Scene());
        ASSERT_EQ(ReadRecord(read, WriteRecord(target, binary), binary), 1) << binary;
        EXPECT_STREQ(read.GetName(), "cam_t");
        EXPECT_EQ(read.GetFov(), 0.9f);
        EXPECT_EQ(read.m_camera_value_a, 4.0f);
        ASSERT_NE(read.GetCameraSequence(), nullptr);
        EXPECT_EQ(read.GetCameraSequence()->GetNumNodes(), 1);
        EXPECT_EQ(read.GetTargetSequence(), nullptr);

        CCinematicsCameraFree read_empty(&m_world->Scene());
        read_empty.SetCameraSequence(MovingNode(Vec3(), Vec3()));  // dropped by the read
        ASSERT_EQ(ReadRecord(read_empty, WriteRecord(empty, binary), binary), 1) << binary;
        EXPECT_EQ(read_empty.GetCameraSequence(), nullptr);
        EXPECT_EQ(read_empty.GetFov(), 0.7f);
        // ApplyAt succeeds without a sequence, although Evaluate returns 0 in that state; the
        // camera is then found at the origin.
        EXPECT_EQ(read_empty.ApplyAt(0.0f), 1);
        ExpectNearCine(read_empty.GetCameraPosition(), Vec3(0.0f, 0.0f, 0.0f));
    }
    // A broken embedded sequence fails the read, and the stream's lexer is back for what follows.
    std::string text = WriteRecord(target);
    // The name is looked for in either case, and both spellings are 13 characters long. Putting a
    // number in its place breaks the record at the start of the embedded sequence.
    text.replace(text.find("ANIM_SEQUENCE") != std::string::npos ? text.find("ANIM_SEQUENCE")
                                                                 : text.find("anim_sequence"),
                 13, "42");
    CCinematicsCameraTarget broken(&m_world->Scene());
    EXPECT_EQ(ReadRecord(broken, text), 0);
}

TEST(CineActorFolder, StreamFolderRelativeToTheRoot)
{
    struct t_case {
        const char* stream;
        const char* root;
        const char* folder;
    };
    // The rows cover the rules together: the root matches whatever its case and slash direction, a
    // leading separator is dropped even where the root is not part of the path, the folder keeps
    // its own slashes and its closing one, and a bare file name gives an empty folder.
    const t_case cases[] = {
        {"DATA\\SCENES\\intro.scn_txt", "/game", "DATA\\SCENES\\"},
        {"/GAME/data/scenes/intro.scn_txt", "/game", "data/scenes/"},
        {"\\game\\DATA\\intro.scn_txt", "/game", "DATA\\"},
        {"\\DATA\\intro.scn_txt", "/game", "DATA\\"},
        {"intro.scn_txt", "/game", ""},
        {"/gamer/x/intro.scn_txt", "/game", "r/x/"},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(ActorFolderOfStream(c.stream, c.root), c.folder) << c.stream;
}

TEST_F(CineObjectsTest, ActorWithMissingGraphReadsAndIsReported)
{
    CCinematicsActor actor(&m_world->Scene());
    actor.SetName("hero");
    std::string text = WriteRecord(actor);
    // The last two empty strings in the record are the file name and the folder, each on its own
    // line: five characters with the line break. They are replaced in that order, with the
    // backslashes escaped for the text lexer.
    text.replace(text.rfind("\"\"\n\"\""), 5, "\"missing.manim\" \"DATA\\\\MANIMATIONS\\\\\"");
    TakeErrors();
    // A graph that cannot be loaded does not fail the read: the actor keeps its file name and
    // folder, and the loss shows as an error line and a null graph.
    ASSERT_EQ(ReadRecord(actor, text), 1);
    EXPECT_EQ(actor.GetPath(), "DATA\\MANIMATIONS\\missing.manim");
    EXPECT_THAT(TakeErrors(), HasSubstr("error loading \"DATA\\MANIMATIONS\\missing.manim\""));
    EXPECT_EQ(actor.GetGraph(), nullptr);
    // Validate is where the missing graph counts as a failure; its message names the actor as well
    // as the path.
    EXPECT_EQ(actor.Validate(&actor), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("\"hero\" cinematics \"DATA\\MANIMATIONS\\missing.manim\" cannot be loaded"));

    // Both forms keep the folder's closing backslash.
    for (int binary = 0; binary < 2; ++binary) {
        CCinematicsActor read(&m_world->Scene());
        // The actor now holds the missing file's name and folder, so each pass writes those and
        // reads them into a new actor.
        ASSERT_EQ(ReadRecord(read, WriteRecord(actor, binary), binary), 1) << binary;
        EXPECT_STREQ(read.GetFolder(), "DATA\\MANIMATIONS\\") << binary;
        EXPECT_STREQ(read.GetFileName(), "missing.manim") << binary;
    }
}

TEST_F(CineObjectsTest, PlaceholderSequenceRoundTrips)
{
    CCinematicsSeq placeholder(&m_world->Scene());
    for (int binary = 0; binary < 2; ++binary) {
        CCinematicsSeq read(&m_world->Scene());
        EXPECT_EQ(ReadRecord(read, WriteRecord(placeholder, binary), binary), 1);
    }
    // The placeholder does check what it reads: a lone string is not a valid record, and the
    // result is 0.
    EXPECT_EQ(ReadRecord(placeholder, "\"x\""), 0);
}

}  // namespace
}  // namespace cine_test
