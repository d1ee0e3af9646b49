/*
 * Wraps a plain function as a factory the core can hold, and marks each product with the factory
 * that made it.
 */
#include "core/server/core_factory.h"

#include "core/server/engine_core.h"

CFactoryObject* CFunctionFactory::Create()
{
    CFactoryObject* product = m_make();
    if (product)
        product->SetFactory(this);
    return product;
}

int RegisterCoreFactory(CEngineCore* core, const char* name, CFunctionFactory::t_make make)
{
    auto* factory = new CFunctionFactory(name, std::move(make));
    // A result of 0 leaves the factory with this function.
    const int registered = core->RegisterFactory(factory);
    if (!registered)
        delete factory;
    return registered;
}
