// The shader pool: a fixed set of shader objects that the render backend
// hands out per frame (Get) and takes back all at once (Reset). A shader
// handed out comes with its fields cleared; nothing it held is released, so
// what the backend puts into it is the backend's. Destroying the pool destroys
// its shaders. Main thread only.
#pragma once

#include "foundation/object/base_object.h"

#include <memory>
#include <vector>

class CRendDevice;
class CShader;

class CShaderPool : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Makes count shaders → true; false when they cannot be made.
    virtual bool Init(int count) = 0;
    // Every shader is free again.
    virtual void Reset() = 0;
    // The next free shader with its fields cleared, or null when all are handed out.
    virtual CShader* Get() = 0;
    // Capacity minus the shaders handed out.
    virtual int GetFreeCount() = 0;
};

class CShaderPoolImp : public CShaderPool {
    CV_DECLARE_RTTI()

public:
    // The pool's shaders draw on the device (the core's when null).
    explicit CShaderPoolImp(CRendDevice* device = nullptr);
    ~CShaderPoolImp() override;
    bool Init(int count) override;
    void Reset() override { m_used = 0; }
    CShader* Get() override;
    int GetFreeCount() override { return int(m_shaders.size()) - m_used; }

private:
    CRendDevice* m_device;
    std::vector<std::unique_ptr<CShader>> m_shaders;
    int m_used = 0;
};
