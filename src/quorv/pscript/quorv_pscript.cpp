// The physics-script reader: the lexer, tokens, values, parameter keywords and the top level.
#include "quorv/pscript/quorv_pscript.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/math/matrix_utils.h"
#include "quorv/model/quorv_model_interface.h"

#include <strings.h>

#include <cfloat>
#include <cmath>

namespace {

// Blanks, braces, parentheses and commas separate; "//" and "#" comment; strings take escapes.
const CTextLexer::t_separator kPScriptSeparators[] = {{' ', TK_BLANK},  {'{', TK_LBRACE},  {'}', TK_RBRACE},
                                                      {'(', TK_LPAREN}, {')', TK_RPAREN}, {',', TK_COMMA}};
// Script words are not listed here, so they arrive as plain identifiers and are told apart later
// by IsWord, without regard to case.
const CTextLexer::t_keyword kPScriptKeywords[] = {{"NOKEYWORD", TK_NOKEYWORD}};
// The 6 and the 1 are the entry counts of the two tables above and must change with them.
const CTextLexer::t_config kPScriptLexer = {kPScriptSeparators, 6, kPScriptKeywords, 1, TK_COMMA, true, true, false};

struct t_category_word {
    // The bits of the words in one flags(...) list are ORed together, so each word needs a bit of
    // its own.
    const char* word;
    uint32_t bits;
};
constexpr t_category_word kCategoryWords[] = {
    {"walkable", 0x200}, {"collide", 0x400}, {"avoid", 0x800}, {"push", 0x1000},
};

// The one-value keywords and their fields.
struct t_param_word {
    const char* word;
    // Index into BodyParams::values, where ReadParam stores the single value.
    int index;
};
constexpr t_param_word kParamWords[] = {
    {"friction", BodyParams::FRICTION}, {"elasticity", BodyParams::ELASTICITY},
    {"inertiascale", BodyParams::INERTIA_SCALE}, {"shootefficiency", BodyParams::SHOOT_EFFICIENCY},
    {"errred", BodyParams::ERRRED}, {"softmix", BodyParams::SOFTMIX}, {"breakable", BodyParams::BREAK_FORCE},
};

// The bone distances: the component (-1 the length) and the factor.
struct t_distance_word {
    const char* word;
    int axis;
    float factor;
};
constexpr t_distance_word kDistanceWords[] = {
    {"dist", -1, 1.0f}, {"halfdist", -1, 0.5f}, {"xdist", 0, 1.0f}, {"ydist", 1, 1.0f}, {"zdist", 2, 1.0f},
};

} // namespace

// Multiplies the turns in the fixed order y, x, z. Matrix products do not commute, so another
// order would give a different pose for the same three angles.
Matrix44 EulerRotation(float x, float y, float z)
{
    Matrix44 my, mx, mz;
    MatrixFromEuler(my, 0.0f, y, 0.0f);
    MatrixFromEuler(mx, x, 0.0f, 0.0f);
    MatrixFromEuler(mz, 0.0f, 0.0f, z);
    return my.Multiply(mx).Multiply(mz);
}

// Sums the axes of m weighted by xyz, which must hold three floats. The translation of m plays no
// part, so the result is an offset and not a point.
Vec3 AlongAxes(const Matrix44& m, const float* xyz)
{
    const Vec3 xy = Vec3Add(Vec3Scale(m.GetAxisX(), xyz[0]), Vec3Scale(m.GetAxisY(), xyz[1]));
    return Vec3Add(xy, Vec3Scale(m.GetAxisZ(), xyz[2]));
}

// The offset counts along the matrix's own axes: if its X axis points along world Z, {2, 0, 0}
// moves it 2 along world Z.
void MoveInAxes(Matrix44& m, const float* xyz)
{
    m.SetTranslation(Vec3Add(m.GetTranslation(), AlongAxes(m, xyz)));
}

