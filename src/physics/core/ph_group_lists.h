// Walks over the body and joint lists of an island group (pool lists, in list order).
#pragma once

#include "foundation/util/hyper_list.h"
#include "physics/core/ph_joint.h"
#include "physics/core/ph_object.h"

namespace PHYSICS {

template <typename F>
void ForEachBody(CHyperList& pool, int32_t head, F&& f)
{
    for (int32_t e = pool.Entry(head).prev; e != head; e = pool.Entry(e).prev)
        f(reinterpret_cast<CPhBody*>(pool.Entry(e).value));
}

template <typename F>
void ForEachJoint(CHyperList& pool, int32_t head, F&& f)
{
    for (int32_t e = pool.Entry(head).prev; e != head; e = pool.Entry(e).prev)
        f(reinterpret_cast<CPhJointF*>(pool.Entry(e).value));
}

} // namespace PHYSICS
