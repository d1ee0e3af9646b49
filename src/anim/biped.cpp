/*
 * Reads a biped node from graph text and resolves the source nodes it refers to. The block fills
 * tables of walks, dodges, actions and deaths, whose sources are looked up by name in the owning
 * context as they are read, so those nodes must be there before the block is parsed. Linking
 * passes the target on to the gathered sources and collects their channel names, and the bone
 * mapping is built from the same gathering. The weapon style and the map from roles to bones sit
 * in a CMAnimBipedCtx, which SetCurrent selects.
 */
#include "anim/biped.h"
#include "anim/biped_aim.h"

#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_tokens.h"
#include "foundation/io/token.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

CRTTI CMAnimNodeBiped::ms_rtti("CMAnimNodeBiped", sizeof(CMAnimNodeBiped), &CMAnimNodeBlender::ms_rtti);

const char* const CMAnimNodeBiped::g_role_names[BIPED_ROLE_COUNT] = {
    "Bip01",           "Bip01 Pelvis",    "Bip01 Spine",      "Bip01 Spine1",     "Bip01 Spine2",
    "Bip01 Spine3",    "Bip01 Neck",      "Bip01 Neck1",      "Bip01 Head",       "Bip01 L Thigh",
    "Bip01 L Calf",    "Bip01 L Foot",    "Bip01 L Toe0",     "Bip01 R Thigh",    "Bip01 R Calf",
    "Bip01 R Foot",    "Bip01 R Toe0",    "Bip01 L Clavicle", "Bip01 L UpperArm", "Bip01 L Forearm",
    "Bip01 L Hand",    "Bip01 R Clavicle", "Bip01 R UpperArm", "Bip01 R Forearm", "Bip01 R Hand",
};

// Indexed by role, like g_role_names. Parents come before their children, so one forward pass can
// build on finished parents. Role 9, "Bip01 L Thigh", has parent 2, "Bip01 Spine", and role 17,
// "Bip01 L Clavicle", has parent 6, "Bip01 Neck".
const int8_t CMAnimNodeBiped::g_role_parents[BIPED_ROLE_COUNT] = {
    -1, 0, 1, 2, 3, 4, 5, 6, 7, 2, 9, 10, 11, 2, 13, 14, 15, 6, 17, 18, 19, 6, 21, 22, 23,
};

namespace {

// Handed out through the node part, which graphs take it for.
CFactoryObject* MakeBiped(CEngineCore*) { return static_cast<CMAnimNode*>(new CMAnimNodeBiped); }

[[maybe_unused]] const int g_biped_kinds = AddMAnimGraphKind("manim_biped", MakeBiped);

struct t_manoeuvre {
    const char* name;
    int32_t code;
};
// A code is a manoeuvre from 1 to 4 plus an optional weapon offset, the same sum FindActionByFlags
// forms. 0 is left free for an unknown word.
const t_manoeuvre g_manoeuvres[] = {
    {"MANOEUVRE_SHOOT_DODGE", 1},
    {"MANOEUVRE_SHOOT_DODGE_AK47", 1 + CMAnimNodeBiped::kDodgeAK47},
    {"MANOEUVRE_SHOOT_DODGE_DREV", 1 + CMAnimNodeBiped::kDodgeDrev},
    {"MANOEUVRE_SHOOT_DODGE_ROLL", 2},
    {"MANOEUVRE_SHOOT_DODGE_ROLL_AK47", 2 + CMAnimNodeBiped::kDodgeAK47},
    {"MANOEUVRE_SHOOT_DODGE_ROLL_DREV", 2 + CMAnimNodeBiped::kDodgeDrev},
    {"MANOEUVRE_DODGE_ROLL", 3},
    {"MANOEUVRE_DODGE_ROLL_AK47", 3 + CMAnimNodeBiped::kDodgeAK47},
    {"MANOEUVRE_DODGE_ROLL_DREV", 3 + CMAnimNodeBiped::kDodgeDrev},
    {"MANOEUVRE_DODGE_ROLL_LONG", 4},
    {"MANOEUVRE_DODGE_ROLL_LONG_AK47", 4 + CMAnimNodeBiped::kDodgeAK47},
    {"MANOEUVRE_DODGE_ROLL_LONG_DREV", 4 + CMAnimNodeBiped::kDodgeDrev},
};

// Reads count numbers into out → 1; 0 at the first token that is not a number.
int ReadNumbers(CIStream* stream, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (!ReadManimNumber(stream, &out[i]))
            return 0;
    return 1;
}

// The next token is the word → 1.
int ExpectWord(CIStream* stream, const char* word) { return ReadManimToken(stream).IsWord(word) ? 1 : 0; }

// Raises lift above plant and release above lift by one cycle where the window wraps.
void UnwrapWindow(CMAnimNodeBiped::t_foot_window& window)
{
    // Lift must be raised before release is compared with it: plant 0.8, lift 0.2, release 0.3
    // become 0.8, 1.2, 1.3.
    if (window.plant > window.lift)
        window.lift += 1.0f;
    if (window.lift > window.release)
        window.release += 1.0f;
}

} // namespace

