// The rows of a format table by their format, indexed once: the enumerated
// formats (below 256) index it directly; the few four-character codes
// (DXT1-5, NULL) are kept apart and searched among themselves. Of rows that
// share a format, the first answers.
#pragma once

#include "platform/d3d9/d3d9_types.h"

#include <cstddef>
#include <cstdint>

template <class Row, size_t N>
class CD3DFormatIndex {
public:
    // `rows` must outlive the index (a table of static storage).
    explicit CD3DFormatIndex(const Row (&rows)[N])
    {
        for (const Row& row : rows) {
            const uint32_t format = uint32_t(row.format);
            if (format < kNumbered) {
                if (!m_numbered[format])
                    m_numbered[format] = &row;
            } else {
                m_coded[m_coded_count++] = &row;
            }
        }
    }
    // The format's row, or null.
    const Row* Find(D3DFORMAT format) const
    {
        if (uint32_t(format) < kNumbered)
            return m_numbered[format];
        for (size_t i = 0; i < m_coded_count; ++i)
            if (m_coded[i]->format == format)
                return m_coded[i];
        return nullptr;
    }

private:
    static constexpr uint32_t kNumbered = 256;
    const Row* m_numbered[kNumbered] = {};
    const Row* m_coded[N] = {};
    size_t m_coded_count = 0;
};
