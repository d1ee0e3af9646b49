// The controller kinds: the scene factory names under which controller
// classes are made. Every controller class enters its name at static
// initialisation and registers its scene factory from the scene link list.
// A sequence record names its controllers by factory, so the sequence asks
// this list before it asks the scene: a record cannot make the scene
// construct an object that is no controller.
#pragma once

class CScene;

// Enters the factory name → 1; 0 when it is taken or null.
int AddControllerKind(const char* name);
// 1 when the name (exact bytes) is a controller kind.
int IsControllerKind(const char* name);
