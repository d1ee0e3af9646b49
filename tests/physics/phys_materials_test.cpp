/*
 * Checks that materials files load into the engine's table, from text and from binary tokens
 * alike. CMaterialsFile holds a definition text in memory and for the binary form rewrites it
 * token by token, so one list of cases serves both. LoadMaterialDEFs reads its stream, after which
 * the tests look at the table by index and by ID. The engine's messages are kept in lines, where
 * errors start with "E " and the last line of a load gives the number of materials.
 */
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/io/text_token_reader.h"
#include "physics/iface/phys_sim.h"
#include "support/physics/recording_cd_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace physics_test {
namespace {

using CKeptEngine = TKeepLines<CPhysicsSim>;

// A materials file in memory, in text form or (binarized) as the text lexer's tokens rewritten.
class CMaterialsFile {
public:
    CMaterialsFile(const std::string& text, bool binarized)
    {
        if (!binarized) {
            m_source.SetData(text.data(), text.size());
        } else {
            COStreamMem out;
            out.SetMode(1, &g_TextLexer);
            CTextTokenReader reader(text.c_str(), &g_TextLexer);
            // Each token is written as its own kind, so integers and reals stay apart. The case
            // with the colour 1.5 needs this: written as an integer, it would no longer be an
            // error in the binary form.
            for (CToken token = reader.Next(); token.kind != TK_EOF; token = reader.Next()) {
                if (token.kind == TK_LBRACE)
                    out.Printf("{");
                else if (token.kind == TK_RBRACE)
                    out.Printf("}");
                else if (token.kind == TK_INTEGER)
                    out.WriteInt(token.value.i);
                else if (token.kind == TK_REAL)
                    out.WriteFloat(RealToFloat(token.value.d));
                else if (token.kind == TK_STRING)
                    out.WriteString(token.text);
                else
                    out.WriteIdentifier(token.text);
                token.Clear();
            }
            const uint8_t* data = nullptr;
            size_t length = 0;
            out.GetFile()->GetData(&data, &length);
            m_source.SetData(data, length);
        }
        m_stream.OpenSource("materials.def", &m_source, nullptr, binarized ? 1 : 0);
    }
    CIStream* Stream() { return &m_stream; }

private:
    // The stream reads from the source, so the source is declared first and destroyed last.
    CSourceMem m_source;
    CIStream m_stream;
};

struct t_material_case {
    const char* what;
    const char* text;
    int result;
    std::vector<std::string> ids;  // in index order
    // Compared word for word in text form, but only by number in the binarized form.
    std::vector<std::string> errors;
};

std::vector<std::string> Errors(const std::vector<std::string>& lines)
{
    std::vector<std::string> errors;
    for (const std::string& line : lines)
        if (line.rfind("E ", 0) == 0)
            errors.push_back(line.substr(2));
    return errors;
}

TEST(PhysMaterials, FilesLoadByTheGrammarInTextAndBinarizedForm)
{
    // A load that answers 0 keeps the blocks completed before the error, while the block it
    // stopped in is lost. After an unknown field the loader goes on with the next token as a field
    // name: in "shiny yes" that gives a second unknown field and drops the block, but the 3 in
    // "shiny 3" cannot be a name, so the load ends. In byte order capitals come before small
    // letters, hence "C" before "a".
    const t_material_case cases[] = {
        {"empty file", "", 1, {}, {}},
        {"IDs sort byte-wise", "{ ID b } { ID a } { ID C }", 1, {"C", "a", "b"}, {}},
        {"a repeated ID keeps the second block", "{ ID x friction 1 } { ID x friction 2 }", 1, {"x"}, {}},
        {"REAL colour is a syntax error; blocks before it stay", "{ ID a }\n{ ID b color 1.5 }", 0, {"a"},
         {"CPhysicsSim::LoadMaterialDEFs(): synatx error in \"materials.def\" on line 2"}},
        {"a top-level token other than {", "{ ID a } ID", 0, {"a"},
         {"CPhysicsSim::LoadMaterialDEFs(): synatx error in \"materials.def\" on line 1"}},
        {"the end of the stream inside a block", "{ ID a", 0, {},
         {"CPhysicsSim::LoadMaterialDEFs(): synatx error in \"materials.def\" on line 1"}},
        {"an unknown field with a numeric value ends the load", "{ ID a }\n{ ID b\nshiny 3 }", 0, {"a"},
         {"CPhysicsSim::LoadMaterialDEFs(): unknown field \"shiny\" in \"materials.def\" on line 3",
          "CPhysicsSim::LoadMaterialDEFs(): synatx error in \"materials.def\" on line 3"}},
        {"an unknown field with a name value drops its block only", "{ ID b shiny yes } { ID a }", 1, {"a"},
         {"CPhysicsSim::LoadMaterialDEFs(): unknown field \"shiny\" in \"materials.def\" on line 1",
          "CPhysicsSim::LoadMaterialDEFs(): unknown field \"yes\" in \"materials.def\" on line 1"}},
        {"a block without ID is skipped", "{ friction 1 }\n{ ID a }", 1, {"a"},
         {"CPhysicsSim::LoadMaterialDEFs(): material without \"ID\" skipped in \"materials.def\" on line 1"}},
    };
    for (bool binarized : {false, true}) {
        for (const t_material_case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (binarized ? " (binarized)" : ""));
            // A new engine for each case, since materials and lines would otherwise carry over
            // from the case before.
            CKeptEngine engine;
            CMaterialsFile file(c.text, binarized);
            EXPECT_EQ(engine.LoadMaterialDEFs(file.Stream()), c.result);
            std::vector<std::string> ids;
            // The indices run without gaps from 0, so the first null marks the end of the table.
            for (int i = 0; engine.GetMaterialByIndex(i); ++i) {
                EXPECT_EQ(engine.GetMaterialByIndex(i)->m_index, i);
                ids.push_back(engine.GetMaterialByIndex(i)->m_id.GetText());
            }
            EXPECT_EQ(ids, c.ids);
            ASSERT_FALSE(engine.lines.empty());
            // The count comes after the errors and is written for failed loads too.
            EXPECT_EQ(engine.lines.back(), std::to_string(c.ids.size()) + " physical material(s) loaded");
            if (!binarized)  // the binarized form has no line numbers
                EXPECT_EQ(Errors(engine.lines), c.errors);
            else
                EXPECT_EQ(Errors(engine.lines).size(), c.errors.size());
        }
    }
}

