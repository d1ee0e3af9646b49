// CCustomGame: the registered records of the rules state (timers, counters,
// the screen plane, bullet time, the dead camera) with their member tables,
// and the game's own member table, whose serialised members go into the
// game's part of a saved game.
#include "gameplay/custom_game.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"

#include <iterator>

CRTTI CCustomGame::t_cg_screen_timer_ctx::ms_rtti("CCustomGame::t_cg_screen_timer_ctx",
    sizeof(CCustomGame::t_cg_screen_timer_ctx), &CSerializableObject::ms_rtti);
CRTTI CCustomGame::t_cg_screen_counter_ctx::ms_rtti("CCustomGame::t_cg_screen_counter_ctx",
    sizeof(CCustomGame::t_cg_screen_counter_ctx), &CSerializableObject::ms_rtti);
CRTTI CCustomGame::t_screen_plane_interpolate_ctx::ms_rtti("CCustomGame::t_screen_plane_interpolate_ctx",
    sizeof(CCustomGame::t_screen_plane_interpolate_ctx), &CSerializableObject::ms_rtti);
CRTTI CCustomGame::t_bullet_time_ctx::ms_rtti("CCustomGame::t_bullet_time_ctx",
    sizeof(CCustomGame::t_bullet_time_ctx), &CSerializableObject::ms_rtti);
CRTTI CCustomGame::t_dead_camera_ctx::ms_rtti("CCustomGame::t_dead_camera_ctx",
    sizeof(CCustomGame::t_dead_camera_ctx), &CSerializableObject::ms_rtti);

namespace {

constexpr uint8_t kRecordSaved = MF_SERIALISE;

// A serialised member of a record or of the game: name, offset, size and type.
constexpr CRTTI::t_member_dscr RecordMember(const char* name, int32_t offset, int32_t size, int32_t type,
                                           uint8_t flags = kRecordSaved)
{
    return {name, 0, offset, size, type, flags, nullptr};
}

constexpr const char* kRecordTableSource = "custom_game";

// The rows a timer and a counter share, at their offsets inside the record that starts at record.
constexpr int32_t kScreenItemRows = 6;
void ScreenItemRows(const CCustomGame::t_screen_item& item, const void* record, CRTTI::t_member_dscr* rows)
{
    const auto at = [record](const void* field) {
        return int32_t(static_cast<const char*>(field) - static_cast<const char*>(record));
    };
    rows[0] = RecordMember("idx", at(&item.idx), 4, MT_U);
    rows[1] = RecordMember("tkn_id", at(&item.tkn_id), 4, MT_U);
    rows[2] = RecordMember("id", at(&item.id), int32_t(sizeof(CSharedStr)), MT_SS);
    rows[3] = RecordMember("tkn_type", at(&item.tkn_type), 4, MT_U);
    rows[4] = RecordMember("active", at(&item.active), 4, MT_U);
    rows[5] = RecordMember("up_flag", at(&item.up_flag), 4, MT_U);
}

}  // namespace

bool CCustomGame::t_saved_record::Write(COStream* stream, void* context)
{
    return WriteRegisteredObject(*this, stream, context);
}

bool CCustomGame::t_saved_record::Read(CIStream* stream, void* context)
{
    return ReadRegisteredObject(*this, stream, context);
}

CCustomGame::t_cg_screen_timer_ctx::t_cg_screen_timer_ctx()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[kScreenItemRows + 3];
    if (!attached) {
        ScreenItemRows(*this, this, members);
        members[kScreenItemRows] = RecordMember("duration", CV_MEMBER_OFFSET(duration), 4, MT_T4);
        members[kScreenItemRows + 1] = RecordMember("start_time", CV_MEMBER_OFFSET(start_time), 4, MT_T4);
        members[kScreenItemRows + 2] = RecordMember("show", CV_MEMBER_OFFSET(show), 4, MT_B4);
    }
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kRecordTableSource);
}

