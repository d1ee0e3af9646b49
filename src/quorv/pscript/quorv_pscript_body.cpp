// The physics-script reader: "rbody" and "abody" blocks, each a rigid body of the context with a
// named, registered collision shape of its own.
#include "quorv/pscript/quorv_pscript.h"

#include "anim/anim_object.h"
#include "foundation/rtti/rtti.h"
#include "geometry/model/anim_model.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/model/quorv_model_interface.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <strings.h>

#include <cstdio>

namespace {

// What a body block builds until its "}".
struct t_body_build {
    CQuorvRBody* body = nullptr;
    CQuorvCDShapeRigid* shape = nullptr;
    // Kept for the whole block because a registered shape is released by this name.
    char shape_name[80] = {};
    Matrix44 tm;
    BodyParams params;
    // Measured along the body's own axes; only an "rbody" uses it.
    float shift[3] = {};
    int current = -1;  // the primitive the "prim..." items change
    CQuorvModelInterface::t_body record;
};

// The model's collision shape with the most primitives (the first of equal ones), or null.
CQuorvCDShapeRigid* LargestModelShape(CQuorvModelInterface* iface)
{
    CAnimModel* model = iface->GetModel();
    CAnimObject* object = model ? model->GetAnimObject() : nullptr;
    if (!object)
        return nullptr;
    CQuorvCDShapeRigid* best = nullptr;
    for (CBaseObject* candidate : object->GetCDShapes()) {
        // The list holds base objects, so the class check has to come before the static_cast
        // below.
        if (!candidate || !IsKindOfClass(candidate->GetRTTI(), "CQuorvCDShapeRigid"))
            continue;
        auto* shape = static_cast<CQuorvCDShapeRigid*>(candidate);
        if (!best || shape->GetPrimitiveCount() > best->GetPrimitiveCount())
            best = shape;
    }
    return best;
}

// A primitive just added: at the body's origin and current (none for a failed add).
void TakePrimitive(t_body_build& build, int ordinal)
{
    // A failed add stores a negative ordinal here, so a following "primmove" or "primrot" changes
    // nothing instead of moving the primitive before it.
    build.current = ordinal;
    if (ordinal < 0)
        return;
    Matrix44 identity;
    identity.SetIdentity();
    build.shape->SetPrimitiveTM(ordinal, &identity);
}

// Handles the seven primitive words. Only malformed arguments return 0; an add that fails or a
// move without a current primitive still counts as read, so the block goes on.
int ReadPrimitiveItem(CQuorvPScriptReader& reader, t_body_build& build)
{
    float v[3] = {};
    CQuorvCDShapeRigid* shape = build.shape;
    if (reader.IsWord("primaddbox")) {
        if (!reader.ReadValues(v, 3))
            return 0;
        const Vec3 size(v[0], v[1], v[2]);
        TakePrimitive(build, shape->AddBox(&size));
    } else if (reader.IsWord("primaddsphere")) {
        if (!reader.ReadValues(v, 1))
            return 0;
        TakePrimitive(build, shape->AddSphere(v[0]));
    } else if (reader.IsWord("primaddcapsule") || reader.IsWord("primaddcylinder")) {
        const bool capsule = reader.IsWord("primaddcapsule");
        if (!reader.ReadValues(v, 2))
            return 0;
        // The two script values are passed in reverse order: "primaddcapsule"(2, 10) calls
        // AddCapsule(10, 2), and the cylinder does the same.
        TakePrimitive(build, capsule ? shape->AddCapsule(v[1], v[0]) : shape->AddCylinder(v[1], v[0]));
    } else if (reader.IsWord("primmove") || reader.IsWord("primrot")) {
        const bool move = reader.IsWord("primmove");
        Matrix44 tm;
        if (!reader.ReadValues(v, 3))
            return 0;
        // The arguments are consumed by now, so skipping the item leaves the reader at the start
        // of the next one.
        if (build.current < 0 || !shape->GetPrimitiveTM(build.current, &tm))
            return 1;
        // Both changes are relative to the primitive's own axes. The first two angles are
        // exchanged, unlike in the body's "rot": "primrot"(10, 20, 30) calls EulerDegrees(20, 10,
        // 30).
        if (move)
            MoveInAxes(tm, v);
        else
            tm = tm.Multiply(EulerDegrees(v[1], v[0], v[2]));
        shape->SetPrimitiveTM(build.current, &tm);
    } else {
        // What remains is "primadd", which copies primitive number index of the model's own shape.
        // The copy does not become current, so later "primmove" and "primrot" items still act on
        // the primitive added before it.
        int32_t index = 0;
        if (!reader.Expect(TK_LPAREN) || !reader.NextInt(&index) || !reader.Close())
            return 0;
        CQuorvCDShapeRigid* source = LargestModelShape(reader.GetInterface());
        const int copy = source ? shape->AddCopy(source, index) : -1;
        Matrix44 tm;
        if (copy >= 0 && shape->GetPrimitiveTM(copy, &tm)) {
            // Takes the copy from the model's frame to the world and from there into the body's
            // frame as it stands now. A body "move" before the "primadd" therefore leaves the copy
            // at its place on the model, while one after it carries the copy along.
            tm = CQuorvModelInterface::InverseOrIdentity(build.tm).Multiply(reader.GetInterface()->m_tm).Multiply(tm);
            shape->SetPrimitiveTM(copy, &tm);
        }
    }
    return 1;
}

// One item of the block (its word the current token).
int ReadBodyItem(CQuorvPScriptReader& reader, t_body_build& build)
{
    CQuorvModelInterface* iface = reader.GetInterface();
    // Copied because reading the arguments frees the token's text; the comparisons further down
    // need the word after that.
    const std::string word = reader.Current().text;
    std::string text;
    float v[3] = {};
    if (reader.IsWord("name") || reader.IsWord("affecting") || reader.IsWord("tm")) {
        if (!reader.Expect(TK_LPAREN) || !reader.NextString(&text) || !reader.Close())
            return 0;
        if (strcasecmp(word.c_str(), "name") == 0) {
            build.record.name = CSharedStr(text.c_str());
        } else if (strcasecmp(word.c_str(), "affecting") == 0) {
            build.record.bone = iface->FindOrAddBone(text.c_str());
        } else {
            Matrix44 bone;
            if (!iface->GetBoneTM(text.c_str(), &bone)) {
                iface->Error("physics script: a body's \"tm\" names no bone \"%s\"", text.c_str());
                return 0;
            }
            // Replaces the whole placement, so any "rot" or "move" given before "tm" is lost.
            build.tm = iface->m_tm.Multiply(bone);
        }
        return 1;
    }
    if (reader.IsWord("rot") || reader.IsWord("move") || reader.IsWord("shift_com")) {
        if (!reader.ReadValues(v, 3))
            return 0;
        // Rotations and moves accumulate in script order, and a "move" after a "rot" follows the
        // turned axes. A repeated "shift_com" replaces the earlier one instead.
        if (strcasecmp(word.c_str(), "rot") == 0)
            build.tm = build.tm.Multiply(EulerDegrees(v[0], v[1], v[2]));
        else if (strcasecmp(word.c_str(), "move") == 0)
            MoveInAxes(build.tm, v);
        else
            build.shift[0] = v[0], build.shift[1] = v[1], build.shift[2] = v[2];
        return 1;
    }
    static const char* const kPrimWords[] = {"primaddbox", "primaddsphere", "primaddcapsule", "primaddcylinder",
                                             "primmove", "primrot", "primadd"};
    for (const char* prim : kPrimWords)
        if (reader.IsWord(prim))
            return ReadPrimitiveItem(reader, build);
    // Changes only this block's copy of the defaults; the blocks after it are not affected.
    return reader.ReadParam(word.c_str(), build.params);
}

// The body takes its shape and parameters; an "rbody" is weighed and its centre of mass shifted.
void CompleteBody(t_body_build& build, int animated)
{
    CQuorvRBody* body = build.body;
    const float* v = build.params.values;
    body->SetWorldTM(build.tm);
    body->SetShape(build.shape);
    body->SetDensity(v[BodyParams::DENSITY]);
    body->SetMass(v[BodyParams::MASS]);
    body->SetFrictionElasticity(v[BodyParams::FRICTION], v[BodyParams::ELASTICITY]);
    body->SetInertiaScale(v[BodyParams::INERTIA_SCALE]);
    body->SetMaxVelocity(v[BodyParams::MAX_LINEAR], v[BodyParams::MAX_ANGULAR]);
    body->SetVelocityDamping(v[BodyParams::LINEAR_DAMPING], v[BodyParams::ANGULAR_DAMPING]);
    body->SetShootEfficiency(v[BodyParams::SHOOT_EFFICIENCY]);
    body->SetCategoryMask(build.params.GetFlags());
    if (animated)
        return;
    body->SyncPhysObject();
    // Runs after all items are read, so the shift follows the body's final axes wherever
    // "shift_com" stood in the block.
    body->ShiftCentreOfMass(AlongAxes(build.tm, build.shift));
}

} // namespace

