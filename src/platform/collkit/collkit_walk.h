// The tree walk that every collider of the kit shares, and the slack its
// box tests allow for rounding.
#pragma once

#include "platform/collkit/collkit_model.h"

#include <algorithm>
#include <cmath>

// Walks the model's tree depth first. enter(node) decides whether a node's children are visited
// (it is called once per node reached; CCollKitModel::Dequantize gives its box); triangle(face)
// is called for every triangle child of an entered node and answers false to end the walk → the
// number of nodes tested.
template <class TEnter, class TTriangle>
uint32_t WalkCollKitTree(const CCollKitModel& model, TEnter&& enter, TTriangle&& triangle)
{
    uint32_t root;
    if (!model.GetRoot(&root))
        return 0;
    uint32_t stack[CCollKitModel::kMaxDepth + 2];
    int top = 0;
    stack[top++] = root;
    uint32_t tested = 0;
    while (top > 0) {
        const uint32_t child = stack[--top];
        if (child & CCollKitModel::kTriangleBit) {
            if (!triangle(child & ~CCollKitModel::kTriangleBit))
                break;
            continue;
        }
        const CCollKitModel::t_node& node = model.GetNode(child);
        ++tested;
        if (!enter(node))
            continue;
        stack[top++] = node.child[1];
        stack[top++] = node.child[0];
    }
    return tested;
}

// Largest absolute coordinate of a point.
inline float CollKitMagnitude(const Vec3& p) { return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}); }

// How far box tests reach beyond a node's box: far more than the rounding of tests on values of
// the given magnitude.
inline float CollKitSlack(float magnitude) { return 1e-5f * magnitude + 1e-30f; }

// Largest absolute coordinate of the model's box.
inline float CollKitModelMagnitude(const CCollKitModel& model)
{
    uint32_t root;
    if (!model.GetRoot(&root) || (root & CCollKitModel::kTriangleBit))
        return 0.0f;
    Vec3 min, max;
    model.Dequantize(model.GetNode(root), min, max);
    return std::max(CollKitMagnitude(min), CollKitMagnitude(max));
}
