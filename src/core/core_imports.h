// What the engine core needs of later subsystems: small interfaces that they
// fill in. Tests fill them in themselves.
//
// The imports and who fills them in:
//   IDDE_ClassChain  every carrier of data-extension values: the navigation
//                    graph and nodes (navigation), the collision shapes
//                    (physics core), scene objects, game objects and the rest
#pragma once

// The class chain by which a carrier of data-extension values finds its
// extensions: each class appends its own name and then its parent's chain.
//   navigation graph  "CNavigGraph", then the scene object's chain; extra name as a scene object
//   navigation node   "CNavigNode", then the scene object's chain; extra name as a scene object
//   collision shape   "CPhysCDShape" and nothing more; no extra name
class IDDE_ClassChain {
public:
    virtual ~IDDE_ClassChain() = default;
    // Appends the class names, most derived first, at names[*count] → 1; 0 when the array is full.
    virtual int GetDDEClassNames(const char** names, int* count, int capacity) = 0;
    // The carrier's own class name, e.g. "CNavigNode" or "CPhysCDShape".
    virtual const char* GetDDEClassName() = 0;
    // The name of one further extension (a scene object's entity game class), or null.
    virtual const char* GetExtraExtName() = 0;
};

// Appends one class name for GetDDEClassNames → 1, or 0 when the array is full.
inline int AppendDDEClassName(const char** names, int* count, int capacity, const char* name)
{
    if (*count >= capacity)
        return 0;
    names[(*count)++] = name;
    return 1;
}
