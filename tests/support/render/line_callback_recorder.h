// A recorder for the debug drawer's line callback (GuiLineCallback): every line it hears and the
// colour it came in, in order.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace render_support {

struct t_heard_lines {
    std::vector<std::pair<Vec3, Vec3>> lines;
    std::vector<uint32_t> colours;

    // The callback; user is the recorder.
    static void Hear(void* user, const Vec3& a, const Vec3& b, uint32_t colour)
    {
        auto* heard = static_cast<t_heard_lines*>(user);
        heard->lines.emplace_back(a, b);
        heard->colours.push_back(colour);
    }
};

} // namespace render_support
