// The rules game's saved records: their descriptors and member tables, and
// the keyed containers of timers and counters.
#include "gameplay/custom_game_records.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"

#include <cmath>
#include <iterator>

// Descriptors that give each record type its saved name, size and base class. The record
// constructors attach their member tables to them, and a record then writes and reads itself as a
// registered object. The keyed containers wrap this: they write a version and a count, then each
// key with its record in a block, and read the same sequence back.
CRTTI CCustomGameBulletTimeCtx::ms_rtti("CCustomGame::t_bullet_time_ctx", sizeof(CCustomGameBulletTimeCtx),
                                        &CSerializableObject::ms_rtti);
CRTTI CCustomGameScreenPlaneCtx::ms_rtti("CCustomGame::t_screen_plane_interpolate_ctx",
                                         sizeof(CCustomGameScreenPlaneCtx), &CSerializableObject::ms_rtti);
CRTTI CCustomGameDeadCameraCtx::ms_rtti("CCustomGame::t_dead_camera_ctx", sizeof(CCustomGameDeadCameraCtx),
                                        &CSerializableObject::ms_rtti);
CRTTI CCustomGameScreenTimerCtx::ms_rtti("CCustomGame::t_cg_screen_timer_ctx", sizeof(CCustomGameScreenTimerCtx),
                                         &CSerializableObject::ms_rtti);
CRTTI CCustomGameScreenCounterCtx::ms_rtti("CCustomGame::t_cg_screen_counter_ctx",
                                           sizeof(CCustomGameScreenCounterCtx), &CSerializableObject::ms_rtti);

namespace {

constexpr uint8_t kRecordFlags = MF_SERIALISE;
// Written at the head of a container. Read accepts any version above 0 and does not branch on it.
constexpr int32_t kRecordMapVersion = 1;
constexpr const char* kRecordSource = "custom game/client game/custom_game";

// One serialised member of a record.
#define RECORD_MEMBER(name, type) {#name, 0, CV_MEMBER_OFFSET(name), int32_t(sizeof(name)), type, kRecordFlags, nullptr}

// The next token as an int: INTEGER, or with reals also REAL / REALD truncated (a value beyond
// the int range does not read) → false for any other token.
bool RecordMapInt(CIStream* stream, bool reals, int32_t* value)
{
    // The token is taken from the stream even if it turns out not to fit, so a caller cannot try
    // it again as something else.
    CToken token = stream->NextToken();
    token.Clear();
    if (token.kind == TK_INTEGER) {
        *value = token.value.i;
        return true;
    }
    if (!reals || (token.kind != TK_REAL && token.kind != TK_REALD))
        return false;
    // Cuts towards zero, so 7.9 gives 7 and -7.9 gives -7.
    const double number = std::trunc(token.Number());
    // The range is tested before the cast, because converting a double outside the int range is
    // undefined. Written as a negated test, it also turns away NaN, for which both comparisons are
    // false.
    if (!(number >= -2147483648.0 && number <= 2147483647.0))
        return false;
    *value = int32_t(number);
    return true;
}

}  // namespace

// The fields are not listed here: saving goes through the registered type, so a new field needs a
// row in its constructor's table.
bool CCustomGameRecord::Write(COStream* stream, void* context)
{
    return WriteRegisteredObject(*this, stream, context);
}

bool CCustomGameRecord::Read(CIStream* stream, void* context)
{
    return ReadRegisteredObject(*this, stream, context);
}

CCustomGameBulletTimeCtx::CCustomGameBulletTimeCtx()
{
    // The flag and the table are static, so all records of this type share one table, built when
    // the first of them is constructed.
    static bool attached = false;
    // The macro takes the row's name from the field itself, so renaming a field also changes the
    // name in the table.
    static CRTTI::t_member_dscr members[] = {RECORD_MEMBER(active, MT_U), RECORD_MEMBER(timeout, MT_T4)};
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kRecordSource);
}

CCustomGameScreenPlaneCtx::CCustomGameScreenPlaneCtx()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        RECORD_MEMBER(active, MT_U),        RECORD_MEMBER(start_time, MT_T4), RECORD_MEMBER(fade_in_time, MT_T4),
        RECORD_MEMBER(hold_time, MT_T4),    RECORD_MEMBER(fade_out_time, MT_T4), RECORD_MEMBER(max_alpha, MT_F4),
        RECORD_MEMBER(color, MT_U4),        RECORD_MEMBER(flash, MT_U),       RECORD_MEMBER(t1, MT_T4),
        RECORD_MEMBER(t2, MT_T4),           RECORD_MEMBER(t3, MT_T4),         RECORD_MEMBER(act_alpha, MT_F4),
        RECORD_MEMBER(start_alpha, MT_F4),
    };
    // The row count is taken from the array, so adding a row needs no other change here.
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kRecordSource);
}

