// The scene's model loader over animated objects: the scene asks it for the
// models it draws without a scene object of their own (the sky dome). The
// library registers it with SetSceneModelLoader when the core starts.
#pragma once

#include "scene/scene_imports.h"

// The model file of the path (CAnimObject::CreateFromModelFile: ".mdl_bin" before ".mdl",
// "DATA\MODELS\" put in front) as an ISceneModel the caller owns, or null; either is logged.
ISceneModel* LoadSceneModelFromAnimObject(const char* path, CEngineCore* core);
