// Roots of the registered classes: CFactoryObject remembers the CFactory that
// created it and answers its class descriptor; CSerializableObject is the
// registered base of plain serialisable records; CFactory is a named maker of
// one product class.
#pragma once

#include "foundation/rtti/rtti.h"

#include <string>

class CFactory;

// Declares a registered class's descriptor and its GetRTTI answer.
#define CV_DECLARE_RTTI()                                   \
public:                                                     \
    static CRTTI ms_rtti;                                   \
    const CRTTI* GetRTTI() const override { return &ms_rtti; }

// Offset of the Base part inside a Derived object, for the secondary bases of a
// descriptor (computed without constructing an object).
template <typename TDerived, typename TBase>
int32_t BaseOffsetOf()
{
    alignas(TDerived) static unsigned char storage[sizeof(TDerived)];
    auto* derived = reinterpret_cast<TDerived*>(storage);
    return static_cast<int32_t>(reinterpret_cast<unsigned char*>(static_cast<TBase*>(derived)) - storage);
}

// Offset of a member inside the class part that `this` points to (use in the
// constructor that attaches the member table).
#define CV_MEMBER_OFFSET(member) \
    static_cast<int32_t>(reinterpret_cast<const char*>(&(member)) - reinterpret_cast<const char*>(this))

class CFactoryObject {
public:
    static CRTTI ms_rtti;

    CFactoryObject() = default;
    CFactoryObject(const CFactoryObject&) = default;
    CFactoryObject& operator=(const CFactoryObject&) = default;
    virtual ~CFactoryObject() = default;

    // The factory that created the object, or null.
    virtual CFactory* GetFactory() const { return m_factory; }
    virtual void SetFactory(CFactory* factory) { m_factory = factory; }
    // The creating factory's name, or null when no factory created the object.
    virtual const char* GetFactoryName() const;
    // The class's own descriptor; every registered class overrides it.
    virtual const CRTTI* GetRTTI() const { return &ms_rtti; }

private:
    CFactory* m_factory = nullptr;
};

class CSerializableObject : public CFactoryObject {
    CV_DECLARE_RTTI()
};

class CFactory {
public:
    virtual ~CFactory() = default;
    virtual const char* GetName() const { return m_name.c_str(); }
    virtual void SetName(const char* name) { m_name = name ? name : ""; }
    // Makes the product, records this factory in it with SetFactory, and returns it; null on failure.
    virtual CFactoryObject* Create() = 0;

private:
    std::string m_name;
};

// Attaches a class's member table on its first construction only (the flag):
// asserts with the class's source name unless the object's descriptor carries
// the expected class name.
void AttachMemberTableOnce(bool& attached, const CFactoryObject* object, CRTTI& rtti,
                           CRTTI::t_member_dscr* members, int32_t count, const char* source);
