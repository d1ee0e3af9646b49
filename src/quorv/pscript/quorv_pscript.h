// The physics-script reader: fills a model interface with the rigid and animated bodies, joints,
// rope actuators and timed actions a model's ".pscript" describes. The file is a braced list of
// blocks ("rbody", "abody", "joint", "actuator", "action" "name") and parameter keywords that set
// the defaults of the blocks after them; keywords are compared without regard to letter case,
// names of bodies, bones and actions are quoted strings, angles are in degrees.
//
// Lifecycle: one CQuorvPScriptReader per read (ReadPhysicsScript), on the main thread. A failed
// read leaves what it built before the failing block in the interface (its Clear removes it); a
// failing block removes what it made itself.
#pragma once

#include "foundation/io/token.h"
#include "foundation/math/matrix44.h"

#include <bit>
#include <cstdint>
#include <string>

class CAnimModel;
class CIStream;
class CQuorvModelInterface;

// The material and joint parameters every body and joint block starts from (a copy of the
// defaults read at the top level).
struct BodyParams {
    enum : int {
        DENSITY = 0, MASS = 1, FRICTION = 2, ELASTICITY = 3, INERTIA_SCALE = 4,
        MAX_LINEAR = 5, MAX_ANGULAR = 6, LINEAR_DAMPING = 7, ANGULAR_DAMPING = 8,
        SHOOT_EFFICIENCY = 9, FLAGS = 10, ERRRED = 11, SOFTMIX = 12, MAX_CORRECTION = 13,
        BREAK_FORCE = 14, COUNT = 15,
    };
    // 2e21 (none) and 2.1e21 (never breaks).
    static constexpr float kNone = 2e21f;
    static constexpr float kUnbreakable = 2.1e21f;
    float values[COUNT] = {0.1f, 0.0f, 0.1f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                           0.0f, 1.0f, 0.0f, 0.1f, 0.0f, kNone, kUnbreakable};

    // The category bits (words "walkable" 0x200, "collide" 0x400, "avoid" 0x800, "push" 0x1000).
    uint32_t GetFlags() const { return std::bit_cast<uint32_t>(values[FLAGS]); }
    void AddFlags(uint32_t bits) { values[FLAGS] = std::bit_cast<float>(GetFlags() | bits); }
};

// Reads the script from the stream into the interface bound to the model → 1; 0 (with the reason
// logged) for a broken script or a model the interface cannot bind. The stream's lexer is the
// same before and after.
int ReadPhysicsScript(CQuorvModelInterface* iface, CAnimModel* model, CIStream* stream);

// The rotation of the angles x, y, z (radians): M(0, y, 0) M(x, 0, 0) M(0, 0, z).
Matrix44 EulerRotation(float x, float y, float z);
// The same of angles in degrees.
Matrix44 EulerDegrees(float x, float y, float z);
// x X + y Y + z Z with X, Y, Z the rotation columns of m.
Vec3 AlongAxes(const Matrix44& m, const float* xyz);
// m's translation moved by AlongAxes.
void MoveInAxes(Matrix44& m, const float* xyz);

class CQuorvPScriptReader {
public:
    CQuorvPScriptReader(CQuorvModelInterface* iface, CIStream* stream) : m_iface(iface), m_stream(stream) {}
    ~CQuorvPScriptReader() { m_token.Clear(); }
    CQuorvPScriptReader(const CQuorvPScriptReader&) = delete;
    CQuorvPScriptReader& operator=(const CQuorvPScriptReader&) = delete;

    // The top level after the lexer is pushed: "{", blocks and keywords, "}", the finishing step.
    int ReadTopLevel();
    // One number: INTEGER, REAL, "inf", "minf" or a distance between two bones of the model
    // ("dist", "halfdist", "xdist", "ydist", "zdist" ("a", "b")).
    int ReadValue(float* out);
    // A parameter keyword with its arguments into params → 1; 0 for another word or bad arguments.
    int ReadParam(const char* word, BodyParams& params);
    int ReadBody(const BodyParams& defaults, int animated);
    int ReadJoint(const BodyParams& defaults);
    int ReadActuator();
    int ReadAction(const char* name);

    // ---- tokens ----
    // The next token (the previous one's text freed).
    const CToken& Next();
    const CToken& Current() const { return m_token; }
    // The next token is of the kind.
    bool Expect(int kind) { return Next().kind == kind; }
    // The current token is the identifier word (any letter case).
    bool IsWord(const char* word) const;
    // The next token an INTEGER, STRING or IDENTIFIER, taken into out.
    bool NextInt(int32_t* out);
    bool NextString(std::string* out);
    bool NextWord(std::string* out);
    // "," then a value; ")".
    bool CommaValue(float* out) { return Expect(TK_COMMA) && ReadValue(out); }
    bool Close() { return Expect(TK_RPAREN); }
    // "(" v1 "," ... vn ")" into out.
    bool ReadValues(float* out, int count);

    CQuorvModelInterface* GetInterface() const { return m_iface; }

private:
    CQuorvModelInterface* m_iface;
    CIStream* m_stream;
    CToken m_token;
    BodyParams m_defaults;
};