CMAnimNodeBiped::CMAnimNodeBiped() : CScriptObject(1) {}

CMAnimNode* CMAnimNodeBiped::FindSource(const std::string& name) const
{
    return m_ctx ? m_ctx->FindNode(name.c_str()) : nullptr;
}

// The blender gets the first look at a field; a negative answer means it does not know the name,
// and the biped's own fields are tried.
int CMAnimNodeBiped::Init(CIStream* stream)
{
    return ReadBlock(stream, [this](const char* field, CIStream* in) {
        const int read = ReadBlenderField(field, in);
        return read >= 0 ? read : ReadBipedField(field, in);
    });
}

// Answers 1 when the field was read, 0 when its content was bad and -1 for a name it does not
// know.
int CMAnimNodeBiped::ReadBipedField(const char* name, CIStream* stream)
{
    if (strcasecmp(name, "walksrc") == 0) {
        std::string source;
        if (!ReadManimName(stream, &source))
            return 0;
        CMAnimNode* node = FindSource(source);
        if (!node)
            return 0;
        m_walk_src = node;
        return 1;
    }
    if (strcasecmp(name, "table_bendxz") == 0)
        return ReadNumbers(stream, m_bend_xz, 9);
    if (strcasecmp(name, "table_bendy") == 0)
        return ReadNumbers(stream, m_bend_y, 7);
    if (strcasecmp(name, "table_bendy_player") == 0)
        return ReadNumbers(stream, m_bend_y_player, 7);
    if (strcasecmp(name, "table_walkcrouch") == 0) {
        float row[4];
        if (!ReadNumbers(stream, row, 4))
            return 0;
        // Rows past kUsedCrouchRows are read, to move the stream on, and then dropped.
        if (m_walk_crouch_rows < kUsedCrouchRows)
            std::copy(row, row + 4, m_walk_crouch[m_walk_crouch_rows++]);
        return 1;
    }
    if (strcasecmp(name, "table_impact") == 0) {
        const t_manim_token row = ReadManimToken(stream);
        float values[6];
        // The leading integer picks row 0 to 3, and a repeated row replaces the earlier one. The
        // copy waits until six numbers have been read, so a short row changes nothing.
        if (!row.Is(TK_INTEGER) || row.integer < 0 || row.integer > 3 || !ReadNumbers(stream, values, 6))
            return 0;
        std::copy(values, values + 6, m_impact[row.integer]);
        return 1;
    }
    if (strcasecmp(name, "walk") == 0)
        return ReadWalk(stream);
    if (strcasecmp(name, "dodge") == 0)
        return ReadDodge(stream);
    if (strcasecmp(name, "action") == 0)
        return ReadAction(stream);
    if (strcasecmp(name, "deaths") == 0)
        return ReadDeaths(stream);
    return -1;
}

// Builds the walk in a local and adds it once the closing brace is seen, so a bad block leaves
// m_walks unchanged. The number of sources is fixed by the size of src.
int CMAnimNodeBiped::ReadWalk(CIStream* stream)
{
    if (!ReadManimToken(stream).Is(TK_LBRACE))
        return 0;
    t_walk walk;
    for (t_walk_source& src : walk.src) {
        std::string name;
        float v[9];
        if (!ReadManimName(stream, &name))
            return 0;
        src.source = FindSource(name);
        if (!src.source) {
            CMAnimNode::Log("CMAnimNodeBiped:: Cannot find walk source: %s", name.c_str());
            return 0;
        }
        if (!ReadNumbers(stream, v, 9))
            return 0;
        src.cycle_dist = v[0];
        src.phase_q3 = v[1];
        src.phase_q1 = v[2];
        src.left_foot = {v[3], v[4], v[5]};
        src.right_foot = {v[6], v[7], v[8]};
        // Windows that cross the end of the cycle are unwrapped here, so that for values within
        // one cycle plant <= lift <= release holds afterwards.
        UnwrapWindow(src.left_foot);
        UnwrapWindow(src.right_foot);
    }
    if (!ReadManimToken(stream).Is(TK_RBRACE))
        return 0;
    m_walks.push_back(walk);
    return 1;
}

