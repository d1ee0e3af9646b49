// The camera-script language: the load errors and lexer messages, durations, paths and their
// Hermite values, labels, CALL and WAITFOR, and the run state.
#include "cam_script_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "script/compile/script_variable.h"

#include <gmock/gmock.h>

#include <cstring>

namespace game_test {
namespace {

// Loads short camera scripts from text and steps them at chosen times, comparing the view, the
// command list, the error record and the logged lines with hand-computed values. Load builds a new
// interpreter, so done flags and the time offset never pass from one script to the next, while
// successive Runs after one Load share them and their order counts. Script seconds are scaled by
// 0.9, so a duration of 10 lasts 9. The position names come from AddSquare, which has to run
// before Load because unknown names already fail there.
TEST_F(CamScriptTest, EachLoadErrorHasItsCodeLineAndText)
{
    AddSquare();
    const struct {
        const char* text;
        int code;
        int line;
        const char* error_text;
    } kCases[] = {
        {"// intro\n\nstart: MOVE \"a\" \"nowhere\" 1", 1, 2, "nowhere"},
        {"start: MOVE \"nowhere\" \"a\" 1", 1, 0, "nowhere"},
        {"start: 5", 3, 0, ""},
        {"HALT\n  :", 3, 1, ""},
        {"CALL \"door\" 5 \"x\"", 3, 0, ""},
        {"WAITFOR guard\nMOVE", 3, 1, ""},
        {"start\nMOVE", 4, 1, ""},
        {"start: MOVE \"a\" \"b\" \"ten\"", 5, 0, ""},
        {"STAY \"a\"\n", 5, 1, ""},
        {"STAY 3", 6, 0, ""},
        {"MOVE 3", 7, 0, ""},
        {"MOVE \"a\"\n3", 8, 1, ""},
        {"x: HALT\nstart: STAY \"a\" 1\nx: HALT", 9, 2, "x"},
    };
    // Lines count from zero: the first case has a comment and a blank line before its MOVE, so it
    // reports 2. The line is where reading stopped, not where the command began: STAY "a" followed
    // by a newline lacks its duration and reports 1.
    for (const auto& c : kCases) {
        EXPECT_EQ(Load(c.text), 0) << c.text;
        EXPECT_EQ(m_error.code, c.code) << c.text;
        EXPECT_EQ(m_error.line, c.line) << c.text;
        EXPECT_EQ(m_error.text, c.error_text) << c.text;
        EXPECT_TRUE(m_interp->GetCommands().empty()) << "nothing kept: " << c.text;
    }
    // Only the two unknown positions reach the log; the other load errors are reported through
    // m_error alone.
    EXPECT_EQ(TakeErrors(), "Error: Camera - unknown camera position 'nowhere'\n"
                            "Error: Camera - unknown camera position 'nowhere'\n");

    // Code 2: the file cannot be opened.
    CSInterpret interp(m_game.get(), m_engine.get());
    EXPECT_EQ(interp.Load(m_scene.get(), "DATA\\SCRIPTS\\CAMERAS\\missing.cam", &m_error), 0);
    EXPECT_EQ(m_error.code, 2);
    EXPECT_EQ(m_error.text, "DATA\\SCRIPTS\\CAMERAS\\missing.cam");
    EXPECT_EQ(TakeErrors(), "Cannot open camera script 'DATA\\SCRIPTS\\CAMERAS\\missing.cam'\n");
}

TEST_F(CamScriptTest, LexicalErrorsPrintTheirMessageAndEndTheScript)
{
    AddSquare();
    // 300 characters are too many for the lexer both as a bare word and as a quoted string, which
    // the expected messages show.
    const std::string long_word(300, 'w');
    const std::string long_string = "\"" + std::string(300, 's') + "\"";
    const struct {
        // A std::string rather than a pointer, because some rows are concatenated from temporaries
        // that would be gone before the loop reads them.
        std::string text;
        int loads;
        size_t commands;
        int code;
        const char* message;
    } kCases[] = {
        // Where a command may start the script ends there; the commands before stand.
        {"start: STAY \"a\" 1\nHALT\n\"abc", 1, 2, 0, "parse_error: STRING: unexpected end of file.\n"},
        {"start: HALT\n" + long_word, 1, 1, 0, "lex_error: symbol too long\n"},
        {"start: HALT\n\n" + long_string, 1, 1, 0, "parse_error: string started on line 3 too long\n"},
        // Inside a command's arguments the command's own code applies.
        {"start: MOVE \"a\" \"b", 0, 0, 8, "parse_error: STRING: unexpected end of file.\n"},
        {"start: STAY " + long_string + " 1", 0, 0, 6, "parse_error: string started on line 1 too long\n"},
    };
    for (const auto& c : kCases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Load(c.text), c.loads) << c.text;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.text;
        // A script cut short keeps what was complete, such as STAY and HALT in the first case,
        // whereas a failed load keeps no commands.
        EXPECT_EQ(m_interp->GetCommands().size(), c.commands) << c.text;
        EXPECT_EQ(m_error.code, c.code) << c.text;
    }
}

TEST_F(CamScriptTest, KeywordsInAnyCaseAndDurationsScaledByNineTenths)
{
    AddSquare();
    ASSERT_EQ(Load("// a glide\nstart: move \"a\" \"b\" 10 \"\"\nHalt\n"), 1) << m_error.code;
    // 10 × 0.9 = 9; the HALT adds nothing.
    EXPECT_FLOAT_EQ(m_interp->GetLabelDuration("start"), 9.0f);
    // The MOVE lasts 9 s: at 9 it still glides (at its end key), after it the HALT finishes.
    CSInterpret::t_view view = Run(9.0f);
    EXPECT_EQ(view.finished, 0);
    ExpectVec(view.position, Vec3(10, 0, 0));
    view = Run(9.01f);
    EXPECT_EQ(view.finished, 1);
    ExpectVec(view.position, Vec3(10, 0, 0));
    EXPECT_FLOAT_EQ(view.roll, 0.25f) << "past a MOVE the outputs are its to-position's";
    ExpectVec(view.target, Vec3(0, 0, 0));
}

TEST_F(CamScriptTest, ALabelledHaltFinishesAtOnceAndAnUnknownLabelAnswersNothing)
{
    AddSquare();
    ASSERT_EQ(Load("start: HALT\nSTAY \"a\" 5"), 1);
    EXPECT_EQ(Run(0.0f).finished, 1);
    ASSERT_EQ(Load("other: STAY \"a\" 5"), 1);
    // The second argument is the answer expected of Execute: 0, since this script has only the
    // label "other" and Run asks for "start".
    EXPECT_EQ(Run(0.0f, 0).finished, 0);
    EXPECT_EQ(Run(100.0f, 0).finished, 0);
}

TEST_F(CamScriptTest, JoinedMovesShareOnePathAndOthersStartTheirOwn)
{
    AddSquare();
    // A MOVE joins the path before it when it directly follows a MOVE that ended on its
    // from-position. Here a to b and b to c join; c to d does not, although it starts at c,
    // because the STAY lies between.
    ASSERT_EQ(Load("start: MOVE \"a\" \"b\" 10\nMOVE \"b\" \"c\" 20\nSTAY \"c\" 1\nMOVE \"c\" \"d\" 5\n"
                   "MOVE \"a\" \"b\" 1"),
              1);
    const auto& paths = m_interp->GetPaths();
    ASSERT_EQ(paths.size(), 3u) << "the STAY ends the first path; a -> b after c -> d starts one";
    auto times = [](const CCamPath& path) {
        std::vector<float> result;
        for (const t_cam_key& key : path.GetKeys())
            result.push_back(key.v[t_cam_key::TIME]);
        return result;
    };
    // 10 × 0.9 = 9, then 9 + 20 × 0.9 = 27. Each new path counts its key times from 0 again, so
    // the next one ends at 5 × 0.9 = 4.5.
    EXPECT_THAT(times(paths[0]), testing::ElementsAre(0.0f, 9.0f, 27.0f));
    EXPECT_THAT(times(paths[1]), testing::ElementsAre(0.0f, 4.5f));
    EXPECT_THAT(times(paths[2]), testing::ElementsAre(0.0f, testing::FloatEq(0.9f)));
    // The second MOVE begins 9 s into the path it shares with the first.
    EXPECT_FLOAT_EQ(m_interp->GetCommands()[1].path_start, 9.0f);
}

TEST_F(CamScriptTest, APathPositionIsTheHermiteBlendOfTheKochanekBartelsTangents)
{
    AddSquare();
    ASSERT_EQ(Load("start: MOVE \"a\" \"b\" 10\nMOVE \"b\" \"c\" 10"), 1);
    // Keys at 0, 9, 18. Key a's outgoing tangent: weight 2 × (b - a) / 2 = (10, 0, 0); key b's
    // incoming tangent: weight 2 × 9 / 18 = 1 × ((b - a) + (c - b)) / 2 = (5, 0, 5). At s = 0.5:
    // 0.5 a + 0.125 (10, 0, 0) + 0.5 b - 0.125 (5, 0, 5).
    const CSInterpret::t_view view = Run(4.5f);
    // x = 1.25 + 5 - 0.625 = 5.625 and z = -0.625: the curve swings slightly away from c before it
    // turns towards it.
    ExpectVec(view.position, Vec3(5.625f, 0.0f, -0.625f));
    // Without a look-at object the target lies one unit along the path's yaw and pitch.
    EXPECT_NEAR(Vec3Length(Vec3Sub(view.target, view.position)), 1.0f, 1e-4f);
    // The second segment ends on c.
    ExpectVec(Run(18.0f).position, Vec3(10, 0, 10));
}

TEST_F(CamScriptTest, AZeroDurationGivesTheLaterKeyAndNoNotANumber)
{
    AddSquare();
    // The joined path has keys at 0, 0, 0 and 9, so the first two segments have no length in time.
    // Dividing by that length, for the blend fraction or a tangent weight, would give 0 / 0.
    ASSERT_EQ(Load("start: MOVE \"a\" \"b\" 0\nMOVE \"b\" \"c\" 0\nMOVE \"c\" \"d\" 10"), 1);
    // The times cover the shared start, the inside and the end of the only segment that lasts, c
    // to d.
    for (float time : {0.0f, 0.5f, 4.5f, 9.0f}) {
        const CSInterpret::t_view view = Run(time);
        for (float value : {view.position.x, view.position.y, view.position.z, view.target.x, view.target.y})
            EXPECT_FALSE(std::isnan(value)) << "at " << time;
    }
    // The first MOVE evaluates to its later key.
    ExpectVec(Run(0.0f).position, Vec3(10, 0, 0));
    ExpectVec(Run(9.0f).position, Vec3(0, 5, 10));
}

TEST_F(CamScriptTest, LookAtObjectsAndStayPlaceTheTarget)
{
    AddSquare();
    AddObject("lamp", Vec3(3, 4, 5));
    // The commands end at 0.9, 0.9 + 9 = 9.9 and 9.9 + 0.9 = 10.8, so the steps below fall in the
    // first STAY, the MOVE, the second STAY and past the end.
    ASSERT_EQ(Load("start: STAY \"d\" 1 \"lamp\" \"ignored\"\nMOVE \"a\" \"b\" 10 \"lamp\"\nSTAY \"b\" 1\n"), 1);
    CSInterpret::t_view view = Run(0.5f);
    ExpectVec(view.position, Vec3(0, 5, 10));
    ExpectVec(view.target, Vec3(3, 4, 5));
    EXPECT_FLOAT_EQ(view.roll, 0.5f);
    view = Run(2.0f);
    ExpectVec(view.target, Vec3(3, 4, 5));
    // The roll of a is 0 and that of b is 0.25, so 0.5 can only come from the STAY on d.
    EXPECT_FLOAT_EQ(view.roll, 0.5f) << "a MOVE keeps the roll written before it";
    view = Run(10.5f);
    // Without a look-at object the STAY takes the target of b itself, the origin.
    ExpectVec(view.target, Vec3(0, 0, 0));
    EXPECT_EQ(view.finished, 0);
    EXPECT_EQ(Run(10.9f).finished, 1) << "past the last command";
}

TEST_F(CamScriptTest, StayOnAVanishedPositionHaltsWithItsMessage)
{
    AddSquare();
    ASSERT_EQ(Load("start: STAY \"c\" 1\nSTAY \"a\" 1"), 1);
    // Deleted only after Load, which would otherwise fail with code 1. The STAY looks its position
    // up again when it runs.
    m_scene->DeleteObject(m_scene->FindObjectByName("c"));
    EXPECT_EQ(Run(0.5f, 0).finished, 0) << "the active STAY answers 0";
    // At 1.0 the STAY on "a" would be active, from 0.9 to 1.8, but the failed command has halted
    // the script, so it reports finished instead.
    EXPECT_EQ(Run(1.0f).finished, 1);
    EXPECT_EQ(TakeErrors(), "CSInterpret::GetCamera():: cmd STAY : error executing. Unknown camera position "
                            "\"c\". Halted.\n");
}

TEST_F(CamScriptTest, WaitForHoldsTheScriptAndShiftsTheTimeBehindIt)
{
    AddSquare();
    CScriptedGameObject* guard = AddGuard();
    guard->SetGlobal("ready", SVT_INT, 0);
    ASSERT_EQ(Load("start: STAY \"a\" 1\nWAITFOR \"guard\" ready\nSTAY \"b\" 10\nHALT"), 1);
    // The wait starts at the first step that reaches the WAITFOR, not at the exact end of the
    // STAY. That end is 0.9, but the step is 1.0, which is why the wait counts from 0.1.
    for (float time : {0.0f, 0.5f, 1.0f, 2.0f, 3.0f}) {
        const CSInterpret::t_view view = Run(time);
        EXPECT_EQ(view.finished, 0);
        ExpectVec(view.position, Vec3(0, 0, 0));
    }
    // Set between the steps 3.0 and 4.0, so the wait ends at 4.0, the next time the script looks.
    guard->m_script.GetGlobalBlock()->FindVariable("ready")->m_value.i = 1;
    Run(4.0f);
    // The wait began at script time 0.1 (step 1.0) and ended at 3.1 (step 4.0).
    EXPECT_FLOAT_EQ(m_interp->GetTimeOffset(), -3.0f);
    CSInterpret::t_view view = Run(4.5f);
    // 4.5 - 3 - 0.9 = 0.6 s into the STAY on b.
    ExpectVec(view.position, Vec3(10, 0, 0));
    EXPECT_EQ(Run(12.8f).finished, 0);
    EXPECT_EQ(Run(12.95f).finished, 1) << "the STAY of 9 s ends at 0.9 + 3 + 9";
    EXPECT_EQ(m_interp->GetLineAtTime("start", 5.0f), 2) << "waits are ignored";

    // A variable that is 1 from the start completes in the first step.
    ASSERT_EQ(Load("start: WAITFOR guard ready\nSTAY \"b\" 10"), 1);
    Run(0.0f);
    // The variable is still 1 from above, and a wait that ends in the step it begins shifts
    // nothing.
    EXPECT_EQ(m_interp->GetCommands()[0].done, 1);
    EXPECT_FLOAT_EQ(m_interp->GetTimeOffset(), 0.0f);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(CamScriptTest, WaitForWithoutItsVariableOrWithAnotherTypeHalts)
{
    AddSquare();
    CScriptedGameObject* guard = AddGuard();
    guard->SetGlobal("speed", SVT_FLOAT, 0);
    const struct {
        const char* text;
        const char* error;
    } kCases[] = {
        {"start: WAITFOR guard speed", "CSInterpret::GetCamera():: cmd WAITFOR : object \"guard\" : invalid variable "
                                       "\"speed\" type, halted\n"},
        {"start: WAITFOR guard ready", "CSInterpret::GetCamera():: cmd WAITFOR : object \"guard\" has no global "
                                       "variable \"ready\", halted\n"},
        {"start: WAITFOR nobody ready", "CSInterpret::GetCamera():: cmd WAITFOR : object \"nobody\" has no global "
                                        "variable \"ready\", halted\n"},
    };
    for (const auto& c : kCases) {
        ASSERT_EQ(Load(c.text), 1);
        // A halted WAITFOR still answers 1 and reports finished, unlike the STAY on a vanished
        // position, which answers 0.
        EXPECT_EQ(Run(0.0f).finished, 1) << c.text;
        EXPECT_EQ(TakeErrors(), c.error);
    }
    // Without a game every WAITFOR passes.
    CSInterpret interp(nullptr, m_engine.get());
    const std::string text = "start: WAITFOR nobody ready\nSTAY \"a\" 1";
    CSourceMem source;
    source.SetData(text.data(), text.size());
    ASSERT_EQ(interp.LoadSource(m_scene.get(), &source, &m_error), 1);
    CSInterpret::t_view view;
    EXPECT_EQ(interp.Execute(m_scene.get(), "start", 0.0f, &view), 1);
    // "nobody" does not exist and would halt the script with a game; here the STAY behind it is
    // reached.
    EXPECT_EQ(view.finished, 0);
}

TEST_F(CamScriptTest, CallInvokesTheEntityEventOncePerResetOrLogsWhyNot)
{
    AddSquare();
    const char* const kRelay = R"({
        events
        {
            { event_id "Open" "" }
        }
        properties
        {
        }
    })";
    std::unique_ptr<CEntityDef> def = entity_stand_ins::ReadDef("relay", kRelay);
    ASSERT_NE(def, nullptr);
    // The def pointer keeps ownership, and it stays in scope through the last Run.
    m_scene->Add("door")->SetEntity(def.get());
    // An object without an entity, to tell that failure from "nobody", where the object itself is
    // absent.
    m_scene->Add("wall");
    std::string many;
    // 65 numbers must fail to parse as parameters, where the three of the first CALL pass.
    for (int i = 0; i < 65; ++i)
        many += "1 ";
    // CALLs take no time, so the five run in the step at 0. The first succeeds silently and the
    // other four log one line each, in script order; "Close" fails because the definition has only
    // "Open".
    const std::string script = "start: CALL door Open \"1 2.5 open\"\nCALL nobody Open x\nCALL wall Open x\n"
                               "CALL door Open \"" + many + "\"\nCALL door Close x\nSTAY \"a\" 5";
    ASSERT_EQ(Load(script), 1);
    EXPECT_EQ(Run(0.0f).finished, 0);
    EXPECT_EQ(TakeErrors(), "CSInterpret::GetCamera():: cmd CALL : cannot find object \"nobody\"\n"
                            "CSInterpret::GetCamera():: cmd CALL: object \"wall\" has no entity\n"
                            "CSInterpret::GetCamera():: cmd CALL: error parsing params \"" + many + "\"\n"
                            "CSInterpret::GetCamera():: cmd CALL: error invoking entity event \"door\"::\"Close\"\n");
    Run(1.0f);
    EXPECT_TRUE(TakeErrors().empty()) << "each CALL runs once per reset";
    // Reset makes the CALLs due again, so the step at 0 logs their failures a second time.
    m_interp->Reset();
    Run(0.0f);
    EXPECT_FALSE(TakeErrors().empty());
}