Matrix44 EulerDegrees(float x, float y, float z)
{
    constexpr double kRadians = 3.1415927 / 180.0;
    return EulerRotation(float(x * kRadians), float(y * kRadians), float(z * kRadians));
}

int ReadPhysicsScript(CQuorvModelInterface* iface, CAnimModel* model, CIStream* stream)
{
    if (!iface || !stream || !iface->BindModel(model))
        return 0;
    iface->m_flags |= CQuorvModelInterface::FLAG_SCRIPTED;
    CTextLexer text(kPScriptLexer);
    CBinLexer binary(CTextLexer::EXTENDED);
    // Both lexers live on this stack frame, so the chosen one must be popped before the function
    // returns. The early return above comes before the push and needs no pop.
    stream->PushLexer(stream->IsBinary() ? static_cast<CLexer*>(&binary) : &text);
    int result = 0;
    {
        CQuorvPScriptReader reader(iface, stream);
        result = reader.ReadTopLevel();
        // The line is that of the last token read, which may lie past the actual mistake.
        if (!result)
            iface->Error("physics script \"%s\": broken near line %d", stream->GetName() ? stream->GetName() : "",
                         reader.Current().line);
    }
    stream->PopLexer();
    return result;
}

// Overwrites the one current token and returns a reference to it, so text needed after another
// read must be copied first.
const CToken& CQuorvPScriptReader::Next()
{
    m_token.Clear();
    m_token = m_stream->NextToken();
    return m_token;
}

bool CQuorvPScriptReader::IsWord(const char* word) const
{
    return m_token.kind == TK_IDENTIFIER && m_token.text && strcasecmp(m_token.text, word) == 0;
}

// On a mismatch the token is already consumed and *out keeps its old value; NextString and
// NextWord behave the same way.
bool CQuorvPScriptReader::NextInt(int32_t* out)
{
    if (Next().kind != TK_INTEGER)
        return false;
    *out = m_token.value.i;
    return true;
}

bool CQuorvPScriptReader::NextString(std::string* out)
{
    if (Next().kind != TK_STRING || !m_token.text)
        return false;
    *out = m_token.text;
    return true;
}

bool CQuorvPScriptReader::NextWord(std::string* out)
{
    if (Next().kind != TK_IDENTIFIER || !m_token.text)
        return false;
    *out = m_token.text;
    return true;
}

// Reads exactly count values in parentheses, with count at least 1. Values go straight into out,
// so a failure midway leaves the earlier ones changed.
bool CQuorvPScriptReader::ReadValues(float* out, int count)
{
    if (!Expect(TK_LPAREN) || !ReadValue(&out[0]))
        return false;
    for (int i = 1; i < count; ++i)
        if (!CommaValue(&out[i]))
            return false;
    return Close();
}

int CQuorvPScriptReader::ReadValue(float* out)
{
    const CToken& token = Next();
    if (token.kind == TK_INTEGER || token.kind == TK_REAL || token.kind == TK_REALD) {
        *out = float(token.Number());
        return 1;
    }
    // Infinity is stored as the largest finite float, positive for inf and negative for minf.
    if (IsWord("inf") || IsWord("minf")) {
        *out = IsWord("inf") ? FLT_MAX : -FLT_MAX;
        return 1;
    }
    // A distance is measured between two named bones as the script is read. With the bones at
    // (0,0,0) and (3,-4,0), dist gives 5, halfdist 2.5 and ydist 4, since a single component loses
    // its sign.
    for (const t_distance_word& distance : kDistanceWords) {
        if (!IsWord(distance.word))
            continue;
        std::string a, b;
        Matrix44 ta, tb;
        if (!Expect(TK_LPAREN) || !NextString(&a) || !Expect(TK_COMMA) || !NextString(&b) || !Close())
            return 0;
        if (!m_iface->GetBoneTM(a.c_str(), &ta) || !m_iface->GetBoneTM(b.c_str(), &tb)) {
            m_iface->Error("physics script: no bone \"%s\" or \"%s\" for a distance", a.c_str(), b.c_str());
            return 0;
        }
        const Vec3 d = Vec3Sub(tb.GetTranslation(), ta.GetTranslation());
        *out = distance.factor * (distance.axis < 0 ? Vec3Length(d) : std::fabs(Vec3Get(d, distance.axis)));
        return 1;
    }
    return 0;
}

