// The UI manager's script functions and the save-slot tables against a test
// profile; the render queue's text budget, font groups, shadows and quads.
#include "ui_fixture.h"

using namespace ui_test;

namespace {

// Shared UI script of the tests below, which lean on its numbers: "saves" shows four rows through
// labels r0 to r3, the slider runs from 10 to 20, and "other" has the ZOrder 3 that the dump
// prints. "btn" sits in "inner", which sits in "main", so there is a container path to walk for
// the focus.
const char* const kSaveMenu =
    "label { ID r0 \"\" }\nlabel { ID r1 \"\" }\nlabel { ID r2 \"\" }\nlabel { ID r3 \"\" }\n"
    "table { ID saves \"\" RowCount 4 \"\" { (Items) { (a) Item r0 \"\" } { (b) Item r1 \"\" } { (c) Item r2 \"\" } "
    "{ (d) Item r3 \"\" } } }\n"
    "label { ID btn \"\" }\nparagraph { ID para \"\" }\nslider { ID sl \"\" min_value 10 \"\" max_value 20 \"\" }\n"
    "menu { ID inner \"\" { (Items) { Item btn \"\" } } }\n"
    "dlg { ID main \"\" { (Items) { Item inner \"\" } { Item saves \"\" } } }\n"
    "dlg { ID other \"\" ZOrder 3 \"\" }\n";

// Short makers of typed script values. The type matters as much as the value: ShowDlg takes B(0)
// as its second parameter but refuses I(1).
CScriptValue S(const char* text) { return CScriptValue::String(text); }
CScriptValue I(int32_t value) { return CScriptValue::Int(value); }
CScriptValue B(int32_t value) { return CScriptValue::Bool(value); }

}  // namespace

TEST_F(UiTest, ShowDlgAndParameterChecks)
{
    ASSERT_TRUE(Init({{"a.ui", kSaveMenu}}));
    EXPECT_EQ(Call("ShowDlg", {S("btn")}).value.i, 1) << "a label: nothing, still true";
    EXPECT_EQ(m_mgr->GetTopDialog(), nullptr);
    // The result is dropped on purpose: this empties the error log, so the search below can only
    // match what the next call reports.
    Errors();
    // Parameters are counted from 0, so "bad param 1" is the second one, the modal flag. An int is
    // not converted to a bool; the call gives 0 and the dialog stays hidden.
    EXPECT_EQ(Call("ShowDlg", {S("main"), I(1)}).value.i, 0);
    EXPECT_NE(Errors().find("Error: Script function \"ShowDlg\" - bad param 1 type"), std::string::npos);
    EXPECT_FALSE(Dlg("main")->IsVisible());
    EXPECT_EQ(Call("ShowDlg", {S("main"), B(0)}).value.i, 1);
    EXPECT_FALSE(Dlg("main")->IsModal());
    EXPECT_EQ(Call("EnableCtrl", {S("btn")}).value.i, 0) << "a missing parameter is of the wrong type";
    EXPECT_NE(Errors().find("\"EnableCtrl\" - bad param 1 type"), std::string::npos);
    // Six values pass the type check, so an unknown control name still gives 1 and the trouble
    // shows only in the error log.
    EXPECT_EQ(Call("SetBehaviour", {S("nothing"), S("target"), I(1), I(2), I(7), I(0x123456)}).value.i, 1);
    EXPECT_NE(Errors().find("UI script error: SetBehaviour - 'target'"), std::string::npos);
    // Seven values fill parameters 0 to 6, so the one reported as param 7 is the missing eighth:
    // once a seventh is given, another must follow it.
    EXPECT_EQ(Call("SetBehaviour", {S("btn"), S("t"), I(1), I(2), I(3), I(1), I(2)}).value.i, 0);
    EXPECT_NE(Errors().find("\"SetBehaviour\" - bad param 7 type"), std::string::npos);
}

