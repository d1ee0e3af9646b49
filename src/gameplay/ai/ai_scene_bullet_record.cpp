// The flying bullet's record and member table, the saved form of the bullet
// list.
#include "gameplay/ai/ai_scene_bullets.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "foundation/io/token_number.h"

#include <iterator>

// Saves and restores the flying bullets through a member table that the bullet's constructor
// attaches to its class. The list writes a version, a count and one block per bullet, and reads
// them back in the same order. Each bullet's fields go through the registered-object calls, so a
// new saved field needs a table entry, not a change in Write or Read.
CRTTI CAISceneBullet::ms_rtti("CCustomAIScene::t_registered_bullet", sizeof(CAISceneBullet),
                              &CSerializableObject::ms_rtti);

namespace {

constexpr const char* kBulletRecordSource = "custom_ai_scene";
constexpr int32_t kBulletListVersion = 1;

// One serialised member; array elements carry their index in the name.
#define BULLET_MEMBER(name, type) \
    {#name, 0, CV_MEMBER_OFFSET(name), int32_t(sizeof(name)), type, MF_SERIALISE, nullptr}

// The next token → true when it is of the kind.
bool ReadBulletListToken(CIStream* stream, int kind)
{
    // The kind is noted before Clear releases the token. A token of the wrong kind is consumed
    // too, so the caller cannot try it again as something else.
    CToken token = stream->NextToken();
    const bool ok = token.kind == kind;
    token.Clear();
    return ok;
}

}  // namespace

CAISceneBullet::CAISceneBullet()
{
    // Flag and table are static, shared by every bullet, so the table is attached once. The cached
    // m_shooter is left out of it because LiveShooter works it out again from the author handle.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        BULLET_MEMBER(remove_flag, MT_U),
        BULLET_MEMBER(author, MT_XR),
        BULLET_MEMBER(start_time, MT_T4),
        BULLET_MEMBER(last_time, MT_T4),
        BULLET_MEMBER(start_pos[0], MT_F4),
        BULLET_MEMBER(start_pos[1], MT_F4),
        BULLET_MEMBER(start_pos[2], MT_F4),
        BULLET_MEMBER(dir[0], MT_F4),
        BULLET_MEMBER(dir[1], MT_F4),
        BULLET_MEMBER(dir[2], MT_F4),
        BULLET_MEMBER(velocity, MT_F4),
        BULLET_MEMBER(reflect, MT_F4),
        BULLET_MEMBER(check_author_position, MT_F4),
        BULLET_MEMBER(weapon_id, MT_SS),
        BULLET_MEMBER(magnitude, MT_F4),
        BULLET_MEMBER(damage_multiplicator, MT_F4),
        BULLET_MEMBER(magnitude_fall_per_meter, MT_F4),
        BULLET_MEMBER(damage_fall_per_meter, MT_F4),
        BULLET_MEMBER(const_values_dist, MT_F4),
        BULLET_MEMBER(generate_blood_fx, MT_B4),
        BULLET_MEMBER(min_damage_multiplicator, MT_F4),
        BULLET_MEMBER(max_damage_multiplicator, MT_F4),
        BULLET_MEMBER(bullet_trail_origin[0], MT_F4),
        BULLET_MEMBER(bullet_trail_origin[1], MT_F4),
        BULLET_MEMBER(bullet_trail_origin[2], MT_F4),
        BULLET_MEMBER(bullet_trail_dir[0], MT_F4),
        BULLET_MEMBER(bullet_trail_dir[1], MT_F4),
        BULLET_MEMBER(bullet_trail_dir[2], MT_F4),
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kBulletRecordSource);
}

bool CAISceneBulletList::Write(COStream* stream, void* context)
{
    if (!stream->WriteInt(kBulletListVersion) || !stream->WriteInt(int32_t(bullets.size())))
        return false;
    for (CAISceneBullet& bullet : bullets) {
        stream->BeginBlock();
        const bool written = WriteRegisteredObject(bullet, stream, context);
        // The block is closed before the result is tested, so a failed bullet does not leave it
        // open.
        stream->EndBlock();
        if (!written)
            return false;
    }
    return true;
}

bool CAISceneBulletList::Read(CIStream* stream, void* context)
{
    bullets.clear();
    int32_t version = 0;
    int32_t count = 0;
    // The version must be read before the count, as Write puts it first. A count of 0 is valid and
    // gives an empty list.
    if (!ReadTokenAsInt(stream, &version) || version < 1 || !ReadTokenAsInt(stream, &count) || count < 0)
        return false;
    // The count only bounds the loop: a bullet that is not there ends the read.
    for (int32_t i = 0; i < count; ++i) {
        // A fresh bullet each time keeps values of the one before from carrying over. It joins the
        // list only after its closing brace: with a count of 3 and a broken second bullet, the
        // result is false and the list holds the first one.
        CAISceneBullet bullet;
        if (!ReadBulletListToken(stream, TK_LBRACE) || !ReadRegisteredObject(bullet, stream, context) ||
            !ReadBulletListToken(stream, TK_RBRACE))
            return false;
        bullets.push_back(bullet);
    }
    return true;
}

#undef BULLET_MEMBER
