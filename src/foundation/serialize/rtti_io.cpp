// Object serialisation: members with the serialised flag are written as their
// name's CRC, their type tag and their value, class level by class level
// (own members, secondary bases, then the parent chain), and read back the
// same way. Only tokens are used, so text and binarized streams both serve.
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/kernel/assert.h"
#include "foundation/object/base_object.h"
#include "foundation/rtti/rtti.h"
#include "foundation/serialize/serialization.h"

#include <cstring>

namespace {

// Written ahead of each registered object. From version 2 on, a type tag follows each member's
// CRC, and _Init uses the number to decide whether to expect one.
const int kFormatVersion = 2;

// Constness is dropped because the writing and reading paths share this helper; WriteMembers
// passes a const object through it.
char* At(const void* object, int32_t offset)
{
    return const_cast<char*>(static_cast<const char*>(object)) + offset;
}

// Copying the bytes avoids any demand on the alignment or declared type of the memory at the
// address.
template <typename T>
T LoadMember(const char* address)
{
    T value;
    memcpy(&value, address, sizeof(T));
    return value;
}

template <typename T>
void StoreMember(char* address, T value)
{
    memcpy(address, &value, sizeof(T));
}

// The next token; its text (if any) is dropped unless the caller keeps the token.
CToken Next(CIStream* stream) { return stream->NextToken(); }

// True when the next token has the kind (its text is dropped).
bool Expect(CIStream* stream, int kind)
{
    CToken token = Next(stream);
    token.Clear();
    return token.kind == kind;
}

// A number token (INTEGER, REAL, REALD) as a double.
bool ReadNumber(CIStream* stream, double& value)
{
    CToken token = Next(stream);
    token.Clear();
    if (token.kind != TK_INTEGER && token.kind != TK_REAL && token.kind != TK_REALD)
        return false;
    value = token.Number();
    return true;
}

// The value is assigned even when the token is not an integer, so callers must test the result
// before using it.
bool ReadInt(CIStream* stream, int32_t& value)
{
    CToken token = Next(stream);
    token.Clear();
    value = token.value.i;
    return token.kind == TK_INTEGER;
}

// "{", the nested write, "}"; the nested result is noticed after the closing brace.
template <typename F>
bool WriteBlock(COStream* stream, F&& nested)
{
    // The block is closed even after a failed nested write, which keeps the braces balanced.
    stream->BeginBlock();
    bool ok = nested();
    stream->EndBlock();
    return ok;
}

// "{", the nested read, "}" checked before the nested result counts.
template <typename F>
bool ReadBlock(CIStream* stream, F&& nested)
{
    if (!Expect(stream, TK_LBRACE))
        return false;
    // The closing token is consumed even if the nested read failed, because Expect stands on the
    // left of the &&.
    bool ok = nested();
    return Expect(stream, TK_RBRACE) && ok;
}

// An embedded object: a CBaseObject through its own (overridable) Write and Read, any other
// registered record (a CSerializableObject) through its descriptor.
bool WriteEmbedded(char* address, COStream* stream, void* context)
{
    // The address must be that of the object's CFactoryObject part, since the cast is not checked.
    // The dynamic_cast then picks the path from the object's real class, and ReadEmbedded makes
    // the same choice, so both directions agree on the format.
    auto* object = reinterpret_cast<CFactoryObject*>(address);
    if (auto* base = dynamic_cast<CBaseObject*>(object))
        return base->Write(stream, context);
    return WriteRegisteredObject(*object, stream, context);
}

bool ReadEmbedded(char* address, CIStream* stream, void* context)
{
    auto* object = reinterpret_cast<CFactoryObject*>(address);
    if (auto* base = dynamic_cast<CBaseObject*>(object))
        return base->Read(stream, context);
    return ReadRegisteredObject(*object, stream, context);
}

// Writes the value alone; WriteMembers has already put out the CRC and the tag. Each case has to
// produce the tokens that the same case in ReadValue consumes, or the members after it are
// misread.
bool WriteValue(const CRTTI::t_member_dscr& member, char* address, COStream* stream, void* context)
{
    switch (member.type) {
    case MT_U1:
        return stream->WriteInt(LoadMember<uint8_t>(address));
    case MT_U2:
        return stream->WriteInt(LoadMember<uint16_t>(address));
    // Unsigned values go out as the signed integer with the same bits: 4294967295 is written as
    // -1, and storing -1 on reading restores the same 32 bits.
    case MT_U4: case MT_I4: case MT_U: case MT_I: case MT_L: case MT_UL: case MT_B4:
        return stream->WriteInt(LoadMember<int32_t>(address));
    case MT_I1:
        return stream->WriteInt(LoadMember<int8_t>(address));
    case MT_I2:
        return stream->WriteInt(LoadMember<int16_t>(address));
    case MT_F4:
        return stream->WriteFloat(LoadMember<float>(address));
    case MT_F8:
        return stream->WriteDouble(LoadMember<double>(address));
    // The member in memory is a float and only its written form is double; ReadValue narrows it
    // back, which loses nothing because a double holds each float value exactly.
    case MT_T4:
        return stream->WriteDouble(LoadMember<float>(address));
    case MT_SS:
        return stream->WriteString(reinterpret_cast<CSharedStr*>(address)->GetTextOrEmpty());
    case MT_SP: {
        const char* text = LoadMember<const char*>(address);
        return text ? stream->WriteString(text) : stream->WriteInt(0);
    }
    case MT_XP:
        return WriteBlock(stream, [&] { return WriteSerialPtr(reinterpret_cast<CSerialRef*>(address), stream, context); });
    case MT_XR:
        return WriteBlock(stream, [&] { return WriteSerialRef(reinterpret_cast<CSerialRef*>(address), stream, context); });
    case MT_XC:
        return WriteBlock(stream, [&] { return reinterpret_cast<CSerialCustom*>(address)->Write(stream, context); });
    case MT_XO:
        return WriteBlock(stream, [&] { return WriteEmbedded(address, stream, context); });
    // A null pointer is written as a plain 0 instead of a block, and ReadValue tells the two apart
    // by whether the first token is an opening brace.
    case MT_Xo: {
        CBaseObject* pointee = LoadMember<CBaseObject*>(address);
        if (!pointee)
            return stream->WriteInt(0);
        return WriteBlock(stream, [&] { return pointee->Write(stream, context); });
    }
    // The size goes first, so that the reader can notice a member whose size has changed and step
    // over its bytes.
    case MT_DB:
        return stream->WriteInt(member.size) && stream->WriteBytes(address, member.size);
    default:  // P4, CT, unknown, old XO, XA and codes out of range cannot be written
        AssertFailed("common/rtti_io", __LINE__);
        return false;
    }
}

// Fills the member at the address from the stream. The type comes from the current descriptor, not
// from the tag in the stream. False makes _Init give up the whole object, though members read
// before that keep their new values.
bool ReadValue(const CRTTI::t_member_dscr& member, char* address, CIStream* stream, void* context)
{
    int32_t integer = 0;
    double number = 0.0;
    switch (member.type) {
    // Signed and unsigned members share the store because only the low byte matters: -1 becomes
    // 0xFF, which an int8_t reads as -1 again. A larger number is cut down, 300 becoming 44.
    case MT_U1: case MT_I1:
        if (!ReadInt(stream, integer))
            return false;
        StoreMember(address, uint8_t(integer));
        return true;
    case MT_U2: case MT_I2:
        if (!ReadInt(stream, integer))
            return false;
        StoreMember(address, uint16_t(integer));
        return true;
    case MT_U4: case MT_I4: case MT_U: case MT_I: case MT_L: case MT_UL: case MT_B4:
        if (!ReadInt(stream, integer))
            return false;
        StoreMember(address, integer);
        return true;
    // ReadNumber also takes integer tokens, so a whole number written without a fraction is
    // accepted for a float member.
    case MT_F4: case MT_T4:
        if (!ReadNumber(stream, number))
            return false;
        StoreMember(address, float(number));
        return true;
    case MT_F8:
        if (!ReadNumber(stream, number))
            return false;
        StoreMember(address, number);
        return true;
    case MT_SS: {
        CToken token = Next(stream);
        bool ok = token.kind == TK_STRING;
        // Empty text is assigned as null. The writer puts out empty text for a null string too, so
        // the two cannot be told apart after a round trip. The assignment has to come before
        // Clear, which drops the token's text.
        if (ok)
            *reinterpret_cast<CSharedStr*>(address) = token.text[0] ? token.text : nullptr;
        token.Clear();
        return ok;
    }
    case MT_SP: case MT_XA: case MT_XP:  // nothing is read
        return true;
    case MT_XR:
        return ReadBlock(stream, [&] { return ReadSerialRef(reinterpret_cast<CSerialRef*>(address), stream, context); });
    case MT_XC:
        return ReadBlock(stream, [&] { return reinterpret_cast<CSerialCustom*>(address)->Read(stream, context); });
    case MT_XO:
        return ReadBlock(stream, [&] { return ReadEmbedded(address, stream, context); });
    case MT_Xo: {
        // The opening brace may be missing here, so the token is examined by hand instead of
        // through ReadBlock, which would fail on the 0 of a null pointer.
        CToken token = Next(stream);
        token.Clear();
        if (token.kind != TK_LBRACE)
            return true;  // a null pointer was written: the current pointer stays
        // Reading fills an object that the member already points to and never creates one, so the
        // owner must have set the pointer before loading a block.
        CBaseObject* pointee = LoadMember<CBaseObject*>(address);
        if (!pointee) {
            AssertFailed("common/rtti_io", __LINE__);
            return false;
        }
        bool ok = pointee->Read(stream, context);
        return Expect(stream, TK_RBRACE) && ok;
    }
    case MT_DB:
        if (!ReadInt(stream, integer))
            return false;
        // Bytes are copied only when the stored size equals the member's size, so the read cannot
        // run past the member.
        if (integer == member.size)
            return stream->Read(address, integer) != 0;
        // Another layout of the member: its stored bytes are skipped, so the records after it stay in step.
        stream->Error("%s: %s: size mismatch", "CRTTI::_Init", member.name);
        if (integer > 0)
            stream->Skip(integer);
        return true;
    default:
        AssertFailed("common/rtti_io", __LINE__);
        return false;
    }
}

} // namespace