TEST_F(UiTest, SetFocusWalksContainersAndHideDlgMovesTheFocus)
{
    ASSERT_TRUE(Init({{"a.ui", kSaveMenu}}));
    // A dialog name alone focuses the dialog but no control, and the result is 0 because it tells
    // whether a control got the focus.
    EXPECT_EQ(Call("SetFocus", {S("main")}).value.i, 0);
    EXPECT_EQ(m_mgr->GetFocusedDialog(), Dlg("main"));
    EXPECT_EQ(m_mgr->GetFocusedControl(), nullptr);
    // The names are a path from the outer container inwards. "unknown" is passed over and the walk
    // goes on from "main" to "inner" to "btn".
    EXPECT_EQ(Call("SetFocus", {S("main"), S("unknown"), S("inner"), S("btn")}).value.i, 1);
    EXPECT_EQ(m_mgr->GetFocusedControl(), Ctrl("btn"));
    EXPECT_TRUE(Ctrl("btn")->IsFocused());
    // A failed call is not without effect: the focus that "btn" held is gone afterwards.
    EXPECT_EQ(Call("SetFocus", {S("btn")}).value.i, 0) << "the first name must be a container";
    EXPECT_FALSE(Ctrl("btn")->IsFocused());
    // Two dialogs are shown so that hiding the later one has another to hand the focus to; hiding
    // "main" as well then leaves none.
    Call("ShowDlg", {S("main")});
    Call("ShowDlg", {S("other")});
    EXPECT_EQ(Call("HideDlg", {S("other")}).value.i, 1);
    EXPECT_EQ(m_mgr->GetFocusedDialog(), Dlg("main"));
    Call("HideDlg", {S("main")});
    EXPECT_EQ(m_mgr->GetFocusedDialog(), nullptr);
}

TEST_F(UiTest, CaptionsSlidersAndSlotColours)
{
    m_engine->m_strings.m_texts = {{"NEW", u"new text"}};
    ASSERT_TRUE(Init({{"a.ui", kSaveMenu}}));
    Call("SetCaption", {S("para"), S("NEW")});
    EXPECT_EQ(Ctrl<CUICtrlParagraph>("para")->GetTextKey(), "NEW");
    Call("SetCaption", {S("btn"), S("NEW")});
    EXPECT_EQ(Ctrl<CUICtrlTextLabel>("btn")->GetCaptionKey(), "NEW");
    // The value is mapped onto the slider's range: (15 - 10) / (20 - 10) = 0.5, which is what
    // GetSliderValue gives back.
    EXPECT_EQ(Call("SetSliderValue", {S("sl"), I(15)}).value.i, 1);
    EXPECT_EQ(Call("GetSliderValue", {S("sl")}).value.f, 0.5f) << "the position, not the value";
    EXPECT_EQ(Call("SetSliderValue", {S("btn"), CScriptValue::Float(1.0f)}).value.i, 0) << "not a slider";
    EXPECT_EQ(Call("GetSliderValue", {S("btn")}).value.f, 0.0f);
    // The colour is given without alpha and stored opaque: 0x00FF00 becomes 0xFF00FF00. Slot 1 is
    // the second row label, r1.
    EXPECT_EQ(Call("PushSlotColor", {S("saves"), I(1), I(0x00FF00)}).value.i, 1);
    EXPECT_EQ(Ctrl("r1")->GetColorOverride(), 0xFF00FF00u);
    EXPECT_TRUE(Ctrl("r1")->HasColorOverride());
    // 1.7 becomes slot 1, the same slot that was pushed, so the pop takes the override off r1.
    Call("PopSlotColor", {S("saves"), CScriptValue::Float(1.7f)});
    EXPECT_FALSE(Ctrl("r1")->HasColorOverride()) << "a float index is truncated";
}

TEST_F(UiTest, TableLinesFromTheStringTable)
{
    m_engine->m_strings.m_texts = {{"A", u"alpha"}, {"B", u"beta"}};
    ASSERT_TRUE(Init({{"a.ui", kSaveMenu}}));
    // The values after the table name are string table keys; their texts are joined with a space
    // into one row.
    Call("InsertLineIntoTable", {S("saves"), S("A"), S("B")});
    Call("InsertLineIntoTable", {S("saves"), S("A")});
    auto* table = Ctrl<CUICtrlTable>("saves");
    ASSERT_EQ(table->GetRowCount(), 2);
    EXPECT_EQ(Narrow(table->GetRow(0).c_str()), "alpha beta");
    EXPECT_TRUE(Ctrl<CUICtrlTextLabel>("r0")->GetCaptionText().empty()) << "rows are not refreshed";
    // Rows and labels are separate: a new row reaches its label only through this call, here row 1
    // going to r1.
    Call("UpdateTableItems", {S("saves")});
    EXPECT_EQ(Narrow(Ctrl<CUICtrlTextLabel>("r1")->GetCaptionText().c_str()), "alpha");
    EXPECT_EQ(Call("ClearTableItems", {S("saves")}).value.i, 1);
    EXPECT_EQ(table->GetRowCount(), 0);
    EXPECT_EQ(Call("ClearTableItems", {S("btn")}).value.i, 0);
}

