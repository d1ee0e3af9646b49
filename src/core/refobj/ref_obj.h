// CRefObj: the base of the engine's shared resources (meshes, skeletons,
// animation sequences). An object has a name and a reference count; its
// first reference files it with its CRefObjServer under its name, its last
// release takes it out again. Release never deletes the object: its owner
// does, once OnFinalRelease has run.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>

class CRefObjServer;

class CRefObj : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // The server the object files itself with (may be null: then AddRef cannot register it).
    explicit CRefObj(CRefObjServer* server) : m_server(server) {}

    // The name the server files the object under, or null.
    virtual const char* GetName() = 0;
    // Runs after the last reference is gone and the server has forgotten the object; empty here.
    virtual void OnFinalRelease() {}
    // One reference more; the first one registers the object with its server (a refusal is a
    // broken expectation).
    virtual void AddRef();
    // Nothing without a server. Otherwise one reference less; the last one has the server forget
    // the object (which clears the server link; a refusal is a broken expectation), then
    // OnFinalRelease runs.
    virtual void Release();
    // The reference count, kept by the subclass.
    virtual int32_t GetRefCount() = 0;
    virtual void SetRefCount(int32_t count) = 0;
    // Has the server file the object → its answer; the server must be present (assertion).
    virtual int RegisterWithServer();

    CRefObjServer* GetServer() const { return m_server; }
    // The server's link: set when it files the object, cleared when it forgets it.
    void SetServer(CRefObjServer* server) { m_server = server; }

private:
    CRefObjServer* m_server;
};
