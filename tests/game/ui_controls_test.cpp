// UI controls: label alignment and colours, paragraph wrapping and joins,
// sliders, clicks, escape and F1, mouse-over events, table rows and
// scrolling, dialog timeouts and background textures held while visible.
#include "ui_fixture.h"

using namespace ui_test;

// Exercises the UI controls through definition text given to Init, which some tests pair with a
// script. A test then shows a dialog, sets the cursor, the game time or an action, and renders
// where drawing matters. Results are read from the controls, from the draw calls recorded in
// m_draw and from the commands collected in m_engine. A bare m_draw.Take() just before Render
// discards earlier records, so the following check sees that frame alone.
TEST_F(UiTest, LabelAlignRightPlacesTheTextFromTheRightEdge)
{
    m_engine->m_strings.m_texts["CAP"] = u"abcde";
    ASSERT_TRUE(Init({{"a.ui", "label { ID r \"\" Caption CAP \"\" AlignRight 1 \"\" SizeX 200 \"\" "
                               "MarginHorizontal 10 \"\" FontWidth 10 \"\" }\n"
                               "label { ID c \"\" Caption CAP \"\" SizeX 200 \"\" FontWidth 10 \"\" }\n"
                               "label { ID l \"\" Caption CAP \"\" AlignLeft 1 \"\" MarginHorizontal 7 \"\" }\n"}}));
    EXPECT_EQ(Ctrl<CUICtrlTextLabel>("r")->GetTextOffset(), 140.0f) << "200 - 10 - 50";
    // With no alignment given the text is centred: five characters of 10 are 50 wide, and (200 -
    // 50) / 2 = 75.
    EXPECT_EQ(Ctrl<CUICtrlTextLabel>("c")->GetTextOffset(), 75.0f);
    EXPECT_EQ(Ctrl<CUICtrlTextLabel>("l")->GetTextOffset(), 7.0f);
}

TEST_F(UiTest, ParagraphWrapsAtSpacesBackslashNAndOverlongWords)
{
    ASSERT_TRUE(Init({{"a.ui", "paragraph { ID p \"\" NumberOfCharsPerLine 10 \"\" }\n"
                               "paragraph { ID s \"\" NumberOfCharsPerLine 10 \"\" FirstLineShift_Chars 6 \"\" }\n"}}));
    auto* p = Ctrl<CUICtrlParagraph>("p");
    // The limit is 10 characters. "abcd efghi" is exactly 10 and stays whole, while "abcd efgh
    // ijkl" breaks at the last space that fits and drops that space. The third text holds a
    // backslash and the letter n as two characters, which act as a line break. A 25-letter word is
    // cut into 10, 10 and 5, and an empty text gives no lines rather than one empty line.
    struct t_case {
        const char16_t* text;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"abcd efgh ijkl", {u"abcd efgh", u"ijkl"}},
        {u"abcd efghi", {u"abcd efghi"}},
        {u"ab\\ncd", {u"ab", u"cd"}},
        {u"abcdefghijklmnopqrstuvwxy", {u"abcdefghij", u"klmnopqrst", u"uvwxy"}},
        {u"", {}},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(p->Layout(c.text), c.lines) << Narrow(c.text);
    // The shift of 6 leaves 4 characters for the first line, too few for "ab cd"; the second line
    // has the full 10 again and holds "cd ef".
    EXPECT_EQ(Ctrl<CUICtrlParagraph>("s")->Layout(u"ab cd ef"), (std::vector<std::u16string>{u"ab", u"cd ef"}));
}