TEST_F(UiTest, SaveTablesFromTheProfile)
{
    // With no names set in the profile, the rows fall back to these texts.
    m_engine->m_strings.m_texts = {{"STR_SAVE_Q", u"quick"}, {"STR_AUTOSAVE", u"auto"}, {"STR_EMPTY_SLOT", u"empty"}};
    ASSERT_TRUE(Init({{"a.ui", kSaveMenu}}));
    auto* table = Ctrl<CUICtrlTable>("saves");
    EXPECT_EQ(Call("InitSavesFromProfile", {S("saves"), B(1)}).value.i, 1);
    ASSERT_EQ(table->GetRowCount(), 4) << "two quick-save rows, one autosave row, the empty slot";
    EXPECT_EQ(Narrow(table->GetRow(0).c_str()), "quick");
    EXPECT_EQ(Narrow(table->GetRow(2).c_str()), "auto");
    EXPECT_EQ(Narrow(table->GetRow(3).c_str()), "empty");
    EXPECT_EQ(Narrow(Ctrl<CUICtrlTextLabel>("r3")->GetCaptionText().c_str()), "empty");
    EXPECT_EQ(Call("IsSaveSlotEmpty", {S("saves"), I(3)}).value.i, 1);
    EXPECT_EQ(Call("LoadFromSlot", {S("saves"), I(3)}).value.i, 0);

    // Regular saves follow the two quick-save rows and the autosave row, so they take indices 3 to
    // 5, and with the empty slot there are 2 + 1 + 3 + 1 = 7 rows. m_names goes by the same index;
    // 4 is left out to get a save without a name.
    m_game->m_profile.m_saves = {u"s3", u"s4", u"s5"};
    m_game->m_profile.m_names = {{0, u"Q0"}, {3, u"first"}, {5, u"third"}};
    // Starts from no rows, so the seven counted below come from this fill alone.
    table->ClearRows();
    Call("InitSavesFromProfile", {S("saves"), B(1)});
    ASSERT_EQ(table->GetRowCount(), 7);
    EXPECT_EQ(Narrow(table->GetRow(0).c_str()), "Q0");
    EXPECT_EQ(Narrow(table->GetRow(4).c_str()), "") << "a regular save without a name";
    // Seven rows with four in view put the last possible first row at 3. From here on a slot is a
    // place in view, and its index is the first row plus the slot: slot 0 is index 3, slot 3 is
    // index 6.
    table->Scroll(1);
    table->Scroll(1);
    table->Scroll(1);
    ASSERT_EQ(table->GetFirstRow(), 3);
    EXPECT_EQ(Call("GetSlotIdxFromBegin", {S("saves"), I(0)}).value.i, 3);
    EXPECT_EQ(Call("SaveToSlot", {S("saves"), I(0)}).value.i, 1);
    EXPECT_EQ(m_game->m_profile.m_saved, (std::vector<int32_t>{3}));
    EXPECT_EQ(Call("LoadFromSlot", {S("saves"), I(0)}).value.i, 1);
    EXPECT_EQ(Call("IsSaveSlotEmpty", {S("saves"), I(3)}).value.i, 1) << "index 6 is the empty slot";
    EXPECT_EQ(Call("SaveToSlot", {S("saves"), I(3)}).value.i, 1);
    EXPECT_EQ(table->GetRowCount(), 8) << "the new save and a new empty slot";
    // This function gets no table, so 3 is the save index itself and the scrolling plays no part.
    EXPECT_EQ(std::string(Call("GetSaveImageId", {I(3)}).value.s), "shot3.tga");

    m_game->m_profile.m_saves.pop_back();
    Call("InitSavesFromProfile", {S("saves"), B(0)});
    EXPECT_EQ(table->GetRowCount(), 8) << "a fill without the flag keeps the old rows";
    EXPECT_EQ(Narrow(table->GetRow(7).c_str()), "empty");
}

