// CBaseObject: the base of almost every engine object. Over CFactoryObject it
// adds member access by configuration path (ReadCVar, WriteCVar), a lazily
// created table of dynamic values kept sorted by name CRC, hooks for core
// events, and the output operations Error, Log and Status (narrow and wide).
#pragma once

#include "foundation/foundation_imports.h"
#include "foundation/rtti/factory_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDDE_Interface;
class CNTuple;
class CObjReferenceable;
class CIStream;
class COStream;

class CBaseObject : public CSerializableObject {
    CV_DECLARE_RTTI()

public:
    // One dynamic value. A 32-bit design kept a 32-bit value word; it is pointer-wide here.
    struct t_dyn_value {
        uint32_t crc;    // Crc32 of the name
        uint32_t kind;   // kind word
        uintptr_t value; // value word
    };

    CBaseObject() = default;
    CBaseObject(const CBaseObject& other);
    CBaseObject& operator=(const CBaseObject& other);
    ~CBaseObject() override;

    // Called after the object was read; subclasses fix themselves up. Default 1.
    virtual int PostRead() { return 1; }
    // The object's data-extension carrier part, or null.
    virtual CDDE_Interface* GetDDEInterface() { return nullptr; }
    // The requested interface when both codes match the class's; default null.
    virtual void* QueryInterface(uint32_t, uint32_t) { return nullptr; }
    // The path step of configuration-path walks: the object that the path's first items name and,
    // in *consumed, how many items that took. Default: 0 consumed, null.
    virtual CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed);
    // Reads the reflected member named by item 0 of the path into item 0 of value (readable flag
    // required); names the class does not reflect go to the data-extension records.
    virtual bool ReadCVar(const CNTuple& path, CNTuple& value);
    // Writes item 0 of value into the member named by item 0 of the path (writable flag required).
    virtual bool WriteCVar(const CNTuple& path, CNTuple& value);
    // The address and type code of the member named by item 0 of the path; null when missing or
    // reached through an accessor (and, asserting, when *type is 20 on entry).
    virtual void* GetCVarAddress(const CNTuple& path, int32_t* type);
    // Configuration-path call; default false.
    virtual bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result);

    // Serialisation: format version 2, then every serialised member, class level by class level.
    // Not virtual, so that the byte-level Read and Write of streams and files do not hide them:
    // a class replaces WriteObject and ReadObject instead.
    bool Write(COStream* stream, void* context) { return WriteObject(stream, context); }
    // Reads what Write wrote (the version token first; versions below 2 carry no type tags).
    bool Read(CIStream* stream, void* context) { return ReadObject(stream, context); }
    virtual bool WriteObject(COStream* stream, void* context);
    virtual bool ReadObject(CIStream* stream, void* context);

    // Adds (CRC of name, kind, value), keeping the table sorted by CRC; a present name is added again.
    virtual bool SetDynValue(const char* name, uintptr_t value, uint32_t kind);
    // Removes the name's entry (the table goes with its last entry); false when absent.
    virtual bool RemoveDynValue(const char* name);
    // The name's value word and kind (into *kind); 0 and *kind untouched when absent.
    virtual uintptr_t FindDynValue(const char* name, uint32_t* kind) const;

    // Core-event hook; default ignores the event.
    virtual int OnNotify(CCoreEvent*) { return 0; }
    // Device-notification hook (a notification code); default 0.
    virtual int OnDeviceNotify(int*) { return 0; }
    // The scene-object name; null for an object that is not a scene object (the scene object
    // answers its name text, null when it has none).
    virtual const char* GetSceneObjectName() const { return nullptr; }
    // The game object bound to this scene object; null for other objects (the scene object
    // answers its game object, null when it has none).
    virtual CBaseObject* GetBoundGameObject() const { return nullptr; }
    // The scene object this game object is bound to; null for other objects.
    virtual CBaseObject* GetBoundSceneObject() const { return nullptr; }
    // The object's own referenceable part in g_scene_object_family (scene_object_refs.h); null
    // for an object that is not a scene object.
    virtual const CObjReferenceable* GetSceneObjectRef() const { return nullptr; }

    // Output operations: red, white and green messages through the output channels.
    virtual void ErrorW(const char16_t* format, ...);
    virtual void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void LogW(const char16_t* format, ...);
    virtual void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void StatusW(const char16_t* format, ...);
    virtual void Status(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The dynamic-value table, null until the first SetDynValue.
    const std::vector<t_dyn_value>* GetDynValues() const { return m_dyn_values.get(); }

private:
    // Item 0 of the path as text, or null when it is not text.
    static const char* PathName(const CNTuple& path);
    // The reflected member of that name, and the start of the object part holding it.
    const CRTTI::t_member_dscr* ResolveMember(const char* name, char** part) const;

    std::unique_ptr<std::vector<t_dyn_value>> m_dyn_values;
};
