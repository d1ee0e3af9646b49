// CDataContainer: a named object whose only content is data-extension values.
// It has no class chain: its own ordered list of extension names decides which
// values it may hold. Made by the core's factory "CDataContainer", from
// templates and from the DC library (CDCMgr).
//
// Stream form: the format version (1; not checked when read), the number of
// extension names, the names as strings, then the records block (read only
// from a stream of format version above 10).
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/object/dde_interface.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <vector>

class CIStream;
class COStream;

class CDataContainer : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "CDataContainer";

    CDataContainer() = default;
    CDataContainer(const CDataContainer&) = delete;
    CDataContainer& operator=(const CDataContainer&) = delete;

    // The carrier part (a member: its Read and Write are the records block, the container's
    // own are the stream form).
    CDDE_Interface* GetDDEInterface() override { return &m_dde; }

    // Appends the stored extension names, then reads the records → the records' result; 0 on a
    // token of the wrong kind.
    virtual int Read(CIStream* stream);
    // Writes the stream form → the records' result.
    virtual int Write(COStream* stream);
    // The name, or null when it has none.
    virtual const char* GetName() const { return m_name.GetText(); }
    // The buffer of the first record whose value name is the name, or null.
    virtual uint8_t* FindValue(const char* value) { return m_dde.Find(value); }

    void SetName(const char* name) { m_name = name; }
    // Appends an extension name; the binding is made once, on the first record operation.
    void AddExtensionName(const char* name) { m_ext_names.emplace_back(name); }
    const std::vector<CSharedStr>& GetExtensionNames() const { return m_ext_names; }

private:
    // The carrier part: its class chain is the container's extension list.
    class CPart : public CDDE_Interface {
    public:
        explicit CPart(CDataContainer& owner) : m_owner(owner) {}
        // Appends the extension names in list order → 1; 0 when they do not all fit.
        int GetDDEClassNames(const char** names, int* count, int capacity) override;
        const char* GetDDEClassName() override { return "CDataContainer"; }

    private:
        CDataContainer& m_owner;
    };

    CSharedStr m_name;
    std::vector<CSharedStr> m_ext_names;
    CPart m_dde{*this};
};
