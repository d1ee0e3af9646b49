// What the game-object library needs of later subsystems.
//
//   CCustomObjectIface  the game-rules subsystem's custom-object part of its
//                       game objects (sensation and damage), answered by
//                       CGameObject::GetCustomObject; only declared here (null
//                       for every class of this library)
#pragma once

class CCustomObjectIface;
