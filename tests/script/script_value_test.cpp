// Script values across the native border and global-variable bindings with defaults.
#include "script_fixture.h"

#include "foundation/memory/malloc_wrap.h"

#include <cstdlib>

namespace script_test {
namespace {

using t_item = CNTuple::t_item;

TEST_F(ScriptTest, ScriptValuesAndItems)
{
    // Item tags 1-5 give kinds 2, 3, 1, 0, 4; an owned text buffer is refused and the value kept.
    struct t_case {
        int32_t tag;
        int32_t kind;
    } cases[] = {{CNTuple::TAG_BOOL, SV_BOOL}, {CNTuple::TAG_INT, SV_INT}, {CNTuple::TAG_FLOAT, SV_FLOAT},
                 {CNTuple::TAG_STRING, SV_STRING}, {CNTuple::TAG_HANDLE, SV_HANDLE}};
    for (const t_case& c : cases) {
        t_item item;
        item.tag = c.tag;
        item.value.i = 1;
        CScriptValue value;
        EXPECT_EQ(value.FromItem(item), 1);
        EXPECT_EQ(value.type, c.kind);
        t_item back;
        EXPECT_EQ(ItemFromScriptValue(back, value), 1);
        EXPECT_EQ(back.tag, c.tag);
    }
    t_item owned;
    owned.tag = CNTuple::TAG_OWNED_STRING;
    owned.extra = StrDup("text");
    CScriptValue refused;
    EXPECT_EQ(ScriptValueFromItem(refused, owned), 0);
    EXPECT_EQ(refused.type, SV_NONE);

    // A custom value: the plain conversion leaves the item alone, the call form clones it.
    CCustTypeVector vector;
    vector.y = 4.0f;
    CScriptValue custom(&vector, 1);
    t_item untouched;
    untouched.tag = CNTuple::TAG_INT;
    untouched.value.i = 9;
    EXPECT_EQ(ItemFromScriptValue(untouched, custom), 0);
    EXPECT_EQ(untouched.tag, CNTuple::TAG_INT);
    EXPECT_EQ(untouched.value.i, 9);
    t_item cloned;
    EXPECT_EQ(custom.ToCallItem(cloned), 1);
    EXPECT_EQ(cloned.tag, CNTuple::TAG_CUSTOM);
    EXPECT_NE(cloned.value.custom, custom.value.custom);
    EXPECT_EQ(static_cast<CCustTypeVector*>(cloned.value.custom)->y, 4.0f);
    EXPECT_EQ(CScriptValue().ToCallItem(cloned), 0);

    CScriptValue copy;
    EXPECT_EQ(CScriptValue::Int(3).CopyTo(copy), 1);
    EXPECT_EQ(copy.value.i, 3);
    CScriptValue clone = custom.Clone();
    EXPECT_NE(clone.value.custom, custom.value.custom);
}

// The n-tuple's conversions: item i of the view and value i, both ways.
TEST_F(ScriptTest, NTuplesConvertToAndFromScriptValues)
{
    t_item items[4];
    items[0].tag = CNTuple::TAG_STRING;  // outside the view
    items[1].tag = CNTuple::TAG_FLOAT;
    items[1].value.f = 1.5f;
    items[2].tag = CNTuple::TAG_EMPTY;
    items[3].tag = CNTuple::TAG_BOOL;
    items[3].value.i = 1;
    CNTuple tuple(items, 4);
    tuple.m_first = 1;
    CScriptValue values[3] = {CScriptValue(), CScriptValue::Int(7), CScriptValue()};
    EXPECT_EQ(tuple.ToScriptValues(values, 2), 0);
    ASSERT_EQ(tuple.ToScriptValues(values, 3), 1);
    EXPECT_EQ(values[0].type, SV_FLOAT);
    EXPECT_EQ(values[0].value.f, 1.5f);
    EXPECT_EQ(values[1].type, SV_INT);  // an empty item leaves its value
    EXPECT_EQ(values[2].type, SV_BOOL);
    // A name item stops the conversion; the values before it are written.
    items[2].tag = CNTuple::TAG_NAME;
    CScriptValue stopped[3];
    EXPECT_EQ(tuple.ToScriptValues(stopped, 3), 0);
    EXPECT_EQ(stopped[0].type, SV_FLOAT);
    EXPECT_EQ(stopped[1].type, SV_NONE);

    CScriptValue in[3] = {CScriptValue::String("s"), CScriptValue::Int(4), CScriptValue::Handle(nullptr)};
    EXPECT_EQ(tuple.FromScriptValues(in, 2), 0);
    EXPECT_EQ(items[1].tag, CNTuple::TAG_FLOAT);
    ASSERT_EQ(tuple.FromScriptValues(in, 3), 1);
    EXPECT_EQ(items[1].tag, CNTuple::TAG_STRING);
    EXPECT_STREQ(items[1].value.s, "s");
    EXPECT_EQ(items[2].tag, CNTuple::TAG_INT);
    EXPECT_EQ(items[2].value.i, 4);
    EXPECT_EQ(items[3].tag, CNTuple::TAG_HANDLE);
    EXPECT_EQ(items[0].tag, CNTuple::TAG_STRING);
}

TEST_F(ScriptTest, CopyRefusesOwnedCustomValues)
{
    EXPECT_EXIT(
        {
            CCustTypeVector vector;
            CScriptValue custom(&vector, 1);
            CScriptValue copy;
            custom.CopyTo(copy);
            std::exit(0);
        },
        testing::ExitedWithCode(255), "");
}

class GlobalVarTest : public ScriptTest {
protected:
    void TearDown() override
    {
        m_object.reset();
        m_compiler.reset();
        ScriptTest::TearDown();
    }
    void Load(const std::string& text)
    {
        std::unique_ptr<CGlobalBlock> globals;
        ASSERT_EQ(Compile(text, *m_compiler, &globals), 1) << TakeMessages();
        m_object->AttachScript(m_compiler.get(), std::move(globals));
    }
    std::unique_ptr<CSimscriptCompiler> m_compiler = std::make_unique<CSimscriptCompiler>(&m_core);
    std::unique_ptr<CScriptObject> m_object = std::make_unique<CScriptObject>();
};

TEST_F(GlobalVarTest, DefaultsApplyWithoutTheVariable)
{
    CScriptGlobalVar speed, count, label, none;
    const char* text = "default";
    speed.BindFloat("speed", m_object.get(), 2.9f);
    count.BindInt("count", m_object.get(), 4);
    label.BindString("label", m_object.get(), text);
    none.BindInt("none", m_object.get(), 0);
    none.Reset();
    // Without a script: defaults silently, a binding without default fails silently, writes do nothing.
    EXPECT_EQ(speed.AsInt(), 2);
    EXPECT_EQ(count.AsFloat(), 4.0f);
    EXPECT_EQ(label.AsString(), text);
    EXPECT_EQ(none.AsInt(), -1);
    count.SetInt(8);
    EXPECT_EQ(count.AsInt(), 4);
    EXPECT_EQ(TakeMessages(), "");

    EXPECT_EQ(label.AsInt(), -1);
    EXPECT_EQ(TakeMessages(), "Global variable (\"label\") default value type mismatch\n");

    Load("variables G { int other = 1; }\n");
    EXPECT_EQ(none.AsInt(), -1);
    EXPECT_EQ(none.AsInt(), -1);
    EXPECT_EQ(TakeMessages(),
              "Access of undefined global variable (\"none\") in script \"test.script\", no default value defined\n"
              "Access of undefined global variable (\"none\") in script \"test.script\", no default value defined\n");
    EXPECT_EQ(count.IsAtLeast(4), 1);
    EXPECT_EQ(count.IsAtLeast(5), 0);
}

TEST_F(GlobalVarTest, TheScriptsVariableWinsAndConverts)
{
    Load("variables G { int max_velocity = 7; float drift = -2.9; bool armed = FALSE; string name = \"a\"; }\n");
    CScriptGlobalVar velocity, drift, armed, name;
    velocity.BindFloat("max_velocity", m_object.get(), 1.5f);
    drift.BindInt("drift", m_object.get(), 0);
    armed.BindInt("armed", m_object.get(), 0);
    name.BindString("name", m_object.get(), "b");
    EXPECT_EQ(velocity.AsFloat(), 7.0f);
    EXPECT_EQ(drift.AsInt(), -2);
    armed.SetInt(5);
    EXPECT_EQ(armed.AsInt(), 1);
    armed.SetFloat(1.0f);
    EXPECT_EQ(TakeMessages(), "Incompatible global variable (\"armed\") type in script \"test.script\"\n");
    EXPECT_EQ(armed.AsInt(), 1);
    velocity.SetFloat(3.7f);
    EXPECT_EQ(velocity.AsInt(), 3);
    name.SetString("changed");
    EXPECT_STREQ(name.AsString(), "changed");
    EXPECT_EQ(name.AsFloat(), -1.0f);
    EXPECT_EQ(TakeMessages(), "Incompatible global variable (\"name\") type in script \"test.script\"\n");

    // A new script: the binding finds the new block's variable, never the old record.
    Load("variables G { float max_velocity = 9.5; }\n");
    EXPECT_EQ(velocity.AsFloat(), 9.5f);
    m_object->ReleaseScript();
    EXPECT_EQ(velocity.AsFloat(), 1.5f);
}

TEST_F(GlobalVarTest, AppendingGrowsTheScriptsStringInPlace)
{
    Load("variables G { string name = \"ab\"; int count = 1; }\n");
    CScriptGlobalVar name, count, missing;
    name.BindString("name", m_object.get(), "");
    count.BindInt("count", m_object.get(), 0);
    missing.BindString("missing", m_object.get(), "default");
    name.AppendString("cd");
    name.AppendString(nullptr);
    EXPECT_STREQ(name.AsString(), "abcd");
    // The variable's own text, also a part of it up to its end, may be appended.
    name.AppendString(name.AsString());
    name.AppendString(name.AsString() + 6);
    EXPECT_STREQ(name.AsString(), "abcdabcdcd");
    // A thousand appends move the text to a new buffer only a few times.
    std::string expected = name.AsString();
    int moves = 0;
    for (int i = 0; i < 1000; ++i) {
        const char* before = name.AsString();
        name.AppendString("xy");
        expected += "xy";
        moves += name.AsString() != before;
    }
    EXPECT_EQ(name.AsString(), expected);
    EXPECT_LE(moves, 16);
    // The script reads the whole text; assigning a new one starts again from it.
    CNTuple::t_item item;
    ASSERT_EQ(ScriptReadVariable(*m_object->GetGlobalBlock()->FindVariable("name"), item), 1);
    EXPECT_EQ(item.value.s, expected);
    item.Clear();
    name.SetString("e");
    name.AppendString("f");
    EXPECT_STREQ(name.AsString(), "ef");
    EXPECT_EQ(TakeMessages(), "");

    count.AppendString("x");
    EXPECT_EQ(TakeMessages(), "Incompatible global variable (\"count\") type in script \"test.script\"\n");
    missing.AppendString("x");  // defaults are never written
    EXPECT_STREQ(missing.AsString(), "default");
}

TEST_F(GlobalVarTest, AssigningKeepsTheBufferWhileTheTextFits)
{
    Load("variables G { string name = \"abcdefgh\"; }\n");
    CScriptGlobalVar name;
    name.BindString("name", m_object.get(), "");
    const CScriptVariable& variable = *m_object->GetGlobalBlock()->FindVariable("name");
    const char* buffer = name.AsString();
    // Assigned, appended to and assigned again: the same buffer, the right text and length.
    name.SetString("xy");
    name.AppendString("z");
    EXPECT_STREQ(name.AsString(), "xyz");
    name.SetString("abcdefgh");
    EXPECT_EQ(name.AsString(), buffer);
    EXPECT_EQ(variable.m_length, 8u);
    // The variable's own text, or a part of it, may be assigned.
    name.SetString(name.AsString() + 3);
    EXPECT_STREQ(name.AsString(), "defgh");
    name.SetString(name.AsString());
    EXPECT_STREQ(name.AsString(), "defgh");
    EXPECT_EQ(variable.m_length, 5u);
    // A longer text moves to a bigger buffer; texts growing a little each time move only a few times.
    std::string expected = "defgh";
    int moves = 0;
    for (int i = 0; i < 1000; ++i) {
        const char* before = name.AsString();
        expected += "xy";
        name.SetString(expected.c_str());
        moves += name.AsString() != before;
    }
    EXPECT_EQ(name.AsString(), expected);
    EXPECT_EQ(variable.m_length, expected.size());
    EXPECT_LE(moves, 16);
    name.SetString(nullptr);
    EXPECT_EQ(name.AsString(), nullptr);
    EXPECT_EQ(variable.m_length, 0u);
    EXPECT_EQ(TakeMessages(), "");
}

}  // namespace
}  // namespace script_test
