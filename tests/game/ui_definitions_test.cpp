// UI definition files: the keys, their types and defaults, child order, the
// failure table and its messages, redefinitions across files, the summary
// line and box; the manager's dialogs, focus, ZOrder, input modes and hooks.
#include "ui_fixture.h"

using namespace ui_test;

namespace {

// Each value in a definition block is followed by a quoted comment, here the empty "" after lbl.
// Text put in place of %s must bring its own, as in FontWidth 12.5 "".
const char* const kLabelBlock = "label { ID lbl \"\" %s }\n";

// Anything past 511 characters is cut, closing brace included, so the keys must stay short for the
// block to parse.
std::string Label(const std::string& keys)
{
    char text[512];
    std::snprintf(text, sizeof(text), kLabelBlock, keys.c_str());
    return text;
}

}  // namespace

TEST_F(UiTest, WhitespaceFileLoadsAndDefinesNothing)
{
    // A file with no blocks still counts as loaded, hence 1 file and 0 errors.
    ASSERT_TRUE(Init({{"blank.ui", " \n\t \n"}}));
    EXPECT_TRUE(m_mgr->GetControls().empty());
    EXPECT_NE(AllLines().find("1 UI definition file(s) loaded, 0 error(s)"), std::string::npos);
}

TEST_F(UiTest, KeysReadByTypeWithDefaults)
{
    // Each case sets one key, so the other column shows that key's default: width 12 and colour
    // 0xFFFF0000. Numbers may be bare or quoted, while a word that is no number, such as green,
    // leaves the colour at its default.
    struct t_case {
        const char* keys;
        float font_width;
        uint32_t colour;
    } cases[] = {
        {"FontWidth 12.5 \"\"", 12.5f, 0xFFFF0000},
        {"FontWidth 12 \"\"", 12.0f, 0xFFFF0000},
        {"FontWidth \"12px\" \"\"", 12.0f, 0xFFFF0000},
        {"FontWidth \"7.25\" \"\"", 7.25f, 0xFFFF0000},
        {"CaptionColor \"0xFF00FF00\" \"\"", 12.0f, 0xFF00FF00},
        {"CaptionColor green \"\"", 12.0f, 0xFFFF0000},
    };
    ASSERT_TRUE(Init({}));
    for (const t_case& c : cases) {
        // WriteUi takes the bare file name, the loader the full path. Every pass rewrites the same
        // file and loads it into the same manager.
        WriteUi("a.ui", Label(c.keys));
        ASSERT_TRUE(m_mgr->LoadDefinitionFile("DATA\\SCRIPTS\\GUI\\a.ui"));
        // Looked up again in each pass, because the load has just defined lbl anew.
        auto* label = Ctrl<CUICtrlTextLabel>("lbl");
        ASSERT_NE(label, nullptr) << c.keys;
        EXPECT_EQ(label->GetFontWidth(), c.font_width) << c.keys;
        EXPECT_EQ(label->GetCaptionColor(), c.colour) << c.keys;
    }
}

TEST_F(UiTest, CaptionWithoutCommentBreaksTheBlock)
{
    // After STR_X the parser meets FontWidth where the quoted comment belongs, so the second block
    // fails. Init still succeeds: a broken definition file is logged and counted, not fatal.
    ASSERT_TRUE(Init({{"a.ui", "label { ID ok \"\" }\nlabel { ID lbl \"\" Caption STR_X FontWidth 12 \"\" }\n"}}));
    EXPECT_NE(m_mgr->GetControl("ok"), nullptr) << "controls read before the error stay";
    EXPECT_EQ(m_mgr->GetControl("lbl"), nullptr);
    const std::string lines = AllLines();
    EXPECT_NE(lines.find("CUIMgr: syntax error in \"DATA\\SCRIPTS\\GUI\\a.ui\" on 2"), std::string::npos) << lines;
    EXPECT_NE(lines.find("1 UI definition file(s) loaded, 1 error(s)"), std::string::npos);
}

