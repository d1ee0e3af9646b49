// Reading of graph inputs: the block of an expression input and its registration as the graph
// kinds "input" and "input_curve".
#include "anim/manim_input.h"

#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_tokens.h"
#include "foundation/io/istream.h"
#include "foundation/strings/crc32.h"

#include <strings.h>

CRTTI CMAnimInput::ms_rtti("CMAnimInput", sizeof(CMAnimInput), &CBaseObject::ms_rtti);

namespace {

// The single & makes both registrations run; && would skip the curve if the first returned 0.
[[maybe_unused]] const int g_manim_input_registered = AddMAnimGraphKind("input", MakeMAnimKind<CMAnimInput>) &
                                          AddMAnimGraphKind("input_curve", MakeMAnimKind<CMAnimInputCurve>);

struct t_keyword {
    const char* text;
    int32_t code;
};

// Init compares the keyword with these rows. A word that matches none leaves OP_NONE, which it
// treats as a syntax error.
const t_keyword kOperations[] = {
    {"user_variable", CMAnimInput::OP_USER_VARIABLE},
    {"shared_variable", CMAnimInput::OP_SHARED_VARIABLE},
    {"global_variable", CMAnimInput::OP_GLOBAL_VARIABLE},
    {"temp_variable", CMAnimInput::OP_TEMP_VARIABLE},
    {"variable", CMAnimInput::OP_VARIABLE},
    {"noise1D", CMAnimInput::OP_NOISE1D},
    {"qnoise1D", CMAnimInput::OP_QNOISE1D},
    {"noise3D", CMAnimInput::OP_NOISE3D},
    {"wave_square", CMAnimInput::OP_WAVE_SQUARE},
    {"wave_sine", CMAnimInput::OP_WAVE_SINE},
    {"const", CMAnimInput::OP_CONST},
    {"remap", CMAnimInput::OP_REMAP},
    {"mul", CMAnimInput::OP_MUL},
    {"div", CMAnimInput::OP_DIV},
    {"add", CMAnimInput::OP_ADD},
    {"sub", CMAnimInput::OP_SUB},
    {"clamp", CMAnimInput::OP_CLAMP},
    {"dot", CMAnimInput::OP_DOT},
    {"min", CMAnimInput::OP_MIN},
    {"max", CMAnimInput::OP_MAX},
};

// The largest index of a variable kind for "FLOAT" and "FLOAT3".
int32_t MaxVariableIndex(int32_t code, int32_t type)
{
    // These are last valid indices, not counts: a FLOAT3 user variable stops at 3 where a FLOAT
    // goes to 7. The default case serves the temporary variables.
    const bool vector = type == CMAnimInput::TYPE_FLOAT3;
    switch (code) {
    case CMAnimInput::OP_USER_VARIABLE:
        return vector ? 3 : 7;
    case CMAnimInput::OP_SHARED_VARIABLE:
        return vector ? 7 : 31;
    case CMAnimInput::OP_GLOBAL_VARIABLE:
        return 31;
    default:
        return 7;
    }
}

} // namespace

// Reports its own syntax errors, so a caller that gets 0 just returns. The brace is read only
// after a known type, and on success the stream stands at the first token of the body.
int CMAnimInput::ReadHeader(CIStream* stream)
{
    std::string name;
    if (ReadManimName(stream, &name)) {
        m_name = name.c_str();
        const t_manim_token type = ReadManimToken(stream);
        m_type = type.IsWord("FLOAT") ? TYPE_FLOAT : type.IsWord("FLOAT3") ? TYPE_FLOAT3 : TYPE_UNSET;
        if (m_type != TYPE_UNSET && ReadManimToken(stream).Is(TK_LBRACE))
            return 1;
    }
    ReportManimSyntaxError(*this, stream);
    return 0;
}

int CMAnimInput::Init(CIStream* stream)
{
    if (!ReadHeader(stream))
        return 0;
    const t_manim_token keyword = ReadManimToken(stream);
    for (const t_keyword& operation : kOperations) {
        if (keyword.IsWord(operation.text))
            m_op.code = operation.code;
    }
    // The checks run left to right and consume tokens as they go, so their order is the order of
    // the file. ReadParameters returns 0 without a syntax error message, which is why the report
    // is made here, once.
    if (m_op.code == OP_NONE || !ReadParameters(stream) || !ReadManimToken(stream).Is(TK_RBRACE)) {
        ReportManimSyntaxError(*this, stream);
        return 0;
    }
    return 1;
}

