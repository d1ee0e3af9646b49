/*
 * Supplies the defaults of script value types: random identity words, record class names, and
 * operator hooks that refuse until a type overrides them.
 */
#include "script/types/script_cust_type.h"

#include "foundation/random/mt_random.h"

CRTTI CScriptCustType::ms_rtti("CScriptCustType", sizeof(CScriptCustType), &CBaseObject::ms_rtti);

CScriptCustType::CScriptCustType()
{
    m_uid[0] = Random();
    m_uid[1] = Random();
}

int CScriptCustType::GetDDEClassNames(const char** names, int* count, int capacity)
{
    // The own name goes in first, and a full array stops the chain before the base adds its names.
    return AppendDDEClassName(names, count, capacity, GetDDEClassName()) &&
           CDDE_Interface::GetDDEClassNames(names, count, capacity);
}

int CScriptCustType::CompareBasic(int, const void*, int, int*) const { return 0; }
int CScriptCustType::CompareCustom(const CScriptCustType*, int, int*) const { return 0; }
int CScriptCustType::OpBasic(int, const void*, int) { return 0; }
int CScriptCustType::OpCustom(const CScriptCustType*, int) { return 0; }
int CScriptCustType::IncDec(int) { return 0; }