TEST_F(UiTest, ButtonFlagAndAlignmentOrder)
{
    // The presence of Button and of the Align keys decides, not their value: Button 0 makes a
    // button and AlignRight x aligns right. Alignment is 0 for left, 1 for centre and 2 for right,
    // and label l lists AlignLeft between the others to show that file order does not choose the
    // winner.
    ASSERT_TRUE(Init({{"a.ui", "label { ID b \"\" Button 0 \"\" }\n"
                               "label { ID l \"\" AlignRight 1 \"\" AlignLeft 1 \"\" AlignCenter 1 \"\" }\n"
                               "label { ID r \"\" AlignRight x \"\" }\n"}}));
    EXPECT_TRUE(Ctrl("b")->IsButton());
    EXPECT_EQ(Ctrl("l")->GetAlign(), 0) << "AlignLeft wins";
    EXPECT_EQ(Ctrl("r")->GetAlign(), 2);
    EXPECT_EQ(Ctrl("b")->GetAlign(), 1) << "centre by default";
}

TEST_F(UiTest, ItemsSortByNameUnnamedFirstInFileOrder)
{
    // The name in parentheses is the sort key, not the control's ID. The file lists b, a, u1, u2,
    // and the menu must give u1, u2, a, b: the unnamed pair keeps its file order and the named
    // pair is swapped.
    ASSERT_TRUE(Init({{"a.ui", "label { ID a \"\" }\nlabel { ID b \"\" }\nlabel { ID u1 \"\" }\nlabel { ID u2 \"\" }\n"
                               "menu { ID m \"\" { (Items)\n"
                               " { (b) Item b \"\" }\n { (a) Item a \"\" }\n { Item u1 \"\" }\n { Item u2 \"\" }\n"
                               "} }\n"}}));
    auto* menu = Ctrl<CUICtrlMenu>("m");
    ASSERT_EQ(menu->GetItemCount(), 4);
    const char* expected[] = {"u1", "u2", "a", "b"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(menu->GetItemControl(i)->GetName(), expected[i]);
}

TEST_F(UiTest, FailureTable)
{
    // The message is matched as a part of the error text, and only the first case pins path and
    // line. The positions in the Item, Event, Action message count from zero: Nope is in the
    // second action block of the first event of the second item, which gives 1, 0, 1.
    struct t_case {
        const char* text;
        const char* message;
    } cases[] = {
        {"42 { }\n", "syntax error in \"DATA\\SCRIPTS\\GUI\\a.ui\" on 1"},
        {"button { ID x \"\" }\n", "syntax error"},
        {"label { Caption a \"\" }\n", "syntax error"},
        {"label { ID x \"\" \n", "syntax error"},
        {"menu { ID m \"\" { (Items) { PosX 1 \"\" } } }\n", "syntax error"},
        {"menu { ID m \"\" { (Items) { Item a \"\" } { Item b \"\" { (Events) { (EventOnMouseClick) { Action \"x\" \"\" } "
         "{ Nope 1 \"\" } } } } } }\n",
         "CUIMgr : Couldn't find Item 1, Event 0, Action 1"},
        {"dlg { ID d \"\" { (Events) { (EventOnDraw) { Nope 1 \"\" } } }\n", "syntax error"},
    };
    for (const t_case& c : cases) {
        WriteUi("a.ui", c.text);
        EXPECT_FALSE(m_mgr->LoadDefinitionFile("DATA\\SCRIPTS\\GUI\\a.ui")) << c.text;
        const std::string errors = Errors();
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.text << errors;
        // Two cases use ID x, the unknown kind button and the label without its closing brace.
        // Neither may leave a control behind.
        EXPECT_EQ(m_mgr->GetControl("x"), nullptr);
    }
}

TEST_F(UiTest, RedefinitionAcrossFilesKeepsTheLaterOneAndCountsNoError)
{
    ASSERT_TRUE(Init({{"a.ui", "label { ID same \"\" Caption FIRST \"\" }\n"},
                      {"b.ui", "\nlabel { ID Same \"\" Caption SECOND \"\" }"}}));
    EXPECT_EQ(Ctrl<CUICtrlTextLabel>("SAME")->GetCaptionKey(), "SECOND");
    const std::string lines = AllLines();
    EXPECT_NE(lines.find("CUIMgr: redefinition of ui control \"Same\" in DATA\\SCRIPTS\\GUI\\b.ui on line 2"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("2 UI definition file(s) loaded, 0 error(s)"), std::string::npos);
}

TEST_F(UiTest, ErrorsCountedPerFileAndReportedOnce)
{
    // A label without an ID and a stray brace give one error each, and neither stops the next file
    // from loading.
    ASSERT_TRUE(Init({{"a.ui", "label { }\n"}, {"b.ui", "}"}, {"c.ui", "label { ID fine \"\" }\n"}}));
    EXPECT_NE(m_mgr->GetControl("fine"), nullptr);
    const std::string lines = AllLines();
    EXPECT_NE(lines.find("3 UI definition file(s) loaded, 2 error(s)"), std::string::npos) << lines;
    // Comparing the whole list proves that one message carries the total, rather than one message
    // per file.
    EXPECT_EQ(m_services.m_shown, (std::vector<std::string>{"Found 2 error(s) while parsing UI definition files."}));
    EXPECT_NE(lines.find("CUIMgr : error processing \"DATA\\SCRIPTS\\GUI\\b.ui\""), std::string::npos);
}

TEST_F(UiTest, InitFailsWithoutScriptOrListing)
{
    CUIMgr bare(nullptr, &m_draw);
    EXPECT_FALSE(bare.Init()) << "no script";
    // The script has to be in place before Init. No definition file is written, so only the script
    // separates this success from the failure above.
    GiveScript("OnCreate { }\n");
    EXPECT_TRUE(m_mgr->Init()) << "an empty folder lists nothing";
}

// ---- manager ----

namespace {

// Each dialog holds one label with its own caption key and its own click command, so a test can
// tell from the drawn text and the recorded command which dialog was drawn or clicked. The ZOrder
// values are 1, 5 and -1.
const char* const kDialogs =
    "label { ID l1 \"\" Caption K1 \"\" }\nlabel { ID l5 \"\" Caption K5 \"\" }\n"
    "label { ID lm \"\" Caption KM \"\" }\n"
    "dlg { ID d1 \"\" ZOrder 1 \"\" { (Items) { Item l1 \"\" { (Events) { (EventOnMouseClick) { Action one \"\" } } } } } }\n"
    "dlg { ID d5 \"\" ZOrder 5 \"\" { (Items) { Item l5 \"\" { (Events) { (EventOnMouseClick) { Action five \"\" } } } } } }\n"
    "dlg { ID dm \"\" ZOrder -1 \"\" { (Items) { Item lm \"\" { (Events) { (EventOnMouseClick) { Action minus \"\" } } } } } }\n";

}  // namespace

TEST_F(UiTest, NoDialogRendersAnEmptyFrameAndTakesNoInput)
{
    ASSERT_TRUE(Init({{"a.ui", kDialogs}}));
    // Drops the calls recorded so far, so the exact list below holds one frame only.
    m_draw.Take();
    EXPECT_EQ(m_mgr->Render(0.0f), 1);
    EXPECT_EQ(m_draw.Take(), (std::vector<std::string>{"sampler+ 0 1", "sampler+ 1 1", "sampler+ 2 2",
                                                       "resolution 0 0", "commit", "sampler- 0", "sampler- 1",
                                                       "sampler- 2"}));
    EXPECT_FALSE(Action(CUICtrlBase::kActionClick));
    EXPECT_FALSE(Action(CUICtrlBase::kActionClick, false));
    t_input_event event;
    event.type = INPUT_EVENT_MOUSE_MOVE;
    EXPECT_FALSE(m_mgr->ProcessRawInput(0.0f, event));
    EXPECT_EQ(m_mgr->GetTopDialog(), nullptr);
}

TEST_F(UiTest, ZOrderDecidesDrawingInputAndTopWithUnsignedOrder)
{
    // Each caption gets a distinct text, by which the drawing order is recognised below.
    m_engine->m_strings.m_texts = {{"K1", u"1"}, {"K5", u"5"}, {"KM", u"m"}};
    ASSERT_TRUE(Init({{"a.ui", kDialogs}}));
    // None of the labels has a position key, so they lie on top of each other and this one point
    // tests which dialog is asked first.
    m_game->SetCursor(10, 10);
    m_mgr->ShowDialog(Dlg("d5"), 0);
    // Shown last but with ZOrder 1, d1 must not displace d5: the order of the ShowDialog calls
    // does not decide.
    m_mgr->ShowDialog(Dlg("d1"), 0);
    EXPECT_EQ(m_mgr->GetTopDialog(), Dlg("d5"));
    EXPECT_TRUE(Action(CUICtrlBase::kActionClick));
    m_mgr->ShowDialog(Dlg("dm"), 0);
    EXPECT_EQ(m_mgr->GetTopDialog(), Dlg("dm")) << "ZOrder -1 is above 5";
    EXPECT_TRUE(Action(CUICtrlBase::kActionClick));
    // One command per click: the topmost dialog consumes it, and those below do not run theirs.
    EXPECT_EQ(m_engine->m_commands, (std::vector<std::string>{"five", "minus"}));
    EXPECT_EQ(m_game->m_clicks, 2);
    m_draw.Take();
    m_mgr->Render(0.0f);
    // Drawing runs from the lowest ZOrder to the highest, so the dialog that gets input first is
    // painted last, over the others.
    const auto texts = m_draw.Take("text");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("'1'"), std::string::npos);
    EXPECT_NE(texts[1].find("'5'"), std::string::npos);
    EXPECT_NE(texts[2].find("'m'"), std::string::npos);
}

TEST_F(UiTest, ModalDialogKeepsActionsFromLowerDialogsButConsumesMouseMoves)
{
    ASSERT_TRUE(Init({{"a.ui", "slider { ID s \"\" SizeX 100 \"\" SizeY 10 \"\" }\n"
                               "dlg { ID low \"\" ZOrder 1 \"\" { (Items) { Item s \"\" } } }\n"
                               "dlg { ID top \"\" ZOrder 2 \"\" }\n"}}));
    m_mgr->ShowDialog(Dlg("low"), 0);
    // The middle of the 100 by 10 slider.
    m_game->SetCursor(50, 5);
    EXPECT_TRUE(Action(CUICtrlBase::kActionClick)) << "the slider below takes the click";
    Action(CUICtrlBase::kActionClick, false);
    // The second argument 1 makes the dialog modal; low was shown with 0.
    m_mgr->ShowDialog(Dlg("top"), 1);
    auto* slider = Ctrl<CUICtrlSlider>("s");
    // Puts the slider back to zero after the first click, so the check below depends on the second
    // click alone.
    slider->SetValue(0.0f);
    EXPECT_FALSE(Action(CUICtrlBase::kActionClick)) << "not consumed by the modal dialog";
    EXPECT_EQ(slider->GetPosition(), 0.0f) << "never reaches the lower dialog";
    t_input_event move;
    move.type = INPUT_EVENT_MOUSE_MOVE;
    EXPECT_TRUE(m_mgr->ProcessRawInput(0.0f, move));
}

TEST_F(UiTest, GrabModeRaisesTheHookAndConsumesNothing)
{
    // The hook stores the code and counts its calls. The start value -5 is no code the test sends,
    // so an unraised hook would show.
    ASSERT_TRUE(Init({}, "variables V { int code = -5; int calls = 0; }\n"
                         "C_SetButtonForAction(int c) { global.code = param.c; global.calls += 1; }\n"));
    m_mgr->SetInputMode(CUIMgr::MODE_GRAB_ACTION_CODE);
    t_input_event event;
    event.type = INPUT_EVENT_BUTTON_DOWN;
    // Mouse buttons are reported as 1000 plus the number in w[7], here 1002, which keeps them
    // apart from the keyboard scan codes in w[0].
    event.w[7] = 2;
    EXPECT_FALSE(m_mgr->ProcessRawInput(0.0f, event));
    event.type = INPUT_EVENT_KEY_DOWN;
    event.w[0] = 0;
    EXPECT_FALSE(m_mgr->ProcessRawInput(0.0f, event));
    EXPECT_EQ(Global("code"), 1002);
    EXPECT_EQ(Global("calls"), 1) << "scan code 0 raises nothing";
    EXPECT_FALSE(Action(CUICtrlBase::kActionClick));
}

TEST_F(UiTest, IgnoreInputsLastsUntilTheFirstFrameAfterAQuarterSecond)
{
    ASSERT_TRUE(Init({{"a.ui", "dlg { ID d \"\" }\n"}}));
    // A modal dialog consumes mouse moves, so a false result below can only come from the ignore
    // mode.
    m_mgr->ShowDialog(Dlg("d"), 1);
    t_input_event move;
    move.type = INPUT_EVENT_MOUSE_MOVE;
    // The clock must be set before the call, which takes its end time from it: 10 + 0.25 = 10.25.
    // That value is exact in a float, so the next step tests equality itself.
    m_game->m_real = 10.0f;
    Call("ModeIgnoreInputs", {});
    EXPECT_FALSE(m_mgr->ProcessRawInput(0.0f, move));
    m_game->m_real = 10.25f;
    m_mgr->Render(0.0f);
    EXPECT_FALSE(m_mgr->ProcessRawInput(0.0f, move)) << "not yet later than the end";
    m_game->m_real = 10.3f;
    EXPECT_FALSE(m_mgr->ProcessRawInput(0.0f, move)) << "only a frame ends the mode";
    m_mgr->Render(0.0f);
    EXPECT_TRUE(m_mgr->ProcessRawInput(0.0f, move));
}

TEST_F(UiTest, GetControlIgnoresLetterCase)
{
    ASSERT_TRUE(Init({{"a.ui", "label { ID MainTitle \"\" }\n"}}));
    // Needed beside the next check, which two null results would also satisfy.
    EXPECT_NE(m_mgr->GetControl("MainTitle"), nullptr);
    EXPECT_EQ(m_mgr->GetControl("maintitle"), m_mgr->GetControl("MAINTITLE"));
    EXPECT_EQ(m_mgr->GetControl(""), nullptr);
    EXPECT_EQ(m_mgr->GetControl(nullptr), nullptr);
}

TEST_F(UiTest, HooksPassArgumentsAndReadResults)
{
    // The hooks combine or offset their arguments so that each result shows which hook ran and in
    // what order its arguments arrived: 3 and 4 must give 34, not 43.
    ASSERT_TRUE(Init({}, "variables V { int seen = 0; }\n"
                         "C_GetNextChapter(int a, int b) { return \"x\"; }\n"
                         "C_MissionComplete(int a, int b) { return param.a * 10 + param.b; }\n"
                         "C_KeepPersistentInventory(int a, int b) { return param.a == param.b; }\n"
                         "C_GameMenu(int a) { global.seen = param.a; }\n"
                         "C_SetStoryStrings(int s) { global.seen = param.s + 100; }\n"
                         "LoadMissionWrap(int m) { global.seen = param.m + 1000; }\n"));
    EXPECT_EQ(m_mgr->CallGetNextChapter(1, 2), -1) << "not an int";
    EXPECT_EQ(m_mgr->CallMissionComplete(3, 4), 34);
    EXPECT_TRUE(m_mgr->CallKeepPersistentInventory(2, 2));
    EXPECT_FALSE(m_mgr->CallKeepPersistentInventory(2, 3));
    EXPECT_EQ(m_mgr->CallMainMenu(), 1) << "a missing hook is not run";
    m_mgr->CallGameMenu(7);
    EXPECT_EQ(Global("seen"), 7);
    // The index is kept in the manager as well as passed to the script, where 3 + 100 gives 103.
    m_mgr->CallSetStoryStrings(3);
    EXPECT_EQ(m_mgr->GetStoryIndex(), 3);
    EXPECT_EQ(Global("seen"), 103);
    m_mgr->RunLoadMissionWrap(5);
    EXPECT_EQ(Global("seen"), 1005);
}

TEST_F(UiTest, DefaultsComeFromTheScriptGlobalsAtConstruction)
{
    // The script's int is signed: -16776961 has the same 32 bits as 0xFF0000FF. Neither block sets
    // a font or colour key, so the values below come from the globals.
    ASSERT_TRUE(Init({{"a.ui", "label { ID l \"\" }\nparagraph { ID p \"\" }\n"},},
                     "variables V { float FontWidth = 9.0; int LabelCaptionColor = -16776961; }\n"));
    EXPECT_EQ(Ctrl<CUICtrlTextLabel>("l")->GetFontWidth(), 9.0f);
    // The script sets only the width; the expected height is twice that 9.
    EXPECT_EQ(Ctrl<CUICtrlTextLabel>("l")->GetFontHeight(), 18.0f);
    EXPECT_EQ(Ctrl<CUICtrlTextLabel>("l")->GetCaptionColor(), 0xFF0000FFu);
    // The paragraph's text colour takes its default from LabelCaptionColor too.
    EXPECT_EQ(Ctrl<CUICtrlParagraph>("p")->GetTextColor(), 0xFF0000FFu);
}