bool CRTTI::Write(const void* object, COStream* stream, void* context) const
{
    return WriteMembers(object, stream, context, 0);
}

// Writes, for each level, the class name, the number of serialised members, the members and then
// the secondary bases, before going on to the parent. Members appear in CRC order because
// SetMemberTable sorted them. _Init walks the levels in the same order, so a change to one must be
// matched in the other.
bool CRTTI::WriteMembers(const void* object, COStream* stream, void* context, int32_t offset) const
{
    for (const CRTTI* level = this; level; level = level->m_parent) {
        int32_t count = 0;
        // Only flagged members are counted, as the reader takes exactly this many records before
        // it expects the bases or the next level.
        for (int32_t i = 0; i < level->m_member_count; ++i)
            count += (level->m_members[i].flags & MF_SERIALISE) != 0;
        if (!stream->WriteString(level->m_name) || !stream->WriteInt(count))
            return false;
        for (int32_t i = 0; i < level->m_member_count; ++i) {
            const t_member_dscr& member = level->m_members[i];
            if (!(member.flags & MF_SERIALISE))
                continue;
            if (!stream->WriteInt(int32_t(member.crc)) || !stream->WriteInt(MemberTypeTag(member.type)) ||
                !WriteValue(member, At(object, offset + member.offset), stream, context))
                return false;
        }
        // A base writes its whole parent chain as well, with offsets shifted to its part: a member
        // at 4 in a base at 32 is taken from byte 36 when this level starts at 0.
        for (const t_base& base : level->m_bases) {
            if (!base.rtti->WriteMembers(object, stream, context, offset + base.offset))
                return false;
        }
    }
    return true;
}

