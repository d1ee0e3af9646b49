// The shadow-buffer manager: CShadowBufferMgr is the interface of a manager
// the core makes by the factory name "sb_mgr"; CShadowBufferMgrImpl, the one
// registered implementation, keeps no state and answers every operation with
// a fixed result (the shadow work itself is the shadow-buffer renderer's).
// The renderer makes one at its start-up, keeps it while its CShadowBufferMgr
// Init answers true for the device, and destroys it at shutdown. Operations 2
// to 6 have no known caller; their results are kept as they are.
#pragma once

#include "foundation/object/base_object.h"

class CEngineCore;
class CRendDevice;

class CShadowBufferMgr : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Readies the manager for the device → true when it can be kept.
    virtual bool Init(CRendDevice* device) = 0;
    virtual bool Reserved2() = 0;
    virtual bool Reserved3(int value) = 0;
    virtual bool Reserved4(int value) = 0;
    virtual bool Reserved5(int value) = 0;
    virtual bool Reserved6(int value) = 0;
};

class CShadowBufferMgrImpl : public CShadowBufferMgr {
    CV_DECLARE_RTTI()

public:
    // Listens to the core's events (answered 0, as the base does) until destroyed.
    explicit CShadowBufferMgrImpl(CEngineCore* core);
    ~CShadowBufferMgrImpl() override;
    CShadowBufferMgrImpl(const CShadowBufferMgrImpl&) = delete;
    CShadowBufferMgrImpl& operator=(const CShadowBufferMgrImpl&) = delete;

    bool Init(CRendDevice*) override { return true; }
    bool Reserved2() override { return true; }
    bool Reserved3(int) override { return false; }
    bool Reserved4(int) override { return true; }
    bool Reserved5(int) override { return true; }
    bool Reserved6(int) override { return false; }

private:
    CEngineCore* m_core;
};