TEST_F(UiTest, ParagraphDrawsLinesAndFollowsTheJoinedParagraph)
{
    m_engine->m_strings.m_texts = {{"T1", u"one two three"}, {"T2", u"four"}};
    // The order of the definitions matters: "second" joins a paragraph already defined, "early"
    // one that is defined only after it.
    ASSERT_TRUE(Init({{"a.ui", "paragraph { ID first \"\" Text T1 \"\" NumberOfCharsPerLine 8 \"\" AlignLeft 1 \"\" "
                               "MarginVertical 5 \"\" RowHeight 10 \"\" }\n"
                               "paragraph { ID second \"\" Text T2 \"\" JoinPrevParagraph first \"\" AlignLeft 1 \"\" "
                               "FirstLineShift_Pixels 3 \"\" }\n"
                               "paragraph { ID early \"\" Text T2 \"\" JoinPrevParagraph later \"\" }\n"
                               "paragraph { ID later \"\" }\n"
                               "dlg { ID d \"\" { (Items) { Item first \"\" PosY 100 \"\" } { Item second \"\" } "
                               "{ Item early \"\" } } }\n"}}));
    EXPECT_EQ(Ctrl<CUICtrlParagraph>("early")->GetJoinedName(), "") << "a name not yet loaded is ignored for good";
    m_mgr->ShowDialog(Dlg("d"), 1);
    m_draw.Take();
    m_mgr->Render(0.0f);
    const auto texts = m_draw.Take("text");
    // Three lines come from the two joined paragraphs and the fourth from "early". The assert also
    // protects the indexing below.
    ASSERT_EQ(texts.size(), 4u);
    // The first line is at 100 + 5 for the margin, the next one RowHeight lower at 115. "one two
    // three" is split because its 13 characters exceed the limit of 8.
    EXPECT_EQ(texts[0], "text builtin FFFF0000 0 105 'one two'");
    EXPECT_EQ(texts[1], "text builtin FFFF0000 0 115 'three'");
    // Two rows of 10 from 105 end at 125, where this paragraph begins; x is 3 from
    // FirstLineShift_Pixels.
    EXPECT_EQ(texts[2], "text builtin FFFF0000 3 125 'four'") << "below the joined paragraph's bottom";
}

// The joined paragraph is found by name when drawing: a redefinition that deletes it (here by a
// label of that name) leaves nothing joined instead of a pointer to a deleted control.
TEST_F(UiTest, JoinedParagraphRedefinedAwayJoinsNothing)
{
    m_engine->m_strings.m_texts = {{"T1", u"one"}, {"T2", u"two"}};
    ASSERT_TRUE(Init({{"a.ui", "paragraph { ID first \"\" Text T1 \"\" }\n"
                               "paragraph { ID second \"\" Text T2 \"\" JoinPrevParagraph first \"\" AlignLeft 1 \"\" "
                               "MarginVertical 4 \"\" }\n"
                               "dlg { ID d \"\" { (Items) { Item second \"\" PosY 50 \"\" } } }\n"},
                      {"b.ui", "label { ID first \"\" }\n"}}));
    m_mgr->ShowDialog(Dlg("d"), 1);
    m_draw.Take();
    m_mgr->Render(0.0f);
    // With nothing joined the paragraph falls back to its own place: PosY 50 plus its margin of 4.
    EXPECT_EQ(m_draw.Take("text"), (std::vector<std::string>{"text builtin FFFF0000 0 54 'two'"}));
}

