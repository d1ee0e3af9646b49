// The "vector" custom type: registration, members by name, and the operators
// that reach it through its hooks.
#include "script_fixture.h"

namespace script_test {
namespace {

// A node whose value is a clone of a vector (a custom operand for the operator nodes).
class CVectorNode : public CScriptExpr {
public:
    CVectorNode(float x, float y, float z) : CScriptExpr(1, SST_UNKNOWN)
    {
        m_vector.x = x;
        m_vector.y = y;
        m_vector.z = z;
    }
    int GetKind() const override { return SEK_LITERAL; }
    int Evaluate(t_item& out, t_script_run_ctx&) override
    {
        out.tag = CNTuple::TAG_CUSTOM;
        // Each evaluation hands out a new clone, so what an operator does with its operand does
        // not reach m_vector and the node can be evaluated again.
        out.value.custom = m_vector.MakeClone();
        return 1;
    }
    CCustTypeVector m_vector;
};

// Builds one-operator trees by hand, so the operator nodes are reached without the parser or a
// compiled script.
class VectorTest : public ScriptTest {
protected:
    // Evaluates "left op right" → 1 with the result in out, or 0.
    int Combine(CScriptExprPtr left, int32_t op, CScriptExprPtr right, CNTuple::t_item& out)
    {
        // Both operands move into the node, and the node dies when Combine returns, so out has to
        // hold a value that does not point into the tree.
        CScriptExprPtr node = CExprBinary::Make(1, op, std::move(left), std::move(right));
        t_script_run_ctx ctx;
        // A refused operator reports through this program: the source name in the run-time message
        // is the one given to SetName.
        ctx.program = &m_program;
        return node->Evaluate(out, ctx);
    }
    static CScriptExprPtr Vec(float x, float y, float z) { return std::make_unique<CVectorNode>(x, y, z); }
    static const CCustTypeVector& AsVector(const CNTuple::t_item& item)
    {
        // The cast is unchecked: call this after Combine returned 1 for two vectors, and keep item
        // alive while the reference is in use.
        return *static_cast<const CCustTypeVector*>(item.value.custom);
    }
    CScriptProgram m_program{&m_core};
};

TEST_F(VectorTest, RegisteredWithMembersByName)
{
    CScriptCustType* prototype = m_core.m_server.FindCustType("vector");
    ASSERT_NE(prototype, nullptr);
    EXPECT_STREQ(prototype->GetTypeName(), "vector");
    // Lookup by type name is case-sensitive.
    EXPECT_EQ(m_core.m_server.FindCustType("Vector"), nullptr);

    std::unique_ptr<CScriptCustType> value(prototype->MakeClone());
    ASSERT_NE(value, nullptr);
    // Unequal XORs mean that at least one of the two UID words differs, so the clone has an
    // identity of its own.
    EXPECT_NE(value->GetUID()[0] ^ value->GetUID()[1], prototype->GetUID()[0] ^ prototype->GetUID()[1]);
    for (const char* member : {"x", "y", "z"}) {
        CNTuple::t_item path_items[1], value_items[1];
        CNTuple path(path_items, 1), written(value_items, 1);
        path.SetString(0, member);
        written.SetFloat(0, 1.5f);
        EXPECT_TRUE(value->WriteCVar(path, written)) << member;
        CNTuple::t_item read_items[1];
        CNTuple read(read_items, 1);
        ASSERT_TRUE(value->ReadCVar(path, read)) << member;
        float f = 0.0f;
        EXPECT_EQ(read.GetFloat(0, &f), 1);
        EXPECT_EQ(f, 1.5f);
    }
    CNTuple::t_item path_items[1], value_items[1];
    CNTuple path(path_items, 1), written(value_items, 1);
    path.SetString(0, "w");
    written.SetFloat(0, 1.0f);
    EXPECT_FALSE(value->WriteCVar(path, written));

    // Unregistering removes the entry once.
    EXPECT_EQ(m_core.m_server.UnregisterCustType(prototype), 1);
    EXPECT_EQ(m_core.m_server.UnregisterCustType(prototype), 0);
    // Puts the prototype back, so the server ends the test with the type registered, as at the
    // start.
    EXPECT_EQ(m_core.m_server.RegisterCustType(prototype), 1);
}

TEST_F(VectorTest, AddsAndSubtractsComponentWise)
{
    CNTuple::t_item sum, difference;
    ASSERT_EQ(Combine(Vec(1, 2, 3), STK_PLUS, Vec(4, 5, 6), sum), 1);
    EXPECT_EQ(AsVector(sum).x, 5.0f);
    EXPECT_EQ(AsVector(sum).y, 7.0f);
    EXPECT_EQ(AsVector(sum).z, 9.0f);
    // Left minus right: 1 - 4, 2 - 5 and 3 - 6 each give -3.
    ASSERT_EQ(Combine(Vec(1, 2, 3), STK_MINUS, Vec(4, 5, 6), difference), 1);
    EXPECT_EQ(AsVector(difference).x, -3.0f);
    EXPECT_EQ(AsVector(difference).z, -3.0f);
}

TEST_F(VectorTest, RefusesOtherOperators)
{
    m_program.SetName("vec.script");
    auto one = [] { return std::make_unique<CExprLiteral>(1, SST_INT, 1); };
    // A case owns its operands, and the loop moves them into Combine, so it can run once.
    struct t_case {
        CScriptExprPtr left;
        int32_t op;
        CScriptExprPtr right;
    };
    t_case cases[6];
    cases[0] = {Vec(1, 2, 3), STK_MUL, one()};
    cases[1] = {Vec(1, 2, 3), STK_EQ, Vec(1, 2, 3)};
    cases[2] = {Vec(1, 2, 3), STK_LT, one()};
    // Addition needs a vector on both sides; this case and the next put the int on the right, then
    // on the left.
    cases[3] = {Vec(1, 2, 3), STK_PLUS, one()};
    cases[4] = {one(), STK_PLUS, Vec(1, 2, 3)};
    cases[5] = {Vec(1, 2, 3), STK_MOD, Vec(1, 2, 3)};
    for (t_case& c : cases) {
        CNTuple::t_item out;
        EXPECT_EQ(Combine(std::move(c.left), c.op, std::move(c.right), out), 0) << c.op;
        EXPECT_EQ(TakeMessages(), "Run-time error: Source file \"vec.script\" : invalid variable type on line 1\n");
    }
    // "++" needs an operand that can be assigned, and a vector refuses it anyway.
    CExprUnary increment(1, Vec(1, 2, 3), STK_INC);
    CNTuple::t_item out;
    t_script_run_ctx ctx;
    ctx.program = &m_program;
    EXPECT_EQ(increment.Evaluate(out, ctx), 0);
    EXPECT_NE(TakeMessages().find("invalid variable type"), std::string::npos);
}

}  // namespace
}  // namespace script_test
