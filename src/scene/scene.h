// What the scene graph offers the engine. Until the scene exists it holds
// stand-ins, which the core builds from its constructor table:
//   scene_stand_ins.cpp  "prefab_mgr" (CPrefabMgrIface): a prefab is an empty object
//                        "scene_renderer" (CSceneRendererIface): draws no 3-D scene; a request
//                        with a view callback begins the device scene, clears it to black, calls
//                        the callback's OnBeforeScene and OnAfterScene and ends the scene
//   empty_scene.h        "scene" (CSceneIface, CGameSceneIface): CEmptyScene reads and writes the
//                        scene-file header (versions 5-15 read, 15 written), skips the sections up to
//                        "scene_end", keeps an empty simulation state; no objects, viewer or physics
#pragma once
