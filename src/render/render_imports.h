// What the render-device subsystem needs of later subsystems: interfaces that
// they fill in at start-up. The device itself needs none of them yet.
//
// The imports and who fills them in:
//   CShader   the shader objects that the shader cache hands out
//             (CRendDevice::GetShaderObject): the render backend registers the custom
//             shader factories "dx_hlsl_shader" and "terrain_shader" with the core, and
//             their objects fill in the effect operations the shader base leaves abstract.
//             Declared here by name until the shader part of this subsystem gives the base.
#pragma once

class CShader;