// Unlike an action, a dodge has a fixed layout: ID, five walksrc names, dist with five numbers,
// phase with four.
int CMAnimNodeBiped::ReadDodge(CIStream* stream)
{
    if (!ReadManimToken(stream).Is(TK_LBRACE) || !ExpectWord(stream, "ID"))
        return 0;
    std::string id;
    if (!ReadManimName(stream, &id))
        return 0;
    t_dodge dodge;
    for (const t_manoeuvre& m : g_manoeuvres)
        if (strcasecmp(m.name, id.c_str()) == 0)
            dodge.kind = m.code;
    if (!dodge.kind)
        return 0;
    for (int i = 0; i < 5; ++i) {
        std::string name;
        if (!ExpectWord(stream, "walksrc") || !ReadManimName(stream, &name))
            return 0;
        dodge.source[i] = FindSource(name);
        if (!dodge.source[i])
            return 0;
        // The duration is taken once, at read time; a later change in the source does not reach
        // it.
        dodge.duration[i] = dodge.source[i]->GetDuration();
    }
    if (!ExpectWord(stream, "dist") || !ReadNumbers(stream, dodge.dist, 5) || !ExpectWord(stream, "phase") ||
        !ReadNumbers(stream, dodge.phase, 4) || !ReadManimToken(stream).Is(TK_RBRACE))
        return 0;
    m_dodges.push_back(dodge);
    return 1;
}

// Keywords may come in any order, and a repeated value replaces the earlier one.
int CMAnimNodeBiped::ReadAction(CIStream* stream)
{
    if (!ReadManimToken(stream).Is(TK_LBRACE))
        return 0;
    t_action action;
    int streams = 0;
    for (;;) {
        const t_manim_token token = ReadManimToken(stream);
        if (token.Is(TK_RBRACE))
            break;
        if (!token.IsName())
            return 0;
        if (token.IsWord("stream")) {
            std::string name;
            if (!ReadManimName(stream, &name))
                return 0;
            CMAnimNode* node = FindSource(name);
            if (!node)
                return 0;
            // Streams after the second are dropped, though their names must still resolve.
            if (streams < 2)
                action.stream[streams] = node;
            ++streams;
        } else if (token.IsWord("angle")) {
            if (!ReadManimNumber(stream, &action.angle))
                return 0;
        } else if (token.IsWord("in")) {
            if (!ReadManimNumber(stream, &action.t_in))
                return 0;
        } else if (token.IsWord("out")) {
            if (!ReadManimNumber(stream, &action.t_out))
                return 0;
        } else if (token.IsWord("grenade_throw_time")) {
            if (!ReadManimNumber(stream, &action.throw_time))
                return 0;
        } else if (token.IsWord("grenade_preprocess_left")) {
            action.flags |= kGrenadeLeft;
        } else if (token.IsWord("grenade_preprocess_right")) {
            action.flags |= kGrenadeRight;
        } else if (token.IsWord("nofeet")) {
            action.flags |= kNoFeet;
        } else {
            return 0;
        }
    }
    // GetActionDuration falls back on the first stream without a null test, so an action without
    // one is refused.
    if (!action.stream[0])
        return 0;
    m_actions.push_back(action);
    return 1;
}

int CMAnimNodeBiped::ReadDeaths(CIStream* stream)
{
    if (!ReadManimToken(stream).Is(TK_LBRACE))
        return 0;
    std::vector<t_death> deaths;
    for (;;) {
        const t_manim_token token = ReadManimToken(stream);
        if (token.Is(TK_RBRACE))
            break;
        // This test must come before the skipping below, or the loop would not end once the stream
        // has run out.
        if (token.Is(TK_EOF))
            return 0;  // an unclosed block
        if (!token.IsName())
            continue;  // a stray token between entries
        if (!token.IsWord("stream"))
            return 0;
        std::string name;
        if (!ReadManimName(stream, &name))
            return 0;
        t_death death;
        death.stream = FindSource(name);
        if (!death.stream) {
            CMAnimNode::Log("CMAnimNodeBiped:: Cannot find death source: %s", name.c_str());
            return 0;
        }
        const t_manim_token kind = ReadManimToken(stream);
        death.kind = kind.IsWord("grenade") ? 1 : kind.IsWord("anim") ? 2 : 0;
        if (!death.kind || !ReadManimNumber(stream, &death.pass_time))
            return 0;
        // A negative time stands for the full length: -1 with a stream of 2.5 is stored as 2.5.
        if (death.pass_time < 0.0f)
            death.pass_time = death.stream->GetDuration();
        deaths.push_back(death);
    }
    m_deaths.insert(m_deaths.end(), deaths.begin(), deaths.end());
    return 1;
}

