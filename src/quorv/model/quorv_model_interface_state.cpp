// CQuorvModelInterface: the saved state block and the copy into another context.
#include "quorv/model/quorv_model_interface.h"

#include "anim/anim_sequencer.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kHeaderBytes = 8;

// Takes the cursor by reference and leaves it four bytes further on. Shifting the bytes out low
// end first fixes the block's order whatever the host's: 0x00000102 is stored as 02 01 00 00.
void PutWord(uint8_t*& at, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        *at++ = uint8_t(word >> (8 * i));
}

// Builds the word from single bytes, so the address needs no alignment and the result undoes
// PutWord on a host of either byte order.
uint32_t GetWord(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Where a body's state block holds its transform (after four vectors of 3 floats).
constexpr int32_t kBodyTransformByte = 48;

// 1 when the transform in a body's state block is a rigid placement: its rotation's rows unit
// length and at right angles within 0.01, its last row (0, 0, 0, 1). A saved body is always placed
// so; a skewed or flattened one would make the model frame singular and the bones not finite.
int RigidTransformInBlock(const uint8_t* body_block)
{
    float m[16];
    for (int i = 0; i < 16; ++i) {
        const uint32_t bits = GetWord(body_block + kBodyTransformByte + 4 * i);
        std::memcpy(&m[i], &bits, 4);
    }
    // Starting k at r covers the three lengths and the three right angles once each. A row scaled
    // by 1.01 gives 1.0201 against itself and is refused.
    for (int r = 0; r < 3; ++r) {
        for (int k = r; k < 3; ++k) {
            const float dot = m[4 * r] * m[4 * k] + m[4 * r + 1] * m[4 * k + 1] + m[4 * r + 2] * m[4 * k + 2];
            // The negated less-than also refuses a NaN product, which a plain greater-or-equal
            // test would let through.
            if (!(std::fabs(dot - (r == k ? 1.0f : 0.0f)) < 0.01f))
                return 0;
        }
    }
    return m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f && m[15] == 1.0f;
}

// A body's share of the block: its state bytes while it has a physics-core body, else none.
int32_t BodyStateSize(CQuorvRBody* body)
{
    // Sizing, saving and loading all measure a body here, which keeps their offsets in agreement.
    return body->HasPhysBody() ? body->GetStateSize() : 0;
}

}  // namespace

int32_t CQuorvModelInterface::GetStateSize()
{
    // 24 is the 8-byte header plus four tags of 4 bytes: bodies, joints, actions and end. Two
    // actions add 8, giving 32 before any body or joint state.
    int32_t size = 24 + 4 * m_actions.count;
    for (t_body& record : m_bodies)
        size += BodyStateSize(record.body);
    for (t_joint& record : m_joints)
        size += record.joint->GetStateSize();
    return size;
}

// Writes the sections in list order without counts or names, so a block fits a model whose bodies,
// joints and actions stand in the same order. The block must have room for GetStateSize() bytes,
// as no length is passed in.
int CQuorvModelInterface::SaveState(void* block)
{
    uint8_t* at = static_cast<uint8_t*>(block);
    PutWord(at, 1);
    PutWord(at, 0);
    PutWord(at, uint32_t(STATE_BODIES));
    for (t_body& record : m_bodies) {
        const int32_t size = BodyStateSize(record.body);
        if (size > 0)
            record.body->SaveState(at);
        at += size;
    }
    PutWord(at, uint32_t(STATE_JOINTS));
    for (t_joint& record : m_joints) {
        // The joint's record is int32 words: written one by one in the block's byte order.
        const int32_t words = record.joint->GetStateSize() / 4;
        // Room for a joint record of up to 64 bytes; the zero fill gives a fixed value to words
        // the joint leaves unwritten.
        int32_t state[16] = {};
        record.joint->SaveState(state);
        for (int32_t i = 0; i < words && i < 16; ++i)
            PutWord(at, uint32_t(state[i]));
    }
    PutWord(at, uint32_t(STATE_ACTIONS));
    for (t_action* action = m_actions.head; action; action = action->next) {
        uint32_t bits;
        std::memcpy(&bits, &action->time, 4);
        PutWord(at, bits);
    }
    PutWord(at, uint32_t(STATE_END));
    return 1;
}