bool CRTTI::Init(void* object, CIStream* stream, void* context) const { return _Init(object, stream, context, 0); }

// Levels are matched by position: the name token is checked for its kind but not compared with the
// class name. Within a level, members are found by CRC, so their order in the stream does not
// matter, and a member absent from the stream keeps the value it had.
bool CRTTI::_Init(void* object, CIStream* stream, void* context, int32_t offset) const
{
    // Taken once before any member is read; a nested registered object pushes its own version on
    // the stream and pops it again.
    int version = stream->GetVersion();
    for (const CRTTI* level = this; level; level = level->m_parent) {
        CToken name = Next(stream);
        name.Clear();
        int32_t count = 0;
        if ((name.kind != TK_IDENTIFIER && name.kind != TK_STRING) || !ReadInt(stream, count))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            int32_t crc = 0, tag = 0;
            // Streams older than version 2 have no tag. From version 2 on the tag is read just to
            // reach the value and is not compared with the member's type.
            if (!ReadInt(stream, crc) || (version >= 2 && !ReadInt(stream, tag)))
                return false;
            int32_t part = 0;
            // Parents are searched too, so a member that has moved up to a parent class is still
            // found under the level that wrote it. Bases are left out because they have records of
            // their own further on.
            const t_member_dscr* member = level->FindMemberByCrc(uint32_t(crc), true, false, offset, &part);
            if (!member) {
                stream->Error("%s: %s: unknown member %08X", "CRTTI::_Init", level->m_name, uint32_t(crc));
                return false;
            }
            if (!ReadValue(*member, At(object, part + member->offset), stream, context))
                return false;
        }
        for (const t_base& base : level->m_bases) {
            if (!base.rtti->_Init(object, stream, context, offset + base.offset))
                return false;
        }
    }
    return true;
}

