// Base of the script's custom value types: small registered objects that the
// interpreter owns, copies by cloning, reads and writes member by member and
// combines with operators only through the hooks below (each refuses with 0
// here). A custom value is also a carrier of data-extension records: its
// class chain is "CScriptCustType". Codes: basic kinds 0 int, 1 float, 2 string, 3 other; relations
// 0 equality, 1 "<", 2 "<=", 3 ">", 4 ">="; operations 0 "+", 1 "-", 2 "*", 3 "/".
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/object/dde_interface.h"

#include <cstdint>

class CScriptCustType : public CBaseObject, public CDDE_Interface {
    CV_DECLARE_RTTI()

public:
    // Draws the two identity words from the global generator.
    CScriptCustType();

    // The script type name; "" here.
    virtual const char* GetTypeName() const { return ""; }
    // The address of the two identity words.
    virtual const uint32_t* GetUID() const { return m_uid; }
    // Stores a new value of the same type and contents (owned by the caller); null here.
    virtual void Clone(CScriptCustType** out) const { *out = nullptr; }
    // 1 with *result set when comparing with a basic operand (kind, its word) is supported.
    virtual int CompareBasic(int kind, const void* other, int relation, int* result) const;
    // 1 with *result set when comparing with another custom value is supported.
    virtual int CompareCustom(const CScriptCustType* other, int relation, int* result) const;
    // 1 when the value combined itself in place with a basic operand.
    virtual int OpBasic(int kind, const void* other, int operation);
    // 1 when the value combined itself in place with another custom value.
    virtual int OpCustom(const CScriptCustType* other, int operation);
    // 1 when incremented (0) or decremented (1) in place.
    virtual int IncDec(int direction);

    // Member access and serialisation by name are the object's; the records are reached through
    // GetDDEInterface (and by member paths the class does not reflect).
    using CBaseObject::Read;
    using CBaseObject::ReadCVar;
    using CBaseObject::Write;
    using CBaseObject::WriteCVar;
    CDDE_Interface* GetDDEInterface() override { return this; }
    // Appends "CScriptCustType" → 1; 0 when the array is full.
    int GetDDEClassNames(const char** names, int* count, int capacity) override;
    const char* GetDDEClassName() override { return "CScriptCustType"; }

    // A clone of the value, or null when the type cannot clone.
    CScriptCustType* MakeClone() const
    {
        CScriptCustType* copy = nullptr;
        Clone(&copy);
        return copy;
    }

private:
    uint32_t m_uid[2];
};

// Custom-value operation codes.
enum EScriptCustOp : int { SCO_ADD = 0, SCO_SUB = 1, SCO_MUL = 2, SCO_DIV = 3 };
// Basic operand kinds handed to the hooks.
enum EScriptBasicKind : int { SBK_INT = 0, SBK_FLOAT = 1, SBK_STRING = 2, SBK_OTHER = 3 };
