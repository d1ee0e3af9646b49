// Members that refer to other objects, as object serialisation writes and reads
// them: a pointer (XP) or reference (XR) object names its target; a custom
// member (XC) writes and reads itself.
#pragma once
#include "foundation/strings/shared_str.h"

class CFactoryObject;
class CIStream;
class COStream;

// A registered record as CBaseObject::Write writes any object: the format version (2), then the
// members of its descriptor's levels → false when the stream refuses.
bool WriteRegisteredObject(const CFactoryObject& object, COStream* stream, void* context);
// Reads it back: the version onto the stream's version stack while the members are read → false at
// the first malformed token or unknown member.
bool ReadRegisteredObject(CFactoryObject& object, CIStream* stream, void* context);

// A pointer or reference member: an object that knows its target's name and
// can find the target again from it. The defaults are unsupported operations:
// they assert and answer 0.
class CSerialRef {
public:
    virtual ~CSerialRef() = default;
    // The target's name, or null when it has none.
    virtual const char* GetTargetName(void* context);
    // Finds the target named by m_name → 1 or 0.
    virtual int Resolve(void* context);

    CSharedStr m_name;  // the target's name after a read
};

// An embedded member that writes and reads itself between "{" and "}".
class CSerialCustom {
public:
    virtual ~CSerialCustom() = default;
    virtual bool Write(COStream* stream, void* context) = 0;
    virtual bool Read(CIStream* stream, void* context) = 0;
};

// Writes the pointer's target name as a STRING; a null name reports "error serializing ptr" and fails.
bool WriteSerialPtr(CSerialRef* pointer, COStream* stream, void* context);
// The same, but a null name writes INTEGER 0 and succeeds.
bool WriteSerialRef(CSerialRef* reference, COStream* stream, void* context);
// INTEGER: no target (true). STRING or IDENTIFIER: the new name, then Resolve's result. Else false.
bool ReadSerialRef(CSerialRef* reference, CIStream* stream, void* context);