TEST(PhysMaterials, FieldsTakeTheirValuesAndDefaults)
{
    CKeptEngine engine;
    // Field names are matched without regard to case, and a field given twice in one block keeps
    // its last value, as the two IDs of the second block show.
    CMaterialsFile file("{ ID \"bare\" }\n"
                        "{ FRICTION 1 Restitution 0.25 CoLoR 255 id \"rubber stone\" ID wood color 7 }\n"
                        "{ ID x friction 1 } { ID x friction 2 }",
                        false);
    ASSERT_EQ(engine.LoadMaterialDEFs(file.Stream()), 1);
    const CPhysicsSim::t_phys_material* bare = engine.FindMaterial("bare");
    ASSERT_NE(bare, nullptr);
    // A block with nothing but an ID gets friction 0, restitution 0 and colour -1.
    EXPECT_EQ(bare->m_friction, 0.0f);
    EXPECT_EQ(bare->m_restitution, 0.0f);
    EXPECT_EQ(bare->m_color, -1);
    EXPECT_EQ(engine.FindMaterial("rubber stone"), nullptr);  // the second ID replaced the first
    const CPhysicsSim::t_phys_material* wood = engine.FindMaterial("wood");
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(wood->m_friction, 1.0f);
    EXPECT_EQ(wood->m_restitution, 0.25f);
    EXPECT_EQ(wood->m_color, 7);
    EXPECT_EQ(engine.FindMaterial("x")->m_friction, 2.0f);
    // Five IDs make three materials, at indices 0 to 2: "rubber stone" was replaced within its
    // block, and the two "x" blocks share one entry.
    EXPECT_EQ(engine.GetMaterialByIndex(3), nullptr);
}

TEST(PhysMaterials, NoFileLoadsNothingAndSaysNothing)
{
    CKeptEngine engine;
    // The casts choose between the two overloads, as a bare nullptr would fit both. Null counts as
    // success and leaves no line at all, whereas an empty file still reports 0 materials.
    EXPECT_EQ(engine.LoadMaterialDEFs(static_cast<CIStream*>(nullptr)), 1);
    EXPECT_EQ(engine.LoadMaterialDEFs(static_cast<CEngineCore*>(nullptr)), 1);
    EXPECT_TRUE(engine.lines.empty());
    EXPECT_EQ(engine.GetMaterialByIndex(0), nullptr);
}

TEST(PhysMaterials, TheTableStopsAtItsLimitWithOneError)
{
    std::string text;
    // The loop includes its upper bound, so it writes kMaxMaterials + 2 blocks. With the limit at
    // 65533 these are m0 to m65534, two more than fit, which lets the test see that the second one
    // adds no further error.
    for (int i = 0; i <= CPhysicsSim::kMaxMaterials + 1; ++i)
        text += "{ID m" + std::to_string(i) + "}\n";
    CKeptEngine engine;
    CMaterialsFile file(text, false);
    // A full table is no failure: the blocks past the limit are left out and the load still
    // answers 1.
    EXPECT_EQ(engine.LoadMaterialDEFs(file.Stream()), 1);
    EXPECT_NE(engine.GetMaterialByIndex(CPhysicsSim::kMaxMaterials - 1), nullptr);
    EXPECT_EQ(engine.GetMaterialByIndex(CPhysicsSim::kMaxMaterials), nullptr);
    // The table is sorted by the bytes of the ID, so "m10" stands before "m2" and an index says
    // nothing about the number in the name. That is why single materials are looked up by ID here.
    EXPECT_NE(engine.FindMaterial("m0"), nullptr);
    EXPECT_EQ(engine.FindMaterial("m65533"), nullptr);  // the first one past the limit
    EXPECT_EQ(Errors(engine.lines).size(), 1u);
    EXPECT_EQ(engine.lines.back(), "65533 physical material(s) loaded");
}

} // namespace
} // namespace physics_test