TEST_F(UiTest, WithoutGamePlayNothingIsFilledAndAnswersAreFalse)
{
    ASSERT_TRUE(Init({{"a.ui", kSaveMenu}}));
    // Switched off only after Init, so the controls exist and just the game-play service is gone.
    m_game->m_game_play = false;
    EXPECT_EQ(Call("InitSavesFromProfile", {S("saves"), B(1)}).value.i, 1);
    EXPECT_EQ(Ctrl<CUICtrlTable>("saves")->GetRowCount(), 0);
    // The 1 does not prove that anything was saved; loading and the empty check do answer 0 in the
    // same state.
    EXPECT_EQ(Call("SaveToSlot", {S("saves"), I(0)}).value.i, 1);
    EXPECT_EQ(Call("LoadFromSlot", {S("saves"), I(0)}).value.i, 0);
    EXPECT_EQ(Call("IsSaveSlotEmpty", {S("saves"), I(0)}).value.i, 0);
    EXPECT_FALSE(m_mgr->IsGameplayRunning());
}

TEST_F(UiTest, LoadingScreenAndUserFonts)
{
    // The manager passes the story index to this script function; keeping it in a global lets the
    // test read what arrived.
    ASSERT_TRUE(Init({}, "variables V { int story = 0; }\nC_SetStoryStrings(int s) { global.story = param.s; }\n"));
    Call("UseStoryLoadingScreen", {S("load.tga"), CScriptValue::Float(4.9f)});
    EXPECT_EQ(m_mgr->GetStoryIndex(), 4);
    EXPECT_EQ(Global("story"), 4);
    EXPECT_NE(m_mgr->GetLoadingScreenTexture(), 0u);
    EXPECT_EQ(m_draw.Take("load"), (std::vector<std::string>{"load DATA\\TEXTURES\\GUI\\load.tga 200"}));
    m_mgr->ReleaseLoadingScreen();
    EXPECT_TRUE(m_draw.m_held.empty());
    // Giving a text directly sets the story index back to -1. The text not given reads as an empty
    // string, while an index past the two texts gives null.
    Call("SetActiveLoadingScreen", {S("x.tga"), S("one")});
    EXPECT_STREQ(m_mgr->GetLoadingScreenText(0), "one");
    EXPECT_STREQ(m_mgr->GetLoadingScreenText(1), "");
    EXPECT_EQ(m_mgr->GetLoadingScreenText(2), nullptr);
    EXPECT_EQ(m_mgr->GetStoryIndex(), -1);
    Call("LoadUserFont", {I(2), S("f.tga"), S("f.chs")});
    const t_font* font = m_mgr->GetFont(2);
    ASSERT_NE(font, nullptr);
    Call("LoadUserFont", {I(2), S("g.tga"), S("g.chs")});
    EXPECT_EQ(m_mgr->GetFont(2), font) << "the stored font stays";
    // Destroying the manager frees its fonts. The count of 1 also shows that the second load into
    // index 2 left no extra font to free.
    m_mgr.reset();
    EXPECT_EQ(m_draw.m_freed_fonts, 1);
}

TEST_F(UiTest, DumpGUIInfoListsVisibleDialogs)
{
    ASSERT_TRUE(Init({{"a.ui", kSaveMenu}}));
    Call("ShowDlg", {S("other")});
    // "main" exists too but was never shown, so a single line is printed.
    Call("DumpGUIInfo", {});
    ASSERT_EQ(m_game->m_printed.size(), 1u);
    EXPECT_EQ(m_game->m_printed[0].second, "other - visible, ZOrder = 3");
    EXPECT_EQ(m_game->m_printed[0].first, 0xFF0000u);
    Call("HideAllDlgs", {});
    EXPECT_EQ(m_mgr->GetTopDialog(), nullptr);
}

// ---- render queue ----

