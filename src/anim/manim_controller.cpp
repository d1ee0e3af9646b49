/*
 * Reads per-bone adjustments from a text stream and applies them to poses during evaluation. Init
 * collects records by bone name, Link orders the bones, BuildBoneMapping ties each position in
 * that order to a bone of the target, and Main applies the records through this mapping.
 * Translate, rotate and scale records change the output pose, while look-at and face-to records
 * turn the bone matrix held by the sequencer. Values are constants or inputs evaluated at the
 * current time.
 */
#include "anim/controller_rot.h"
#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_tokens.h"
#include "anim/manim_world.h"
#include "anim/meta_sequencer.h"
#include "foundation/io/istream.h"
#include "foundation/io/token.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

CRTTI CMAnimNodeController::ms_rtti("CMAnimNodeController", sizeof(CMAnimNodeController), &CMAnimNode::ms_rtti);

namespace {

// The variable exists for the call in its initialiser, which registers the node kind during static
// initialisation.
[[maybe_unused]] const int g_manim_controller_kinds = AddMAnimGraphKind("manim_controller", MakeMAnimKind<CMAnimNodeController>);

constexpr const char* kControllerLabel = "CMAnimNodeController::Init";
// Radians per degree: 90 becomes about 1.5708.
constexpr float kDegrees = 0.017453292f;

// Reads "(" count numbers ")" (commas between them allowed) → 1, else 0.
int ReadNumberList(CIStream* stream, float* out, int count)
{
    if (!ReadManimToken(stream).Is(TK_LPAREN))
        return 0;
    for (int i = 0; i < count; ++i) {
        t_manim_token token = ReadManimToken(stream);
        // One comma is skipped before the second and later numbers, so "(1, 2 3)" is accepted but
        // "(, 1)" is not. After a failure, out may already hold the first numbers.
        if (i > 0 && token.Is(TK_COMMA))
            token = ReadManimToken(stream);
        if (!token.IsNumber(false))
            return 0;
        out[i] = token.number;
    }
    return ReadManimToken(stream).Is(TK_RPAREN);
}

} // namespace

// Names that differ only in case are equivalent keys in a container ordered by this.
bool CMAnimNodeController::t_less_nocase::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Reads fields between braces until the closing one. Malformed syntax returns 0, but an undefined
// input is only reported and reading goes on.
int CMAnimNodeController::Init(CIStream* stream)
{
    if (!ReadManimToken(stream).Is(TK_LBRACE))
        return 0;
    for (;;) {
        const t_manim_token token = ReadManimToken(stream);
        if (token.Is(TK_RBRACE))
            break;
        if (!token.IsName())
            return 0;
        const char* field = token.text.c_str();
        if (strcasecmp(field, "id") == 0) {
            std::string id;
            if (!ReadManimName(stream, &id))
                return 0;
            m_id = id.c_str();
            continue;
        }
        if (strcasecmp(field, "sort_value") == 0) {
            const t_manim_token value = ReadManimToken(stream);
            if (!value.Is(TK_INTEGER))
                return 0;
            m_sort_value = value.integer;
            continue;
        }
        if (strcasecmp(field, "worldspace") == 0) {
            m_worldspace = true;
            continue;
        }
        // The position in this table becomes record.kind, so the order must match the KIND_
        // constants; the null entry keeps index 3 unused.
        static const char* const kKinds[] = {"bone_translate", "bone_rotate", "bone_scale", nullptr,
                                             "bone_lookat", "bone_faceto"};
        int kind = -1;
        for (int k = 0; k < 6; ++k)
            if (kKinds[k] && strcasecmp(field, kKinds[k]) == 0)
                kind = k;
        if (kind < 0) {
            // Other field names are offered to InitInputs before they count as unknown.
            if (!InitInputs(field, stream)) {
                Error("%s: \"%s\" unknown field \"%s\"", kControllerLabel, ManimStreamName(stream), field);
                return 0;
            }
            continue;
        }
        const t_manim_token bone = ReadManimToken(stream);
        if (!bone.Is(TK_STRING))
            return 0;
        t_ctrl record;
        record.kind = kind;
        if (!(kind == KIND_LOOKAT || kind == KIND_FACETO ? ReadAim(stream, &record) : ReadComponents(stream, &record)))
            return 0;
        // A record such as "(,,)" sets no component and is dropped before a bone entry is made for
        // it.
        if (kind != KIND_LOOKAT && kind != KIND_FACETO && record.mask == 0)
            continue;
        // Further records for the same bone are appended, so they apply in file order; the entry
        // keeps the spelling that created it.
        std::unique_ptr<t_bone>& entry = m_bone_map[bone.text];
        if (!entry) {
            entry = std::make_unique<t_bone>();
            entry->name = bone.text.c_str();
        }
        entry->ctrls.push_back(record);
    }
    // m_bones holds plain pointers to entries owned by m_bone_map, so Link can reorder them
    // without moving the entries.
    m_bones.clear();
    for (auto& [name, entry] : m_bone_map)
        m_bones.push_back(entry.get());
    return 1;
}

