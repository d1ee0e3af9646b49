// Graph inputs: the named value sources of a meta-animation graph, from which
// nodes take weights, times and vectors. CMAnimInput (factory "input") is an
// expression input: a constant, a noise or wave function of its argument, a
// variable that the owner of the animated object sets, a remapping of another
// input or an arithmetic combination of two operands. CMAnimInputCurve
// (factory "input_curve") is a keyed curve. Inputs an input refers to belong
// to the same graph and must be defined earlier in its file. Inputs keep no
// state between evaluations. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <vector>

class CIStream;
class CMAnimCtx;
class CMAnimEvalCtx;

class CMAnimInput : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    enum EValueType : int32_t { TYPE_FLOAT = 0, TYPE_FLOAT3 = 1, TYPE_UNSET = 2 };
    // Operation codes (3 is not used).
    enum EOperation : int32_t {
        OP_USER_VARIABLE = 0,
        OP_SHARED_VARIABLE = 1,
        OP_GLOBAL_VARIABLE = 2,
        OP_TEMP_VARIABLE = 4,
        OP_VARIABLE = 5,
        OP_NOISE1D = 6,
        OP_QNOISE1D = 7,
        OP_NOISE3D = 8,
        OP_WAVE_SQUARE = 9,
        OP_WAVE_SINE = 10,
        OP_CONST = 11,
        OP_REMAP = 12,
        OP_MUL = 13,
        OP_DIV = 14,
        OP_ADD = 15,
        OP_SUB = 16,
        OP_CLAMP = 17,
        OP_DOT = 18,
        OP_MIN = 19,
        OP_MAX = 20,
        OP_NONE = 21,
    };

    // An operand of a binary operation: another input, or (without one) the constant.
    struct t_operand {
        CMAnimInput* input = nullptr;
        float value[3] = {};
    };
    // The operation and its parameters.
    struct t_operation {
        int32_t code = OP_NONE;
        int32_t index = 0;               // the variable kinds
        uint32_t key = 0;                // "variable": Crc32 of the name
        CMAnimInput* source = nullptr;   // "remap"
        t_operand operands[2];           // binary operations
        float params[12] = {};           // numbers of the noise, wave, constant and remap kinds
    };

    CMAnimInput() = default;
    ~CMAnimInput() override = default;
    CMAnimInput(const CMAnimInput&) = delete;
    CMAnimInput& operator=(const CMAnimInput&) = delete;

    // The input's name, or null when unnamed.
    virtual const char* GetName() const { return m_name.GetText(); }
    // Reads the block: name, "FLOAT" or "FLOAT3", "{", operation keyword, parameters, "}" → 1; 0
    // after "syntax error in \"%s\" on line %d". Bad variable indices and undefined inputs are
    // reported and read on.
    virtual int Init(CIStream* stream);
    // The value for the argument x (nodes pass the record's time or a value of their own) into
    // out[0] ("FLOAT") or out[0..2] ("FLOAT3") → 1; 0 with a zero result when the operation has no
    // value (global variables, 3-D noise, a missing named variable, a remap without its input).
    virtual int Eval(float x, float* out, CMAnimEvalCtx* ctx);
    // Eval's first value, through room for three (0 without a value).
    float EvalFirst(float x, CMAnimEvalCtx* ctx)
    {
        float value[3] = {};
        Eval(x, value, ctx);
        return value[0];
    }

    const t_operation& GetOperation() const { return m_op; }

    CMAnimCtx* m_ctx = nullptr;  // the graph, set before Init
    CSharedStr m_name;
    int32_t m_type = TYPE_UNSET;

protected:
    // Reads the name and the value type → 1; 0 after a syntax error report.
    int ReadHeader(CIStream* stream);
    // The class name messages start with.
    const char* ClassName() const { return GetRTTI()->GetName(); }

private:
    // The parameters of the operation m_op.code; 0 after a syntax error (not yet reported).
    int ReadParameters(CIStream* stream);
    // "INTEGER index" of a variable kind, checked against the kind's range.
    int ReadVariableIndex(CIStream* stream);
    // count numbers into m_op.params.
    int ReadNumbers(CIStream* stream, int count);
    // A binary operand: a name of an earlier input or a constant.
    int ReadOperand(CIStream* stream, t_operand* operand);
    // The values that operands and the remap source evaluate to.
    void EvalOperand(const t_operand& operand, float x, CMAnimEvalCtx* ctx, float* out);
    // The results of the noise kinds.
    float NoisePhase(const CMAnimEvalCtx* ctx) const;

    t_operation m_op;
};

// A keyed curve ("input_curve"): keys of a time and one or three values, played as a Hermite
// spline that repeats with the period of its last key's time.
class CMAnimInputCurve : public CMAnimInput {
    CV_DECLARE_RTTI()

public:
    struct t_key {
        float time;
        float value[3];
    };

    // Reads name, value type, "{", keys up to "}" → 1; with fewer than two keys it reports
    // "%s: invalid number of keys" and still succeeds. Any other token is a syntax error → 0.
    int Init(CIStream* stream) override;
    // The curve at x reduced into the period; zero with fewer than two keys, before the first
    // key's time or after the last's, and for a period of 0 → 1.
    int Eval(float x, float* out, CMAnimEvalCtx* ctx) override;

    const std::vector<t_key>& GetKeys() const { return m_keys; }
    float GetCurvePeriod() const { return m_period; }

private:
    std::vector<t_key> m_keys;  // file order
    float m_period = 1.0f;
};
