// The memory's two records with their member tables and the saved form of
// the maps.
#include "npc/sensation/custom_memory.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "foundation/io/token_number.h"

#include <iterator>

using MemoryPM = CCustomMemory::t_permanent_memory_record;
using MemorySTM = CCustomMemory::t_short_memory_record;

CRTTI MemoryPM::ms_rtti("CCustomMemory::t_permanent_memory_record", sizeof(MemoryPM), &CBaseObject::ms_rtti);
CRTTI MemorySTM::ms_rtti("CCustomMemory::t_short_memory_record", sizeof(MemorySTM), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kMemoryRecordsSource = "custom_memory";

// Builds a table entry for a saved field of the class whose constructor uses it. The spelling of
// the argument becomes the entry's name, so renaming a field also changes the name in the table.
#define MEMORY_MEMBER(name, type) \
    {#name, 0, CV_MEMBER_OFFSET(name), int32_t(sizeof(name)), type, MF_SERIALISE, nullptr}

// A key: an INTEGER token only (its signed form) → true.
bool ReadMemoryKey(CIStream* stream, uint32_t* key)
{
    // The token is consumed even when it is not an integer, so a failed read does not leave the
    // stream where it was.
    CToken token = stream->NextToken();
    token.Clear();
    if (token.kind != TK_INTEGER)
        return false;
    *key = uint32_t(token.value.i);
    return true;
}

}  // namespace

MemorySTM::t_short_memory_record()
{
    static bool attached = false;
    // One static table serves all short-term records, although the constructor runs for each
    // temporary and map entry.
    static CRTTI::t_member_dscr members[] = {
        MEMORY_MEMBER(type, MT_I4),
        MEMORY_MEMBER(s_obj, MT_XR),
        MEMORY_MEMBER(time_of_creation, MT_T4),
        MEMORY_MEMBER(perception_coefficient, MT_F4),
        MEMORY_MEMBER(key, MT_I4),
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kMemoryRecordsSource);
}

MemoryPM::t_permanent_memory_record()
{
    static bool attached = false;
    // Array fields are listed element by element, so each coordinate has an entry of its own, such
    // as last_seen_pos[0].
    static CRTTI::t_member_dscr members[] = {
        MEMORY_MEMBER(s_obj, MT_XR),
        MEMORY_MEMBER(last_seen_time, MT_T4),
        MEMORY_MEMBER(last_seen_pos[0], MT_F4),
        MEMORY_MEMBER(last_seen_pos[1], MT_F4),
        MEMORY_MEMBER(last_seen_pos[2], MT_F4),
        MEMORY_MEMBER(last_seen_event, MT_I4),
        MEMORY_MEMBER(last_hear_time, MT_T4),
        MEMORY_MEMBER(last_hear_pos[0], MT_F4),
        MEMORY_MEMBER(last_hear_pos[1], MT_F4),
        MEMORY_MEMBER(last_hear_pos[2], MT_F4),
        MEMORY_MEMBER(last_hear_event, MT_I4),
        MEMORY_MEMBER(last_hear_type, MT_I4),
        MEMORY_MEMBER(key, MT_I4),
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kMemoryRecordsSource);
}

template <typename TRecord>
bool CCustomMemory::t_record_map<TRecord>::Write(COStream* stream, void* context)
{
    // The leading 1 satisfies the reader's demand for a positive head.
    if (!stream->WriteInt(1) || !stream->WriteInt(int32_t(entries.size())))
        return false;
    // Entries go out in ascending key order. A key above the signed range is written as negative:
    // 0xFFFFFFFF becomes -1, and ReadMemoryKey turns it back into the same key. The first failure
    // stops the loop and leaves what was already written in the stream.
    for (auto& [key, record] : entries)
        if (!stream->WriteInt(int32_t(key)) || !record.Write(stream, context))
            return false;
    return true;
}

template <typename TRecord>
bool CCustomMemory::t_record_map<TRecord>::Read(CIStream* stream, void* context)
{
    // The map is emptied before anything is checked, so even a bad head loses the old contents.
    entries.clear();
    int32_t first = 0;
    int32_t count = 0;
    if (!ReadTokenAsInt(stream, &first) || first <= 0 || !ReadTokenAsInt(stream, &count) || count < 0)
        return false;
    // The count only bounds the loop: an entry that is not there ends the read.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t key = 0;
        if (!ReadMemoryKey(stream, &key))
            return false;
        // A new record for each entry starts from the default values, so nothing carries over from
        // the entry before.
        TRecord record;
        if (!record.Read(stream, context))
            return false;
        // With a duplicate key the later entry wins. The map is ordered by the key read ahead of
        // the record, not by the record's own key field.
        entries.insert_or_assign(key, record);
    }
    return true;
}

// The bodies of Write and Read are visible only in this file, so both map types are instantiated
// here for the rest of the program to link against. These lines must follow the bodies, and a map
// of another record type would need its own.
template class CCustomMemory::t_record_map<MemoryPM>;
template class CCustomMemory::t_record_map<MemorySTM>;

#undef MEMORY_MEMBER