TEST_F(CamScriptTest, TheRunStateRoundTripsAndStopsAtAWrongToken)
{
    AddSquare();
    CScriptedGameObject* guard = AddGuard();
    guard->SetGlobal("ready", SVT_INT, 0);
    ASSERT_EQ(Load("start: CALL nobody e p\nSTAY \"a\" 1\nWAITFOR guard ready\nSTAY \"b\" 1"), 1);
    Run(0.0f);
    // This step starts the wait at 2.0 - 0.9 = 1.1; the step at 3.5 ends it at 2.6, which gives
    // the offset of -1.5 checked below.
    Run(2.0f);
    guard->m_script.GetGlobalBlock()->FindVariable("ready")->m_value.i = 1;
    Run(3.5f);
    TakeErrors();
    COStreamMem out;
    out.SetMode(0, &g_TextLexer);
    ASSERT_EQ(m_interp->WriteState(&out), 1);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    const std::string written(reinterpret_cast<const char*>(bytes), length);

    // A copy, not a reference: the Reset below would change the very values to compare with.
    const auto before = m_interp->GetCommands();
    const float offset = m_interp->GetTimeOffset();
    // Clears the run state, so the values compared afterwards must come from ReadState.
    m_interp->Reset();
    CSourceMem source;
    source.SetData(written.data(), written.size());
    CIStream in;
    in.OpenSource("state", &source, &g_TextLexer, 0);
    ASSERT_EQ(m_interp->ReadState(&in), 1) << written;
    EXPECT_FLOAT_EQ(m_interp->GetTimeOffset(), offset);
    EXPECT_FLOAT_EQ(offset, -1.5f);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(m_interp->GetCommands()[i].done, before[i].done) << i;
        EXPECT_FLOAT_EQ(m_interp->GetCommands()[i].wait_start, before[i].wait_start) << i;
    }
    // Only the first INTEGER's kind is checked; reals may be written as integers.
    const struct {
        const char* text;
        int answer;
    } kStates[] = {{"{ 7 -1 1 1 0 }", 1}, {"{ 1 0.5 1 \"x\" 2 }", 0}, {"{ \"one\" }", 0}, {"{ 1 -1 1 1 0.5 ", 0}};
    for (const auto& c : kStates) {
        CSourceMem state;
        state.SetData(c.text, std::strlen(c.text));
        CIStream state_in;
        state_in.OpenSource("state", &state, &g_TextLexer, 0);
        EXPECT_EQ(m_interp->ReadState(&state_in), c.answer) << c.text;
    }
}