// Reads up to three components, where an empty place omits one: "(,2,)" sets only the second and
// gives mask 2. Inputs are looked up at once, so they must already be known to m_ctx when the
// record is read.
int CMAnimNodeController::ReadComponents(CIStream* stream, t_ctrl* record)
{
    if (!ReadManimToken(stream).Is(TK_LPAREN))
        return 0;
    for (int k = 0; k < 3; ++k) {
        t_manim_token token = ReadManimToken(stream);
        if (token.Is(TK_COMMA) || token.Is(TK_RPAREN)) {
            if (k < 2)
                continue;
            if (token.Is(TK_COMMA))
                return 0;
            break;
        }
        if (token.IsNumber(false)) {
            // Constant angles are turned into radians here, once; angles from inputs stay in
            // degrees until Apply converts them.
            record->value[k] = record->kind == KIND_ROTATE ? token.number / 180.0f * 3.14159265f : token.number;
        } else if (token.IsName()) {
            // The flag belongs to the whole record: "(neg a, b, 5)" negates both a and b in Apply,
            // but not the constant 5.
            if (token.IsWord("neg")) {
                record->negate = 1;
                token = ReadManimToken(stream);
                if (!token.IsName())
                    return 0;
            }
            CMAnimInput* input = m_ctx ? m_ctx->FindInput(token.text.c_str()) : nullptr;
            if (!input)
                Error("%s: \"%s\" undefined input \"%s\"", kControllerLabel, ManimStreamName(stream), token.text.c_str());
            // A three-float input supplies the whole vector, so the closing parenthesis must
            // follow it directly.
            if (input && input->m_type == CMAnimInput::TYPE_FLOAT3) {
                record->vector_input = input;
                record->mask = 7;
                return ReadManimToken(stream).Is(TK_RPAREN);
            }
            record->inputs[k] = input;
        } else {
            return 0;
        }
        record->mask |= 1u << k;
        if (!ReadManimToken(stream).Is(k < 2 ? TK_COMMA : TK_RPAREN))
            return 0;
    }
    // An omitted scale component keeps the bone's scale.
    if (record->kind == KIND_SCALE)
        for (int k = 0; k < 3; ++k)
            if (!(record->mask & (1u << k)))
                record->value[k] = 1.0f;
    return 1;
}

// Expects an input name, three axis indices, three numbers, then six limits, in that order. Angles
// are given in degrees and stored in radians.
int CMAnimNodeController::ReadAim(CIStream* stream, t_ctrl* record)
{
    std::string input;
    if (!ReadManimName(stream, &input))
        return 0;
    float remap[3], spare[3], limits[6];
    if (!ReadNumberList(stream, remap, 3) || !ReadNumberList(stream, spare, 3) || !ReadNumberList(stream, limits, 6))
        return 0;
    uint32_t axes = 0;
    bool twice = false;
    for (int k = 0; k < 3; ++k) {
        const int r = int(remap[k]);
        // Clamping comes before the narrowing because 257 would otherwise wrap to 1 and pass for a
        // valid axis in Apply.
        record->remap[k] = int8_t(std::clamp(r, -128, 127));
        // An index is 1 to 3 for an axis, negative for its opposite direction. A bad one is
        // reported but does not fail the load; Apply skips the record.
        if (r == 0 || r < -3 || r > 3) {
            Error("%s: invalid axis remapping index in \"%s\" on line %d", kControllerLabel, ManimStreamName(stream),
                  stream->GetLine());
            continue;
        }
        // The sign is ignored here, so 1, 2, -1 counts as naming the first axis twice. This is
        // only reported, and Apply still runs the record.
        const uint32_t bit = 1u << (std::abs(r) - 1);
        twice |= (axes & bit) != 0;
        axes |= bit;
    }
    if (twice)
        Error("%s: axis remapping in \"%s\" on line %d names one axis twice", kControllerLabel, ManimStreamName(stream),
              stream->GetLine());
    for (int k = 0; k < 3; ++k)
        record->spare[k] = spare[k] * kDegrees;
    record->pitch_min = limits[0] * kDegrees;
    record->pitch_max = limits[1] * kDegrees;
    record->yaw_min = limits[2] * kDegrees;
    record->yaw_max = limits[3] * kDegrees;
    record->spare[3] = limits[4] * kDegrees;
    record->spare[4] = limits[5] * kDegrees;
    // A record without its input is kept, and Apply returns early for it.
    record->inputs[0] = m_ctx ? m_ctx->FindInput(input.c_str()) : nullptr;
    if (!record->inputs[0])
        Error("%s: \"%s\" undefined input \"%s\"", kControllerLabel, ManimStreamName(stream), input.c_str());
    return 1;
}