// Creates the body and its registered shape first, because the items add primitives straight to
// the shape. The body joins the interface's list only at the end, so a failed or empty block never
// leaves a record there.
int CQuorvPScriptReader::ReadBody(const BodyParams& defaults, int animated)
{
    if (!Expect(TK_LBRACE))
        return 0;
    CQuorvSimCtx* ctx = m_iface->GetCtx();
    CQuorvPhysicsEngine* engine = ctx->GetEngine();
    t_body_build build;
    build.params = defaults;
    build.tm = m_iface->m_tm;
    // Creation word 4 includes the flag 0x10000 that a physics-core body needs, and word 1 does
    // not. That is why only an "rbody" can serve as body 0 of a joint.
    build.body = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(0, animated ? 1 : 4));
    if (!build.body)
        return 0;
    build.body->SetWorldTM(build.tm);
    build.shape = engine ? static_cast<CQuorvCDShapeRigid*>(engine->CreateCDShape(0)) : nullptr;
    if (build.shape) {
        // The two addresses keep names of live shapes apart. With 64-bit pointers printed as 0x
        // and sixteen digits the text has 17 + 18 + 1 + 18 = 54 characters, well within the
        // buffer.
        snprintf(build.shape_name, sizeof(build.shape_name), "scripted_cdshape_%p_%p", static_cast<void*>(build.body),
                 static_cast<void*>(build.shape));
        build.shape->SetName(build.shape_name);
        // A shape that was not registered cannot be released by name, so it is deleted directly;
        // the null pointer then makes the block fail.
        if (!engine->RegisterCDShape(build.shape)) {
            delete build.shape;
            build.shape = nullptr;
        }
    }
    int ok = build.shape != nullptr;
    // The text is tested before ReadBodyItem, which builds a std::string from it and must not get
    // null.
    while (ok && Next().kind != TK_RBRACE)
        ok = m_token.kind == TK_IDENTIFIER && m_token.text && ReadBodyItem(*this, build);
    // A missing shape has already set ok to 0, so the test stops before it would dereference the
    // null pointer.
    if (!ok || build.shape->GetPrimitiveCount() == 0) {
        // The body and its shape go; a block without primitives still succeeds.
        ctx->DestroyPhysObj(build.body);
        if (build.shape)
            engine->ReleaseCDShape(build.shape_name);
        return ok;
    }
    CompleteBody(build, animated);
    build.record.body = build.body;
    m_iface->m_bodies.push_back(build.record);
    return 1;
}