// A node used in several places is listed several times. Sources that reading has already checked
// are added as they are; the walk source and the action streams may be null and are tested.
std::vector<CMAnimNode*> CMAnimNodeBiped::GatherSources() const
{
    std::vector<CMAnimNode*> nodes;
    if (m_walk_src)
        nodes.push_back(m_walk_src);
    for (const t_dodge& dodge : m_dodges)
        nodes.insert(nodes.end(), dodge.source, dodge.source + 5);
    for (const t_walk& walk : m_walks)
        for (const t_walk_source& src : walk.src)
            nodes.push_back(src.source);
    for (const t_action& action : m_actions)
        for (CMAnimNode* node : action.stream)
            if (node)
                nodes.push_back(node);
    for (const t_death& death : m_deaths)
        nodes.push_back(death.stream);
    return nodes;
}

// The linked mark is set at the end, so after a failure the next call goes through the sources
// again. The channel count is the largest among the sources, not the sum: 20, 45 and 30 give 45.
int CMAnimNodeBiped::Link(CMAnimLinkTarget* target)
{
    if (m_biped_linked)
        return 1;
    if (!CMAnimNodeBlender::Link(target))
        return 0;
    const std::vector<CMAnimNode*> nodes = GatherSources();
    int32_t largest = 0;
    for (CMAnimNode* node : nodes) {
        if (!node->Link(target))
            return 0;
        largest = std::max(largest, int32_t(node->GetChannelCount()));
    }
    CollectChannelNames(nodes, m_channel_names);
    m_channel_count = largest;
    m_biped_linked = 1;
    return 1;
}

int CMAnimNodeBiped::BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target)
{
    std::vector<CSharedStr> names;
    CollectChannelNames(GatherSources(), names);
    return MapChannelNames(names, binding, target);
}

CMAnimRuntimeContext* CMAnimNodeBiped::CreateRuntimeContext()
{
    return new CMAnimBipedCtx(m_ctx ? m_ctx->GetCore() : nullptr);
}

const CMAnimNodeBiped::t_dodge* CMAnimNodeBiped::FindActionByFlags(const CMAnimBipedCtx& ctx, int32_t kind) const
{
    // The rifle test comes first, then style 4. Kind 2 with a rifle style looks for the code of
    // MANOEUVRE_SHOOT_DODGE_ROLL_AK47; without such an entry the answer is null, with no fallback
    // to the plain manoeuvre.
    const int32_t code = kind + (IsRifleStyle(ctx.m_weapon_style) ? kDodgeAK47
                                 : ctx.m_weapon_style == 4         ? kDodgeDrev
                                                                   : 0);
    for (const t_dodge& dodge : m_dodges)
        if (dodge.kind == code)
            return &dodge;
    return nullptr;
}

const CMAnimNodeBiped::t_action* CMAnimNodeBiped::GetAction(int n) const
{
    // Gives null until m_prepared is set; GetActionDuration has no such condition.
    return m_prepared && n >= 0 && n < int(m_actions.size()) ? &m_actions[size_t(n)] : nullptr;
}

float CMAnimNodeBiped::GetActionDuration(int n, const CMAnimBipedCtx& ctx) const
{
    if (n < 0 || n >= int(m_actions.size()))
        return -1.0f;
    const t_action& action = m_actions[size_t(n)];
    const CMAnimNode* stream =
        action.stream[1] && IsRifleStyle(ctx.m_weapon_style) ? action.stream[1] : action.stream[0];
    return stream->GetDuration();
}

// Built once per context and then kept, even if another target is passed. A missing bone is logged
// the first time and leaves m_roles_built at 0, so a later call tries again.
int CMAnimNodeBiped::BuildRoleMap(CMAnimLinkTarget* target, CMAnimBipedCtx& ctx)
{
    if (ctx.m_roles_built)
        return 1;
    for (int role = 0; role < BIPED_ROLE_COUNT; ++role) {
        const int bone = target ? target->FindBoneIndex(g_role_names[role]) : -1;
        if (bone < 0) {
            if (!ctx.m_roles_failed)
                CMAnimNode::Error("CMAnimNodeBiped: the skeleton has no bone \"%s\"", g_role_names[role]);
            ctx.m_roles_failed = 1;
            return 0;
        }
        ctx.m_roles[role] = int16_t(bone);
    }
    ctx.m_roles_built = 1;
    return 1;
}

int CMAnimNodeBiped::SetCurrent(CMAnimLinkTarget* target, CMAnimBipedCtx* ctx)
{
    // Both pointers are stored even when the role map fails; a null context gives 0.
    m_cur_seq = target;
    m_cur_ctx = ctx;
    return ctx ? BuildRoleMap(target, *ctx) : 0;
}
