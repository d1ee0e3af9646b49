#include "anim/anim_math.h"

#include "foundation/math/fast_inv_sqrt.h"

float AnimFastAcos(float x)
{
    constexpr float kPi = 3.14159265f;
    if (x >= 1.0f)
        return 0.0f;
    if (x <= -1.0f)
        return kPi;
    const float y = std::fabs(x);
    const float root = 1.0f / FastInvSqrt(1.0f - y);
    const float value = root * (1.5707288f + y * (-0.2121144f + y * (0.0742610f - 0.0187293f * y)));
    return x < 0.0f ? kPi - value : value;
}
