// A down- or cross-cast for hot paths that see objects of few kinds: the
// result of dynamic_cast remembered per virtual table of the source part.
// Under the platform's object layout a part's virtual table pointer fixes the
// complete object's class and where the part sits in it, so the step from the
// part to the target (or that there is none) is the same for every object
// showing that table. Each pair of types remembers its last 16 tables per
// thread (every call site casting between the same types shares them), the
// oldest replaced first.
#pragma once

#include <cstddef>
#include <type_traits>

template <typename TTo, typename TFrom>
TTo* CachedCast(TFrom* from)
{
    static_assert(std::is_polymorphic_v<TFrom>, "the source type needs a virtual table");
    if (!from)
        return nullptr;
    constexpr int kRemembered = 16;
    struct t_remembered {
        const void* table = nullptr;
        std::ptrdiff_t step = 0;
        bool found = false;
    };
    thread_local t_remembered remembered[kRemembered];
    thread_local int oldest = 0;
    const void* table = *reinterpret_cast<const void* const*>(from);
    for (const t_remembered& entry : remembered) {
        if (entry.table == table)
            return entry.found ? reinterpret_cast<TTo*>(reinterpret_cast<char*>(from) + entry.step) : nullptr;
    }
    TTo* to = dynamic_cast<TTo*>(from);
    t_remembered& entry = remembered[oldest];
    oldest = (oldest + 1) % kRemembered;
    entry.found = to != nullptr;
    entry.step = to ? reinterpret_cast<const char*>(to) - reinterpret_cast<const char*>(from) : std::ptrdiff_t(0);
    entry.table = table;
    return to;
}
