// What scene animation and cinematics need of the subsystems after them:
// interfaces that they fill in. None yet: the controllers reach their targets
// through configuration paths and the scene-object interface of the scene
// graph, both built before this library.
#pragma once
