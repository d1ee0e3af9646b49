// A factory made of a function, for components that register themselves with
// the core from their registration callbacks.
#pragma once

#include "foundation/rtti/factory_object.h"

#include <functional>

class CEngineCore;

class CFunctionFactory : public CFactory {
public:
    using t_make = std::function<CFactoryObject*()>;

    CFunctionFactory(const char* name, t_make make) : m_make(std::move(make)) { SetName(name); }
    // The product of the function (null passes through), which then knows this factory.
    CFactoryObject* Create() override;

private:
    t_make m_make;
};

// Registers a CFunctionFactory of that name with the core → RegisterFactory's result (a factory
// refused for a taken name is deleted). A registration callback returns it, so that a name
// registered twice stops start-up.
int RegisterCoreFactory(CEngineCore* core, const char* name, CFunctionFactory::t_make make);