TEST_F(UiTest, RenderQueueBudgetKeepsEachBufferBelow4096)
{
    CUIRenderQueue queue(&m_draw);
    // With its terminator this text takes 4001 places of the narrow buffer. The 95 characters that
    // follow would bring it to 4097, while 93 give 4001 + 93 + 1 = 4095 and fit.
    const std::string big(4000, 'a');
    queue.AddText(nullptr, -1, big.c_str(), 1, 0, 0, 8, 8, 0);
    queue.AddText(nullptr, -1, std::string(95, 'b').c_str(), 2, 0, 0, 8, 8, 0);
    queue.AddText(nullptr, -1, std::string(93, 'c').c_str(), 3, 0, 0, 8, 8, 0);
    queue.AddTextW(nullptr, -1, std::u16string(4000, u'w').c_str(), 4, 0, 0, 8, 8, 0);
    ASSERT_EQ(queue.GetTexts().size(), 4u);
    EXPECT_EQ(queue.GetTexts()[1].text, -1) << "4001 + 95 + 1 is not below 4096";
    EXPECT_EQ(queue.GetTexts()[2].text, 4001) << "a shorter text that fits";
    EXPECT_EQ(queue.GetTexts()[3].text, 0) << "wide texts have their own buffer";
    queue.Render();
    // Four entries are queued but three are drawn: the one whose text is -1 is skipped, so
    // texts[1] is the entry with colour 3.
    const auto texts = m_draw.Take("text");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1].substr(0, 25), "text builtin 00000003 0 0");
}

TEST_F(UiTest, RenderQueueGroupsByFontShadowsAndQuads)
{
    ASSERT_TRUE(Init({}));
    Call("LoadUserFont", {I(0), S("a"), S("a")});
    // The recorder names fonts in the order they were loaded, so font index 2 appears as "f1" in
    // the expected lines.
    Call("LoadUserFont", {I(2), S("b"), S("b")});
    CUIRenderQueue* queue = m_mgr->GetQueue();
    // Drops the lines of the font loads, since the whole recording is compared below.
    m_draw.Take();
    queue->BeginFrame();
    // The entries are queued out of order on purpose. Quads are drawn before all texts, and the
    // texts are grouped by font index: -1, 0, then 2.
    queue->AddText(m_mgr->GetFont(2), 2, "two", 0xFF000002, 1, 2, 8, 8, 0);
    queue->DrawQuad(0, 0, 0, 1, 1, 5, 6, 7, 8, 0xFF00FF00);
    // The "%s" must come out unchanged, which shows that the text is not used as a format.
    queue->AddText(m_mgr->GetFont(0), 0, "zero 100%s", 0xFF000000, 3, 4, 8, 8, 0);
    queue->AddText(nullptr, 7, "seven", 0xFF000007, 0, 0, 8, 8, 0);
    // The last argument 1 asks for a shadow: the text goes out as one shadow call, recorded at 11
    // 19 for a position of 10 20.
    queue->AddTextW(nullptr, -1, u"shade", 0xFFFFFFFF, 10, 20, 8, 8, 1);
    queue->DrawQuad(3, 0, 0, 1, 1, 1, 1, 1, 1, 0xFFFFFFFF);
    queue->Render();
    queue->EndFrame();
    // The full list fixes the order of state changes too: each font group has its own begin and
    // end with a colour write pushed and popped inside, and the three sampler states are undone
    // after the commit.
    EXPECT_EQ(m_draw.Take(), (std::vector<std::string>{
                                 "sampler+ 0 1", "sampler+ 1 1", "sampler+ 2 2", "resolution 0 0",
                                 "quad 0 5 6 7 8 FF00FF00", "quad 3 1 1 1 1 FFFFFFFF",
                                 "begin builtin", "colorwrite+ 7", "shadow FFFFFFFF FF101010 11 19 'shade'", "end",
                                 "colorwrite-",
                                 "begin f0", "colorwrite+ 7", "text f0 FF000000 3 4 'zero 100%s'", "end", "colorwrite-",
                                 "begin f1", "colorwrite+ 7", "text f1 FF000002 1 2 'two'", "end", "colorwrite-",
                                 "commit", "sampler- 0", "sampler- 1", "sampler- 2"}));
    EXPECT_TRUE(queue->GetTexts().empty()) << "font 7 is discarded";
}