TEST_F(UiTest, SliderPositionDragAndQuads)
{
    ASSERT_TRUE(Init({{"a.ui", "slider { ID s \"\" min_value 0 \"\" max_value 100 \"\" SizeX 108 \"\" SizeY 20 \"\" }\n"
                               "slider { ID flat \"\" min_value 3 \"\" max_value 3 \"\" }\n"
                               "dlg { ID d \"\" { (Items) { Item s \"\" PosX 10 \"\" PosY 20 \"\" } } }\n"}},
                     "variables V { int changed = 0; }\n"
                     "C_SliderChanged(string n, float v) { global.changed = param.v; }\n"));
    auto* slider = Ctrl<CUICtrlSlider>("s");
    EXPECT_EQ(slider->GetPosition(), 0.5f) << "starts in the middle";
    slider->SetValue(25.0f);
    EXPECT_EQ(slider->GetPosition(), 0.25f);
    // Equal minimum and maximum leave no range to divide by, so the position stays at 0.5 whatever
    // value is set.
    Ctrl<CUICtrlSlider>("flat")->SetValue(99.0f);
    EXPECT_EQ(Ctrl<CUICtrlSlider>("flat")->GetPosition(), 0.5f);
    m_mgr->ShowDialog(Dlg("d"), 1);
    m_draw.Take();
    m_mgr->Render(0.0f);
    // The track is inset by 4 on each side: x = 10 + 4 and width = 108 - 8. The knob is 8 wide and
    // centred on the value: 14 + 0.25 * 100 - 4 = 35. Both are centred in the height of 20 from y
    // 20: 20 + (20 - 4) / 2 = 28 and 20 + (20 - 16) / 2 = 22.
    EXPECT_EQ(m_draw.Take("quad"), (std::vector<std::string>{"quad 0 14 28 100 4 F0F3F3F3", "quad 0 35 22 8 16 FFFFD094"}));
    m_game->SetCursor(10 + 81, 25);
    EXPECT_TRUE(Action(CUICtrlBase::kActionClick)) << "consumed by the slider";
    EXPECT_TRUE(slider->IsDragging());
    m_mgr->Render(0.0f);
    // The script callback copies its float parameter into this int global, which is how the test
    // sees the value reported by the drag.
    EXPECT_EQ(Global("changed"), 75);
    Action(CUICtrlBase::kActionClick, false);
    EXPECT_FALSE(slider->IsDragging());
    slider->SetEnabled(0);
    m_draw.Take();
    m_mgr->Render(0.0f);
    // A disabled slider keeps its value but draws both quads in one colour. The knob is at 14 + 75
    // - 4 = 85.
    EXPECT_EQ(m_draw.Take("quad"), (std::vector<std::string>{"quad 0 14 28 100 4 FF101010", "quad 0 85 22 8 16 FF101010"}));
}

TEST_F(UiTest, ClickRunsTheItemActionsOrIsOfferedToEveryItem)
{
    ASSERT_TRUE(Init({{"a.ui", "label { ID a \"\" SizeX 100 \"\" SizeY 20 \"\" }\n"
                               "slider { ID s \"\" SizeX 100 \"\" SizeY 20 \"\" }\n"
                               "label { ID off \"\" SizeX 100 \"\" SizeY 20 \"\" }\n"
                               "dlg { ID d \"\" { (Items)\n"
                               " { (a) Item off \"\" Disabled 1 \"\" { (Events) { (EventOnMouseClick) { Action never \"\" } } } }\n"
                               " { (b) Item a \"\" { (Events) { (EventOnMouseClick) { Action first \"\" } { Action fail \"\" }"
                               " { Action after \"\" } } } }\n"
                               " { (c) Item s \"\" PosY 100 \"\" } } }\n"}}));
    m_mgr->ShowDialog(Dlg("d"), 1);
    // This point lies on both "off" and "a", which share the same place. The disabled item comes
    // first, yet its action must not run.
    m_game->SetCursor(50, 10);
    EXPECT_TRUE(Action(CUICtrlBase::kActionClick));
    EXPECT_EQ(m_engine->m_commands, (std::vector<std::string>{"first", "fail"})) << "stops at the failed action";
    EXPECT_EQ(m_game->m_clicks, 1);
    m_game->SetCursor(50, 110);
    EXPECT_TRUE(Action(CUICtrlBase::kActionClick)) << "no click actions: offered to the slider";
    EXPECT_TRUE(Ctrl<CUICtrlSlider>("s")->IsDragging());
    // The click handed to the slider leaves the count at 1; only the click that ran item actions
    // was counted.
    EXPECT_EQ(m_game->m_clicks, 1);
}

TEST_F(UiTest, EscapeAndOptionsEvents)
{
    ASSERT_TRUE(Init({{"a.ui", "dlg { ID d \"\" { (Events) { (EventOnEscape) { Action esc \"\" } } "
                               "{ (EventOnOptions) { Action opt \"\" } } } }\n"
                               "dlg { ID plain \"\" ZOrder 1 \"\" }\n"}}));
    m_mgr->ShowDialog(Dlg("d"), 1);
    EXPECT_TRUE(Action(CUICtrlBase::kActionOptions));
    EXPECT_TRUE(Action(CUICtrlBase::kActionEscape));
    m_game->m_running = 1;
    EXPECT_FALSE(Action(CUICtrlBase::kActionEscape)) << "game play runs: escape is not the UI's";
    // One "esc" only: the escape refused while the game was running did not run the dialog's
    // action either.
    EXPECT_EQ(m_engine->m_commands, (std::vector<std::string>{"opt", "esc"}));
    m_mgr->HideDialog(Dlg("d"));
    m_mgr->ShowDialog(Dlg("plain"), 1);
    m_game->m_running = 0;
    EXPECT_TRUE(Action(CUICtrlBase::kActionEscape)) << "escape is consumed even without actions";
    // Unlike escape, the options key is not consumed when the dialog has no actions for it.
    EXPECT_FALSE(Action(CUICtrlBase::kActionOptions));
}

