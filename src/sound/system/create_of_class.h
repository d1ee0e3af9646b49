// Objects made by a core factory and accepted only when they are of the
// expected class: the music system and the sound streams are made this way.
#pragma once

#include "core/server/engine_core.h"

#include <memory>

// The object of the named factory when its class descriptor chain holds TClass's; anything
// else the factory made is deleted → null (also without a core or such a factory).
template <typename TClass>
std::unique_ptr<TClass> CreateOfClass(CEngineCore* core, const char* factory)
{
    CFactoryObject* made = core ? core->CreateObject(factory) : nullptr;
    auto* object = made && ListContains(made->GetRTTI(), &TClass::ms_rtti) ? dynamic_cast<TClass*>(made) : nullptr;
    if (!object)
        delete made;
    return std::unique_ptr<TClass>(object);
}