// The keyword itself is already consumed. A word that matches nothing must return 0 without
// reading further, because ReadTopLevel then offers it to the model interface on the same stream.
int CQuorvPScriptReader::ReadParam(const char* word, BodyParams& params)
{
    float* v = params.values;
    if (strcasecmp(word, "density") == 0 || strcasecmp(word, "mass") == 0) {
        const bool density = strcasecmp(word, "density") == 0;
        float value = 0.0f;
        if (!ReadValues(&value, 1))
            return 0;
        // Density and mass exclude each other: setting one zeroes the other, so the later keyword
        // wins.
        v[BodyParams::DENSITY] = density ? value : 0.0f;
        v[BodyParams::MASS] = density ? 0.0f : value;
        return 1;
    }
    for (const t_param_word& param : kParamWords)
        if (strcasecmp(word, param.word) == 0)
            return ReadValues(&v[param.index], 1) ? 1 : 0;
    // Two values fill MAX_LINEAR and the slot right after it, so this relies on the order of the
    // BodyParams fields, as does velocitydamping below.
    if (strcasecmp(word, "maxvelocity") == 0)
        return ReadValues(&v[BodyParams::MAX_LINEAR], 2) ? 1 : 0;
    if (strcasecmp(word, "velocitydamping") == 0)
        return ReadValues(&v[BodyParams::LINEAR_DAMPING], 2) ? 1 : 0;
    if (strcasecmp(word, "flags") != 0 || !Expect(TK_LPAREN))
        return 0;
    // For flags(walkable, push) the loop gathers 0x200 | 0x1000 = 0x1200. An empty list or a
    // trailing comma fails, as a category word must come first in each round, and params gets the
    // bits only once the closing parenthesis is read.
    uint32_t bits = 0;
    for (;;) {
        Next();
        uint32_t word_bits = 0;
        for (const t_category_word& category : kCategoryWords)
            if (IsWord(category.word))
                word_bits = category.bits;
        if (!word_bits)
            return 0;
        bits |= word_bits;
        if (Next().kind == TK_RPAREN)
            break;
        if (m_token.kind != TK_COMMA)
            return 0;
    }
    params.AddFlags(bits);
    return 1;
}

// Parameter keywords change m_defaults as they are met, and bodies and joints are handed its state
// at that point, so statement order in the script matters. The first statement that fails ends the
// reading.
int CQuorvPScriptReader::ReadTopLevel()
{
    if (!Expect(TK_LBRACE))
        return 0;
    for (;;) {
        const CToken& token = Next();
        // The closing brace finishes the build, and the result of that becomes the result of the
        // whole script.
        if (token.kind == TK_RBRACE)
            return m_iface->FinishBuild();
        if (token.kind != TK_IDENTIFIER || !token.text)
            return 0;
        int ok = 0;
        if (IsWord("rbody") || IsWord("abody")) {
            ok = ReadBody(m_defaults, IsWord("abody") ? 1 : 0);
        } else if (IsWord("joint")) {
            ok = ReadJoint(m_defaults);
        } else if (IsWord("actuator")) {
            ok = ReadActuator();
        } else if (IsWord("action")) {
            std::string name;
            ok = NextString(&name) && ReadAction(name.c_str());
        } else {
            // Copied because token refers to the current token, which reading the arguments
            // overwrites.
            const std::string word = token.text;
            ok = ReadParam(word.c_str(), m_defaults) || m_iface->ParseModelKeyword(word.c_str(), m_stream);
        }
        if (!ok)
            return 0;
    }
}