bool WriteRegisteredObject(const CFactoryObject& object, COStream* stream, void* context)
{
    // The cast to void pointer gives the start of the complete object, from which the descriptor
    // offsets are counted; the CFactoryObject part need not lie there.
    return stream->WriteInt(kFormatVersion) && object.GetRTTI()->Write(dynamic_cast<const void*>(&object), stream, context);
}

bool ReadRegisteredObject(CFactoryObject& object, CIStream* stream, void* context)
{
    int32_t version = 0;
    if (!ReadInt(stream, version))
        return false;
    stream->PushVersion(version);
    bool ok = object.GetRTTI()->Init(dynamic_cast<void*>(&object), stream, context);
    // Popped whether or not Init succeeded, so that an enclosing object goes on under its own
    // version.
    stream->PopVersion();
    return ok;
}

bool CBaseObject::WriteObject(COStream* stream, void* context) { return WriteRegisteredObject(*this, stream, context); }

bool CBaseObject::ReadObject(CIStream* stream, void* context) { return ReadRegisteredObject(*this, stream, context); }

// A derived reference that is written must override this; the base version asserts and answers
// null, which WriteSerialPtr treats as an error and WriteSerialRef as an empty reference.
const char* CSerialRef::GetTargetName(void*)
{
    AssertFailed("include/inc/serialization", __LINE__);
    return nullptr;
}

// Called by ReadSerialRef once m_name is set; an override answers nonzero for success, and 0 makes
// the read fail.
int CSerialRef::Resolve(void*)
{
    AssertFailed("include/inc/serialization", __LINE__);
    return 0;
}

bool WriteSerialPtr(CSerialRef* pointer, COStream* stream, void* context)
{
    const char* name = pointer->GetTargetName(context);
    if (!name) {
        CBaseObject().Error("error serializing ptr");
        return false;
    }
    return stream->WriteString(name);
}

bool WriteSerialRef(CSerialRef* reference, COStream* stream, void* context)
{
    const char* name = reference->GetTargetName(context);
    return name ? stream->WriteString(name) : stream->WriteInt(0);
}

bool ReadSerialRef(CSerialRef* reference, CIStream* stream, void* context)
{
    CToken token = Next(stream);
    // An integer is what WriteSerialRef puts out when there is no target name. The reference is
    // left as it was, and Resolve is not called.
    if (token.kind == TK_INTEGER)
        return true;
    if (token.kind != TK_STRING && token.kind != TK_IDENTIFIER) {
        token.Clear();
        return false;
    }
    // The name is stored first because Resolve takes no name argument, and before Clear because
    // that drops the token's text.
    reference->m_name = token.text;
    token.Clear();
    return reference->Resolve(context) != 0;
}