// Runs once: m_linked is set only after the base Link succeeds, so a failed link can be tried
// again.
int CMAnimNodeController::Link(CMAnimLinkTarget* target)
{
    if (m_linked)
        return 1;
    for (t_bone* bone : m_bones)
        bone->index = target ? target->FindBoneIndex(bone->name.GetText()) : -1;
    // GetChannelName and BuildBoneMapping number channels by position in m_bones, so the order
    // must be settled before a mapping is built; sorting later would pair records with the wrong
    // bones.
    std::stable_sort(m_bones.begin(), m_bones.end(), [](const t_bone* a, const t_bone* b) { return a->index < b->index; });
    const int linked = CMAnimNode::Link(target);
    if (linked)
        m_linked = 1;
    return linked;
}

const char* CMAnimNodeController::GetChannelName(int i) const
{
    return i >= 0 && i < int(m_bones.size()) ? m_bones[size_t(i)]->name.GetText() : nullptr;
}

int CMAnimNodeController::BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target)
{
    binding->m_bone_map.assign(m_bones.size(), int16_t(-1));
    for (size_t i = 0; i < m_bones.size(); ++i)
        binding->m_bone_map[i] = int16_t(target ? target->FindBoneIndex(m_bones[i]->name.GetText()) : -1);
    return 1;
}

// Changes the poses already in out rather than starting from fresh ones. Without a binding they
// are left as they are and the result is still 1.
int CMAnimNodeController::Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    if (ctx->m_report_rate)
        *ctx->m_report_rate = 1.0f;
    if (ctx->m_report_speed)
        *ctx->m_report_speed = 1.0f;
    const CMAnimNodeBinding* binding = ctx->GetBinding(*this);
    if (!binding)
        return 1;
    for (size_t i = 0; i < m_bones.size() && i < binding->m_bone_map.size(); ++i) {
        // The bone comes from the binding, not from t_bone::index, which serves the sort in Link.
        const int b = binding->m_bone_map[i];
        if (b < 0 || b >= out->count)
            continue;
        for (const t_ctrl& record : m_bones[i]->ctrls)
            Apply(record, b, ctx, out);
    }
    return 1;
}

