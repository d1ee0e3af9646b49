// INodeBinding: the binding of a linked child to a named node of its parent
// (a bone of an animated model). The parent makes it (CSceneObject::
// CreateNodeBinding); the child's link owns it. Its matrix can change without
// telling the child, so linked world transforms through it are recomputed
// whenever they are asked for.
#pragma once

#include "foundation/math/matrix44.h"

class INodeBinding {
public:
    virtual ~INodeBinding() = default;
    // The node's name.
    virtual const char* GetName() = 0;
    // The node's matrix in the parent model's space, as it is now.
    virtual const Matrix44& GetMatrix() = 0;
};