CCustomGame::t_cg_screen_counter_ctx::t_cg_screen_counter_ctx()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[kScreenItemRows + 3];
    if (!attached) {
        ScreenItemRows(*this, this, members);
        members[kScreenItemRows] = RecordMember("max_cnt", CV_MEMBER_OFFSET(max_cnt), 4, MT_U);
        members[kScreenItemRows + 1] = RecordMember("show_max_cnt", CV_MEMBER_OFFSET(show_max_cnt), 4, MT_U);
        members[kScreenItemRows + 2] = RecordMember("cnt", CV_MEMBER_OFFSET(cnt), 4, MT_I);
    }
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kRecordTableSource);
}

CCustomGame::t_screen_plane_interpolate_ctx::t_screen_plane_interpolate_ctx()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        RecordMember("active", CV_MEMBER_OFFSET(active), 4, MT_U),
        RecordMember("start_time", CV_MEMBER_OFFSET(start_time), 4, MT_T4),
        RecordMember("fade_in_time", CV_MEMBER_OFFSET(fade_in_time), 4, MT_T4),
        RecordMember("hold_time", CV_MEMBER_OFFSET(hold_time), 4, MT_T4),
        RecordMember("fade_out_time", CV_MEMBER_OFFSET(fade_out_time), 4, MT_T4),
        RecordMember("max_alpha", CV_MEMBER_OFFSET(max_alpha), 4, MT_F4),
        RecordMember("color", CV_MEMBER_OFFSET(color), 4, MT_U4),
        RecordMember("flash", CV_MEMBER_OFFSET(flash), 4, MT_U),
        RecordMember("t1", CV_MEMBER_OFFSET(t1), 4, MT_T4),
        RecordMember("t2", CV_MEMBER_OFFSET(t2), 4, MT_T4),
        RecordMember("t3", CV_MEMBER_OFFSET(t3), 4, MT_T4),
        RecordMember("act_alpha", CV_MEMBER_OFFSET(act_alpha), 4, MT_F4),
        RecordMember("start_alpha", CV_MEMBER_OFFSET(start_alpha), 4, MT_F4),
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kRecordTableSource);
}

CCustomGame::t_bullet_time_ctx::t_bullet_time_ctx()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        RecordMember("active", CV_MEMBER_OFFSET(active), 4, MT_U),
        RecordMember("timeout", CV_MEMBER_OFFSET(timeout), 4, MT_T4),
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kRecordTableSource);
}

CCustomGame::t_dead_camera_ctx::t_dead_camera_ctx()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        RecordMember("active", CV_MEMBER_OFFSET(active), 4, MT_U),
        RecordMember("start_time", CV_MEMBER_OFFSET(start_time), 4, MT_T4),
        RecordMember("duration", CV_MEMBER_OFFSET(duration), 4, MT_T4),
        RecordMember("begin_pitch", CV_MEMBER_OFFSET(begin_pitch), 4, MT_F4),
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kRecordTableSource);
}

void CCustomGame::AttachMemberTable()
{
    // The records embed as members that write and read themselves.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        RecordMember("bullet_time", CV_MEMBER_OFFSET(m_bullet_time.timeout), 4, MT_T4,
                    MF_READ | MF_WRITE | MF_SERIALISE),
        RecordMember("m_use_custom_time_scale", CV_MEMBER_OFFSET(m_use_custom_time_scale), 4, MT_B4),
        RecordMember("m_screen_plane_interpolate",
                    CV_MEMBER_OFFSET(static_cast<CSerialCustom&>(m_screen_plane_interpolate)),
                    int32_t(sizeof(m_screen_plane_interpolate)), MT_XC),
        RecordMember("m_dead_camera_ctx", CV_MEMBER_OFFSET(static_cast<CSerialCustom&>(m_dead_camera_ctx)),
                    int32_t(sizeof(m_dead_camera_ctx)), MT_XC),
        RecordMember("m_bullet_time", CV_MEMBER_OFFSET(static_cast<CSerialCustom&>(m_bullet_time)),
                    int32_t(sizeof(m_bullet_time)), MT_XC),
        RecordMember("m_music_silence_start", CV_MEMBER_OFFSET(m_music_silence_start), 4, MT_T4),
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kRecordTableSource);
}