TEST_F(CamScriptTest, LabelQueriesWalkTheCommands)
{
    AddSquare();
    ASSERT_EQ(Load("intro: STAY \"a\" 10\n\nMOVE \"a\" \"b\" 10\nHALT\nSTAY \"c\" 50\n"
                   "start: CALL door Open x\n// gap\n\nend: STAY \"d\" 1"),
              1);
    std::vector<std::string> labels;
    m_interp->EnumLabels(&labels);
    // In alphabetical order, not in script order.
    EXPECT_THAT(labels, testing::ElementsAre("end", "intro", "start"));
    EXPECT_EQ(m_interp->GetLabelLine("start"), 5);
    EXPECT_EQ(m_interp->GetLabelLine("end"), 8);
    EXPECT_EQ(m_interp->GetLabelLine("none"), -1);
    // 9 + 9 = 18; the STAY on c behind the HALT does not count.
    EXPECT_FLOAT_EQ(m_interp->GetLabelDuration("intro"), 18.0f) << "up to the first HALT";
    EXPECT_FLOAT_EQ(m_interp->GetLabelDuration("none"), 0.0f);
    const struct {
        const char* label;
        float time;
        int line;
    } kLines[] = {{"intro", 0.0f, 0}, {"intro", 9.0f, 0}, {"intro", 9.5f, 2}, {"intro", 30.0f, 3},
                  {"start", 0.5f, 8}, {"start", 2.0f, -1}, {"none", 0.0f, -1}};
    for (const auto& c : kLines)
        EXPECT_EQ(m_interp->GetLineAtTime(c.label, c.time), c.line) << c.label << " " << c.time;
    const struct {
        int line;
        const char* label;
    } kAtLine[] = {{0, "intro"}, {1, "intro"}, {4, "intro"}, {5, "start"}, {6, "end"}, {9, ""}};
    // A line belongs to the nearest label at or above it, blank lines and commands behind a HALT
    // included; a line past the script has none.
    for (const auto& c : kAtLine)
        EXPECT_EQ(m_interp->GetLabelAtLine(c.line), c.label) << c.line;
}

}  // namespace
}  // namespace game_test
