/*
 * Implements a three-float script value that exposes its components through a member table, clones
 * itself, and adds or subtracts another vector in place.
 */
#include "script/types/ctype_vector.h"

#include "foundation/kernel/assert.h"

CRTTI CCustTypeVector::ms_rtti("CCustTypeVector", sizeof(CCustTypeVector), &CScriptCustType::ms_rtti);

CCustTypeVector::CCustTypeVector()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"x", 0, CV_MEMBER_OFFSET(x), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"y", 0, CV_MEMBER_OFFSET(y), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"z", 0, CV_MEMBER_OFFSET(z), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 3, "script/types/ctype_vector");
}

void CCustTypeVector::Clone(CScriptCustType** out) const
{
    // The copy draws its own identity words in the base constructor; only the components are
    // carried over.
    auto* copy = new CCustTypeVector;
    copy->x = x;
    copy->y = y;
    copy->z = z;
    *out = copy;
}

int CCustTypeVector::OpCustom(const CScriptCustType* other, int operation)
{
    // Null or a foreign type is refused before the cast, leaving the components unchanged; derived
    // classes pass because the whole RTTI chain is searched.
    if (!other || !ListContains(other->GetRTTI(), &CCustTypeVector::ms_rtti))
        return 0;
    const auto* v = static_cast<const CCustTypeVector*>(other);
    if (operation == SCO_ADD) {
        x += v->x;
        y += v->y;
        z += v->z;
        return 1;
    }
    if (operation == SCO_SUB) {
        x -= v->x;
        y -= v->y;
        z -= v->z;
        return 1;
    }
    return 0;
}
