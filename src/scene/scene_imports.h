// What the scene graph needs of later subsystems: operations of its own
// classes that they answer. Tests fill them in themselves.
//
// The imports and who fills them in:
//   CGeometryNode (object/geometry_node.h)  the geometry objects: local bounds, the line test
//                         (RayPick), the collision of a query primitive, the physics switch, and
//                         what lower subsystems reach through the node: its mesh parts
//                         (VisitMeshParts, CollideParts), its animated object (GetAnimObject), its
//                         model reference and data (WriteModelRef, WriteModelData) and its collision
//                         shapes (DrawDebugShapes); the base answers "nothing" to these
//   INodeBinding (object/node_binding.h)    animated models (animation's bone interface):
//                         CSceneObject::CreateNodeBinding of a parent answers the binding of a named
//                         node, null by default (the link is then refused)
//   navigation nodes      CSceneObject::GetNavigGraphName answers the node's graph (null for every
//                         other object) so that targets are written "ngraph$<graph>$<node>";
//                         CScene::NavigNodeForName finds them again
//   game objects          the game's CGameSimObjectIface (game/game_imports.h): the scene object
//                         calls OnSObjCreated, OnSObjDestroyed, OnSetTransform (new and old local
//                         matrix), Validate and ScriptEventsRanThisStart; the game object is a
//                         CSimObject (core) whose script runs "OnCreate" and "OnDestroy", made by
//                         the current game's factory map (CGameBase::CreateObjectByClass)
//   agents                game objects of class "CAgent" or derived are flagged SO_AGENT on load
//                         (class test by name)
#pragma once

#include "game/game_imports.h"
#include "scene/object/geometry_node.h"
#include "scene/object/node_binding.h"