// Aim records need a CMetaAnimSequencer because they work on its bone matrices; the other kinds
// need only the pose. Several records for one bone build on each other's result.
void CMAnimNodeController::Apply(const t_ctrl& record, int b, CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    CMAnimBonePose& pose = out->poses[b];
    if (record.kind == KIND_LOOKAT || record.kind == KIND_FACETO) {
        auto* sequencer = dynamic_cast<CMetaAnimSequencer*>(ctx->m_sequencer);
        if (!record.inputs[0] || !sequencer || b >= sequencer->GetBoneCount())
            return;
        for (int k = 0; k < 3; ++k)
            if (record.remap[k] == 0 || std::abs(record.remap[k]) > 3)
                return;  // reported at read
        CAnimSequencer::t_bone& bone = sequencer->GetBones()[b];
        // Must precede the reads of bone.tm below, since the aim is measured from its translation
        // and columns.
        sequencer->UpdateChainFromValidAncestor(&bone);
        float target[3] = {};
        record.inputs[0]->Eval(ctx->m_time, target, ctx);
        const Vec3 position = bone.tm.GetTranslation();
        Vec3 d(target[0] - position.x, target[1] - position.y, target[2] - position.z);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A target at the bone's own position has no direction; the test avoids dividing by zero.
        if (length >= 0.00001f)
            d = Vec3(d.x / length, d.y / length, d.z / length);
        float l[3];
        for (int k = 0; k < 3; ++k) {
            // Measures the direction along the bone's axes in the order the remapping names them;
            // a negative index flips the sign.
            const int r = record.remap[k];
            const Vec3 column = bone.tm.GetColumn(std::abs(r) - 1);
            const float dot = d.x * column.x + d.y * column.y + d.z * column.z;
            l[k] = r < 0 ? -dot : dot;
        }
        // For l = (-1, 0, 1) the angle is atan2(1, 1), 45 degrees, and a maximum of 30 holds it at
        // 30. std::clamp requires the minimum not to exceed the maximum.
        const float yaw = std::clamp(std::atan2(-l[0], l[2]), record.yaw_min, record.yaw_max);
        if (record.kind == KIND_FACETO) {
            // Face-to uses yaw alone, about the fixed Y axis, and the turn is the left factor;
            // look-at below puts its turn on the right. The two orders are not interchangeable.
            bone.tm = ControllerRotAxis(Vec3(0.0f, 1.0f, 0.0f), yaw).Multiply(bone.tm);
        } else {
            // Elevation against the length of the other two components: l = (0, 0.6, 0.8) gives
            // about 36.9 degrees before clamping.
            const float pitch =
                std::clamp(std::atan2(l[1], std::sqrt(l[0] * l[0] + l[2] * l[2])), record.pitch_min, record.pitch_max);
            float angle[3] = {};
            // Puts the angles back on the bone's own axes: remapping 1, 2, 3 turns by pitch about
            // X and yaw about Y, and -1 in first place reverses the pitch.
            angle[std::abs(record.remap[0]) - 1] = record.remap[0] < 0 ? -pitch : pitch;
            angle[std::abs(record.remap[1]) - 1] = record.remap[1] < 0 ? -yaw : yaw;
            const Matrix44 turn =
                ControllerRotZ(angle[2]).Multiply(ControllerRotX(angle[0]).Multiply(ControllerRotY(angle[1])));
            bone.tm = bone.tm.Multiply(turn);
        }
        // Only the valid bit is set, because the result is in bone.tm and the pose's own fields
        // were not written.
        pose.flags |= CMAnimBonePose::kValid;
        return;
    }
    float v[3] = {record.value[0], record.value[1], record.value[2]};
    if (record.vector_input) {
        record.vector_input->Eval(ctx->m_time, v, ctx);
    }
    // A vector input has already filled v, so the per-component inputs are then ignored. Where
    // neither kind of input is present, the constant stays.
    for (int k = 0; k < 3; ++k) {
        if (!record.vector_input && record.inputs[k])
            record.inputs[k]->Eval(ctx->m_time, &v[k], ctx);
        const bool from_input = record.vector_input || record.inputs[k];
        if (from_input && record.negate)
            v[k] = -v[k];
        // Constants were converted when read; converting them again would shrink them.
        if (from_input && record.kind == KIND_ROTATE)
            v[k] *= kDegrees;
    }
    switch (record.kind) {
    case KIND_TRANSLATE:
        pose.position = Vec3(pose.position.x + v[0], pose.position.y + v[1], pose.position.z + v[2]);
        break;
    case KIND_ROTATE: {
        // The product order of the three turns matters, as does multiplying the result onto the
        // right of the existing rotation.
        const Matrix44 m = ControllerRotY(v[1]).Multiply(ControllerRotX(v[0]).Multiply(ControllerRotZ(v[2])));
        pose.rotation = QuatMultiply(pose.rotation, ControllerQuatFromMatrix(m));
        break;
    }
    case KIND_SCALE:
        // Scale multiplies what is there, so a pose whose scale is still zero stays at zero.
        pose.scale = Vec3(pose.scale.x * v[0], pose.scale.y * v[1], pose.scale.z * v[2]);
        break;
    // An unknown kind leaves before the flags are set, so the pose is not marked as written.
    default:
        return;
    }
    pose.flags |= CMAnimBonePose::kValid | CMAnimBonePose::kWritten;
}