TEST_F(UiTest, MouseOverEventsRunOncePerEntryAndExit)
{
    ASSERT_TRUE(Init({{"a.ui", "label { ID hot \"\" SizeX 100 \"\" SizeY 20 \"\" CaptionColorMouseOver 0xFF00FF00 \"\" "
                               "Caption K \"\" }\n"
                               "dlg { ID d \"\" { (Items) { Item hot \"\" PosX 10 \"\" PosY 10 \"\" { (Events) "
                               "{ (EventMouseOver) { Action in \"\" } } { (EventMouseOverEnd) { Action fail \"\" } "
                               "{ Action out \"\" } } } } } }\n"}}));
    m_mgr->ShowDialog(Dlg("d"), 1);
    // The label covers x 10 to 110 and y 10 to 30. The first move enters it, the second stays
    // inside and must not repeat the event, and the third leaves it.
    MoveMouse(50, 20);
    MoveMouse(60, 20);
    MoveMouse(500, 500);
    // A failed action does not stop this list, whereas a list of click actions ends at its first
    // failure.
    EXPECT_EQ(m_engine->m_commands, (std::vector<std::string>{"in", "fail", "out"})) << "exit actions all run";
    // The cursor is put back over the label without a MoveMouse, and the next frame must already
    // use the mouse-over colour.
    m_game->SetCursor(50, 20);
    m_draw.Take();
    m_mgr->Render(0.0f);
    const auto texts = m_draw.Take("text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("FF00FF00"), std::string::npos) << "the mouse-over colour while inside";
}

TEST_F(UiTest, TableRowsScrollAndRefresh)
{
    std::string defs;
    for (int i = 0; i < 4; ++i)
        defs += "label { ID r" + std::to_string(i) + " \"\" }\n";
    defs += "label { ID btn \"\" Button 1 \"\" }\n"
            "table { ID t \"\" RowCount 4 \"\" RowHeight 20 \"\" RowWidth 300 \"\" { (Items) { (a) Item r0 \"\" } "
            "{ (b) Item r1 \"\" } { (c) Item r2 \"\" } { (d) Item r3 \"\" } { (e) Item btn \"\" PosX 7 \"\" PosY 9 \"\" } } }\n";
    ASSERT_TRUE(Init({{"a.ui", defs}}));
    auto* table = Ctrl<CUICtrlTable>("t");
    // The table lays out its row labels itself: the fourth row is at 3 * 20 = 60, and its width
    // comes from RowWidth.
    EXPECT_EQ(Ctrl("r3")->GetPosY(), 60.0f);
    EXPECT_EQ(Ctrl("r3")->GetSizeX(), 300.0f);
    EXPECT_EQ(Ctrl("btn")->GetPosX(), 7.0f) << "a button keeps its place";
    // Row -1 appends, so this makes ten rows, "row0" to "row9", for four visible labels.
    for (int i = 0; i < 10; ++i)
        table->SetRowText(-1, (u"row" + std::u16string(1, char16_t(u'0' + i))).c_str());
    // Six steps reach the lowest position, 10 rows - 4 visible = 6. Scroll(1) moves down and
    // Scroll(0) up.
    for (int i = 0; i < 6; ++i)
        table->Scroll(1);
    EXPECT_EQ(table->GetFirstRow(), 6);
    table->Scroll(1);
    EXPECT_EQ(table->GetFirstRow(), 6) << "down stops at rows - visible rows";
    table->Scroll(0);
    EXPECT_EQ(table->GetFirstRow(), 5);
    // The labels stay in place and take the text of the row now behind them: with first row 5,
    // label 0 shows row 5 and label 2 stands for row 5 + 2 = 7.
    EXPECT_EQ(Narrow(Ctrl<CUICtrlTextLabel>("r0")->GetCaptionText().c_str()), "row5");
    EXPECT_EQ(table->GetRowIndex(2), 7);
    table->SetRowText(1, std::u16string(300, u'x').c_str());
    // A row's text is cut to 255 characters, here from 300.
    EXPECT_EQ(table->GetRow(1).size(), 255u);
}

TEST_F(UiTest, DialogTimeoutRunsEveryFrameFromItsTime)
{
    ASSERT_TRUE(Init({{"a.ui", "dlg { ID d \"\" Timeout 2 \"\" { (Events) { (EventOnTimeout) { Action late \"\" } } } }\n"}}));
    // The time is set before the dialog is shown because the timeout counts from then: 10 + 2 =
    // 12, so 11.9 is still too early and 12.0 itself already counts.
    m_game->m_time = 10.0f;
    m_mgr->ShowDialog(Dlg("d"), 1);
    m_game->m_time = 11.9f;
    m_mgr->Render(0.0f);
    EXPECT_TRUE(m_engine->m_commands.empty());
    m_game->m_time = 12.0f;
    m_mgr->Render(0.0f);
    m_game->m_time = 13.0f;
    m_mgr->Render(0.0f);
    // Two frames at or after the limit give two runs: the event is not limited to once per
    // showing, so its action must bear being repeated.
    EXPECT_EQ(m_engine->m_commands, (std::vector<std::string>{"late", "late"}));
}

TEST_F(UiTest, BackgroundTexturesAreHeldOnlyWhileVisible)
{
    // Makes loading this file fail. The definition names only "gone.tga"; the folder is put in
    // front of it by the UI.
    m_draw.m_missing.insert("DATA\\TEXTURES\\GUI\\gone.tga");
    ASSERT_TRUE(Init({{"a.ui", "label { ID pic \"\" BackgroundType image back.tga }\n"
                               "label { ID bad \"\" BackgroundType image gone.tga }\n"
                               "dlg { ID d \"\" BackgroundType color \"\" { (Items) { Item pic \"\" } { Item bad \"\" } } }\n"}}));
    EXPECT_TRUE(m_draw.m_held.empty());
    m_mgr->ShowDialog(Dlg("d"), 1);
    // Only back.tga is held, as the other texture failed to load.
    EXPECT_EQ(m_draw.m_held.size(), 1u);
    EXPECT_TRUE(Ctrl("pic")->IsVisible());
    EXPECT_TRUE(Ctrl("bad")->IsVisible()) << "stays visible without background";
    m_draw.Take();
    m_mgr->Render(0.0f);
    // The first quad is the dialog's plain colour with texture 0, the second the label's picture
    // with texture 1. "bad" adds no quad. Without a size given, both cover the full 1024 x 768.
    EXPECT_EQ(m_draw.Take("quad"), (std::vector<std::string>{"quad 0 0 0 1024 768 F0202020", "quad 1 0 0 1024 768 FFFFFFFF"}));
    m_mgr->HideDialog(Dlg("d"));
    EXPECT_TRUE(m_draw.m_held.empty());
    m_draw.Take();
    // Called while the dialog is hidden, so the new name is only stored. It is used as given,
    // without the GUI folder in front.
    EXPECT_EQ(Call("SetBackgroundImage", {CScriptValue::String("pic"), CScriptValue::String("DATA\\own.tga"),
                                          CScriptValue::Bool(1)}).value.i,
              1);
    EXPECT_TRUE(m_draw.Take("load").empty()) << "loaded when next shown";
    m_mgr->ShowDialog(Dlg("d"), 1);
    // The replaced back.tga is not requested any more, while the missing file is tried again: a
    // failed load is not remembered between showings.
    EXPECT_EQ(m_draw.Take("load"), (std::vector<std::string>{"load DATA\\own.tga 40200",
                                                             "load DATA\\TEXTURES\\GUI\\gone.tga 200"}));
}
