/*
 * Defines the two root descriptors and the shared step by which a class attaches its member table.
 */
#include "foundation/rtti/factory_object.h"

#include "foundation/kernel/assert.h"

#include <cstring>

CRTTI CFactoryObject::ms_rtti("CFactoryObject", sizeof(CFactoryObject), nullptr);
CRTTI CSerializableObject::ms_rtti("CSerializableObject", sizeof(CSerializableObject), &CFactoryObject::ms_rtti);

const char* CFactoryObject::GetFactoryName() const
{
    CFactory* factory = GetFactory();
    return factory ? factory->GetName() : nullptr;
}

// The object's virtual GetRTTI is compared by name with the descriptor being filled, which catches
// a class that still answers an inherited descriptor.
void AttachMemberTableOnce(bool& attached, const CFactoryObject* object, CRTTI& rtti,
                           CRTTI::t_member_dscr* members, int32_t count, const char* source)
{
    if (attached)
        return;
    attached = true;
    if (std::strcmp(object->GetRTTI()->GetName(), rtti.GetName()) != 0)
        AssertFailed(source, __LINE__);
    rtti.SetMemberTable(members, count);
}
