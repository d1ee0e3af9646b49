// What the render-device subsystem needs of later subsystems: interfaces that
// they fill in at start-up. The device itself needs none of them yet.
//
// The imports and who fills them in:
//   CShader   (shader/shader.h) the base of the custom shaders that scripts name by factory:
//             the render backend registers "dx_hlsl_shader" and "terrain_shader" with the core
//             (CEngineCore::CreateObject); their objects read their own tokens in Init and fill
//             in the effect operations (GetParamHandle ... EndEffectPass; FindTechnique and
//             GetShaderType answer -1 and 0 here, the others are internal errors).
//   CSceneIface / CSceneObjectIface (core_imports.h) the current scene's node by name and its
//             world box, for "PROJECT_TEXMATRIX" (none without a scene).
//   IRenderCamera (below) the camera that CCoreRender::SetCamera sets up the device from: the
//             game's camera implements it.
#pragma once

struct Matrix44;

class CShader;

// A camera as the core render object reads it.
class IRenderCamera {
public:
    virtual ~IRenderCamera() = default;
    // The horizontal and vertical field of view, in degrees.
    virtual float GetFovX() = 0;
    virtual float GetFovY() = 0;
    // The view matrix (the engine's layout, as SetTransform takes it).
    virtual const Matrix44& GetViewMatrix() = 0;
};
