/*
 * Looks up crouch amounts in a table and computes idle kinds by offset; neither function keeps
 * state.
 */
#include "npc/stance_table.h"

float StanceCrouchAmount(int32_t stance)
{
    static const float kCrouch[kStanceCount] = {0.0f, 1.0f, 0.25f, 0.0f, 0.0f, 0.0f,
                                                0.0f, 1.0f, 1.0f,  1.0f, 1.0f, 0.25f};
    // Stances count from 1, so stance 3 reads kCrouch[2], 0.25.
    return stance >= 1 && stance <= kStanceCount ? kCrouch[stance - 1] : 0.0f;
}

int32_t StanceToIdleKind(int32_t stance)
{
    if (stance == 2 || stance == 3)
        return 2;
    return stance >= 4 && stance <= 11 ? stance + 7 : 0;
}