CCustomGameDeadCameraCtx::CCustomGameDeadCameraCtx()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {RECORD_MEMBER(active, MT_U), RECORD_MEMBER(start_time, MT_T4),
                                             RECORD_MEMBER(duration, MT_T4), RECORD_MEMBER(begin_pitch, MT_F4)};
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kRecordSource);
}

CCustomGameScreenTimerCtx::CCustomGameScreenTimerCtx()
{
    static bool attached = false;
    // Each row's type code is written by hand while its size comes from the field, so a changed
    // field type needs its code checked too.
    static CRTTI::t_member_dscr members[] = {
        RECORD_MEMBER(idx, MT_U),      RECORD_MEMBER(tkn_id, MT_U),   RECORD_MEMBER(id, MT_SS),
        RECORD_MEMBER(tkn_type, MT_U), RECORD_MEMBER(active, MT_U),   RECORD_MEMBER(up_flag, MT_U),
        RECORD_MEMBER(duration, MT_T4), RECORD_MEMBER(start_time, MT_T4), RECORD_MEMBER(show, MT_B4),
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kRecordSource);
}

CCustomGameScreenCounterCtx::CCustomGameScreenCounterCtx()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        RECORD_MEMBER(idx, MT_U),      RECORD_MEMBER(tkn_id, MT_U),  RECORD_MEMBER(id, MT_SS),
        RECORD_MEMBER(tkn_type, MT_U), RECORD_MEMBER(active, MT_U),  RECORD_MEMBER(up_flag, MT_U),
        RECORD_MEMBER(max_cnt, MT_U),  RECORD_MEMBER(show_max_cnt, MT_U), RECORD_MEMBER(cnt, MT_I),
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kRecordSource);
}

// Two records are written as 1, 2, key, block, key, block. The first failed write ends the work
// with false, leaving what was already written in the stream.
template <typename TRecord>
bool CCustomGameRecordMap<TRecord>::Write(COStream* stream, void* context)
{
    if (!stream->WriteInt(kRecordMapVersion) || !stream->WriteInt(int32_t(m_records.size())))
        return false;
    for (auto& [key, record] : m_records) {
        // Keys are unsigned but written as int: 4294967295 goes out as -1, and the cast in Read
        // turns it back.
        if (!stream->WriteInt(int32_t(key)))
            return false;
        stream->BeginBlock();
        const bool written = record.Write(stream, context);
        // The block is closed before the result is tested, so a failed record still leaves begin
        // and end paired.
        stream->EndBlock();
        if (!written)
            return false;
    }
    return true;
}

template <typename TRecord>
bool CCustomGameRecordMap<TRecord>::Read(CIStream* stream, void* context)
{
    int32_t version = 0;
    int32_t count = 0;
    // The old records go before anything is read. If the read fails later, the container holds
    // just the records completed up to then.
    m_records.clear();
    // Version and count must be integer tokens. A count of 0 is valid and gives an empty
    // container.
    if (!RecordMapInt(stream, false, &version) || version <= 0 || !RecordMapInt(stream, false, &count) || count < 0)
        return false;
    // The count only bounds the loop: a record that is not there ends the read.
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0;
        TRecord record;
        // Unlike version and count, a key may also be a real number: 5.0 is read as 5.
        if (!RecordMapInt(stream, true, &key))
            return false;
        // The braces around a record are consumed here, outside the record's own Read, just as
        // Write puts the block around the record's Write.
        CToken open = stream->NextToken();
        open.Clear();
        if (open.kind != TK_LBRACE || !record.Read(stream, context))
            return false;
        CToken close = stream->NextToken();
        close.Clear();
        if (close.kind != TK_RBRACE)
            return false;
        // If a key occurs twice, the later record replaces the earlier one, so the container can
        // end up with fewer records than the count.
        m_records.insert_or_assign(uint32_t(key), std::move(record));
    }
    return true;
}

// The bodies of Write and Read are in this source file, so each record type used with the
// container needs its own instantiation here; without it, other files would fail to link.
template class CCustomGameRecordMap<CCustomGameScreenTimerCtx>;
template class CCustomGameRecordMap<CCustomGameScreenCounterCtx>;

#undef RECORD_MEMBER