// Returns 0 on a fault with the model as it was. The block stores tags but no lengths, so the
// section lengths come from the live model.
int CQuorvModelInterface::LoadState(const void* block, int32_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    // Saved games are data: the whole block is read and checked before anything is applied.
    int32_t sections[4] = {-1, -1, -1, -1};  // where each tag's bytes start
    int32_t body_bytes = 0, joint_bytes = 0;
    for (t_body& record : m_bodies)
        body_bytes += BodyStateSize(record.body);
    for (t_joint& record : m_joints)
        joint_bytes += record.joint->GetStateSize();
    // Indexed by tag with entry 0 unused, so the body, joint and action tags have to be 1, 2 and
    // 3.
    const int32_t section_bytes[4] = {0, body_bytes, joint_bytes, 4 * m_actions.count};
    const char* fault = nullptr;
    int32_t at = kHeaderBytes;
    if (!bytes || size < kHeaderBytes)
        fault = "shorter than its header";
    while (!fault) {
        // While there is no fault, at stays at or below size and the difference cannot go
        // negative. A block lacking its end tag stops here instead of being read past its end.
        if (size - at < 4) {
            fault = "without its end tag";
            break;
        }
        const int32_t tag = int32_t(GetWord(bytes + at));
        at += 4;
        if (tag == STATE_END)
            break;
        if (tag < STATE_BODIES || tag > STATE_ACTIONS)
            continue;  // an unknown section is empty
        if (sections[tag] >= 0)
            fault = "with a section given twice";
        else if (size - at < section_bytes[tag])
            fault = "with a section longer than the block";
        // These two still run after a fault, but the loop then ends and neither value is used to
        // read the block.
        sections[tag] = at;
        at += section_bytes[tag];
    }
    if (!fault && at != size)
        fault = "of another size than the model's";
    for (int tag = STATE_BODIES; !fault && tag <= STATE_ACTIONS; ++tag)
        if (sections[tag] < 0)
            fault = "without a section of the model";
    if (!fault) {
        int32_t offset = sections[STATE_BODIES];
        for (t_body& record : m_bodies) {
            const int32_t body_size = BodyStateSize(record.body);
            // A body without a physics-core body owns no bytes here; checking it would read those
            // of whatever comes next.
            if (body_size > 0 && !CQuorvRBody::CheckState(bytes + offset))
                fault = "with a body state out of range";
            else if (body_size > 0 && !RigidTransformInBlock(bytes + offset))
                fault = "with a body placed by a matrix that is not a rotation";
            offset += body_size;
        }
        for (int32_t i = 0; i < m_actions.count; ++i) {
            float time;
            const uint32_t bits = GetWord(bytes + sections[STATE_ACTIONS] + 4 * i);
            std::memcpy(&time, &bits, 4);
            if (!std::isfinite(time))
                fault = "with an action time that is not a number";
        }
    }
    if (fault) {
        Error("CQuorvModelInterface::LoadState: a state block %s (%d bytes)", fault, int(size));
        return 0;
    }
    int32_t offset = sections[STATE_BODIES];
    for (t_body& record : m_bodies) {
        const int32_t body_size = BodyStateSize(record.body);
        if (body_size > 0)
            record.body->LoadState(bytes + offset);
        offset += body_size;
    }
    offset = sections[STATE_JOINTS];
    for (t_joint& record : m_joints) {
        const int32_t words = record.joint->GetStateSize() / 4;
        int32_t state[16] = {};
        for (int32_t i = 0; i < words && i < 16; ++i)
            state[i] = int32_t(GetWord(bytes + offset + 4 * i));
        record.joint->LoadState(state);
        offset += record.joint->GetStateSize();
    }
    offset = sections[STATE_ACTIONS];
    for (t_action* action = m_actions.head; action; action = action->next, offset += 4) {
        const uint32_t bits = GetWord(bytes + offset);
        std::memcpy(&action->time, &bits, 4);
    }
    return 1;
}

int CQuorvModelInterface::Clone(CQuorvSimCtx* target, const CQuorvModelInterface* source, CAnimModel* model)
{
    constexpr uint32_t kCopiedFlags = FLAG_SCRIPTED | FLAG_GROUNDED | FLAG_ACTUATORS;
    // Must precede the body loop, which reads FLAG_SCRIPTED from m_flags. Flags outside the mask
    // keep this object's own values.
    m_flags = (m_flags & ~kCopiedFlags) | (source->m_flags & kCopiedFlags);
    if (!BindModel(model))
        return 0;
    m_tm = source->m_tm;
    CAnimSequencer* sequencer = GetSequencer();
    // Bones are looked up by name because the source's pointers belong to its own model. A missing
    // one ends the copy, as skipping it would shift the order of m_bones. Returning 0 here or
    // below leaves what was added so far in place.
    for (const t_bone* bone : source->m_bones) {
        t_bone* own = bone->name ? sequencer->FindBone(bone->name) : nullptr;
        if (!own)
            return 0;
        m_bones.push_back(own);
    }
    for (const t_body& record : source->m_bodies) {
        auto* body = static_cast<CQuorvRBody*>(record.body->Clone(target, nullptr));
        if (!body)
            return 0;
        // The other fields carry over; swapping the pointer keeps the two objects from sharing one
        // body.
        t_body copy = record;
        copy.body = body;
        m_bodies.push_back(copy);
        if ((m_flags & FLAG_SCRIPTED) && body->GetShape() && body->GetShape()->GetName() && target->GetEngine())
            target->GetEngine()->AddRefCDShape(body->GetShape()->GetName());
    }
    for (const t_joint& record : source->m_joints) {
        CPhJointF* joint = record.joint->Clone(target->GetPhysManager());
        if (!joint)
            return 0;
        t_joint copy = record;
        copy.joint = joint;
        m_joints.push_back(copy);
        // A broken joint is still recorded, which keeps the joint order equal to the source's, but
        // it is not tied to any body.
        if (IsJointBroken(joint))
            continue;
        // GetBody looks in this object's own list, so the joint is tied to the copied bodies. That
        // is why the bodies are cloned first.
        if (const CQuorvRBody* body = GetBody(record.body0))
            joint->SetBody0(body->physBody);
        if (const CQuorvRBody* body = GetBody(record.body1))
            joint->SetBody1(body->physBody);
    }
    // The lists link through the nodes themselves, so actions and items need nodes of their own to
    // stand in a second list.
    for (const t_action* action = source->m_actions.head; action; action = action->next) {
        auto* copy = new t_action;
        copy->name = action->name;
        copy->time = action->time;
        for (const t_action_item* item = action->items.head; item; item = item->next) {
            auto* item_copy = new t_action_item;
            std::memcpy(item_copy->words, item->words, sizeof(item->words));
            copy->items.Append(item_copy);
        }
        m_actions.Append(copy);
    }
    return FinishBuild() ? 1 : 0;
}
