// What the scene graph offers the engine. Until the scene exists it holds
// stand-ins, which the core builds from its constructor table:
//   scene_stand_ins.cpp  "prefab_mgr" (CPrefabMgrIface): a prefab is an empty object
//                        "scene_renderer" (CSceneRendererIface): renders nothing, successfully
//                        "scene" (CSceneIface): reads and writes an empty scene, holds no objects and
//                        no viewer
#pragma once