int CMAnimInput::ReadParameters(CIStream* stream)
{
    // For the sine, constant and remap kinds a FLOAT3 input takes three times as many numbers, so
    // 4 become 12. No count may pass 12, the size of m_op.params, because ReadNumbers does not
    // check it.
    const bool vector = m_type == TYPE_FLOAT3;
    switch (m_op.code) {
    case OP_USER_VARIABLE:
    case OP_SHARED_VARIABLE:
    case OP_GLOBAL_VARIABLE:
    case OP_TEMP_VARIABLE:
        return ReadVariableIndex(stream);
    case OP_VARIABLE: {
        std::string name;
        if (!ReadManimName(stream, &name))
            return 0;
        // Only the checksum is kept, so two names with the same Crc32 would give the same key.
        m_op.key = Crc32(name.c_str());
        return 1;
    }
    case OP_NOISE1D:
    case OP_WAVE_SQUARE:
        return ReadNumbers(stream, 4);
    case OP_QNOISE1D:
        return ReadNumbers(stream, 5);
    case OP_NOISE3D:
        return ReadNumbers(stream, 6);
    case OP_WAVE_SINE:
        return ReadNumbers(stream, vector ? 12 : 4);
    case OP_CONST:
        return ReadNumbers(stream, vector ? 3 : 1);
    case OP_REMAP: {
        std::string name;
        if (!ReadManimName(stream, &name))
            return 0;
        // A missing source is reported, but the numbers after it are still read, so that the
        // stream reaches the closing brace.
        m_op.source = m_ctx ? m_ctx->FindInput(name.c_str()) : nullptr;
        if (!m_op.source)
            Error("%s: Init(): \"%s\" undefined input \"%s\" on line %d", ClassName(), ManimStreamName(stream),
                  name.c_str(), stream->GetLine());
        return ReadNumbers(stream, vector ? 12 : 4);
    }
    default:
        return ReadOperand(stream, &m_op.operands[0]) && ReadOperand(stream, &m_op.operands[1]);
    }
}

int CMAnimInput::ReadVariableIndex(CIStream* stream)
{
    const t_manim_token index = ReadManimToken(stream);
    if (!index.Is(TK_INTEGER))
        return 0;
    m_op.index = index.integer;
    // Index 5 passes for a FLOAT user variable, but for a FLOAT3 it exceeds 3: it is reported,
    // kept as 5, and the method still returns 1.
    if (m_op.index < 0 || m_op.index > MaxVariableIndex(m_op.code, m_type)) {
        Error("invalid user-variable index (%d) in manim-input \"%s\"", m_op.index, m_name.GetTextOrEmpty());
        // A negative index reads variable 0; one beyond the storage stays and reads 0.
        if (m_op.index < 0)
            m_op.index = 0;
    }
    return 1;
}

int CMAnimInput::ReadNumbers(CIStream* stream, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!ReadManimNumber(stream, &m_op.params[i]))
            return 0;
    }
    return 1;
}

int CMAnimInput::ReadOperand(CIStream* stream, t_operand* operand)
{
    const t_manim_token first = ReadManimToken(stream);
    // An unknown name leaves the input null and the value at its initial zeros, so the operand
    // acts as the constant 0.
    if (first.IsName()) {
        operand->input = m_ctx ? m_ctx->FindInput(first.text.c_str()) : nullptr;
        if (!operand->input)
            Error("%s: \"%s\" undefined input \"%s\" on line %d", ClassName(), ManimStreamName(stream), first.text.c_str(),
                  stream->GetLine());
        return 1;
    }
    if (m_type != TYPE_FLOAT3) {
        operand->value[0] = first.number;
        return first.IsNumber(false);
    }
    operand->value[0] = first.number;
    return first.IsNumber() && ReadManimNumber(stream, &operand->value[1]) &&
           ReadManimNumber(stream, &operand->value[2]);
}

// ---- the keyed curve ----

CRTTI CMAnimInputCurve::ms_rtti("CMAnimInputCurve", sizeof(CMAnimInputCurve), &CMAnimInput::ms_rtti);

int CMAnimInputCurve::Init(CIStream* stream)
{
    if (!ReadHeader(stream))
        return 0;
    const int values = m_type == TYPE_FLOAT3 ? 3 : 1;
    // Each pass starts at a key's time, and its one or three values follow. In a FLOAT curve the
    // two unused components stay 0.
    for (t_manim_token token = ReadManimToken(stream); !token.Is(TK_RBRACE); token = ReadManimToken(stream)) {
        t_key key{token.number, {0.0f, 0.0f, 0.0f}};
        bool read = token.IsNumber(false);
        for (int i = 0; read && i < values; ++i)
            read = ReadManimNumber(stream, &key.value[i]);
        if (!read) {
            ReportManimSyntaxError(*this, stream);
            return 0;
        }
        m_keys.push_back(key);
    }
    // The period is the time of the last key in file order, not the largest time: keys at 0, 0.5
    // and 2 give 2. An empty curve keeps the default of 1.
    if (!m_keys.empty())
        m_period = m_keys.back().time;
    if (m_keys.size() < 2)
        Error("%s: invalid number of keys", "CMAnimInputCurve");
    return 1;
}
