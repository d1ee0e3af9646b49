#include "quorv/hull/quorv_side2d.h"

#include <cmath>
#include <initializer_list>

// The estimate settles the sign when it lies outside its error bound; otherwise the sum is
// formed exactly: a difference of two doubles is a double plus its rounding error (two-sum), a
// product is a double plus its rounding error (fused multiply-add), and the terms are gathered
// into a nonoverlapping expansion, whose sign is the sign of its largest nonzero component.
namespace {

struct t_pair {
    double value;
    double error;  // value + error is the exact result
};

t_pair TwoDiff(double a, double b)
{
    const double x = a - b;
    const double bVirtual = a - x;
    const double aVirtual = x + bVirtual;
    return {x, (a - aVirtual) + (bVirtual - b)};
}

t_pair TwoSum(double a, double b)
{
    return TwoDiff(a, -b);
}

t_pair TwoProduct(double a, double b)
{
    const double x = a * b;
    return {x, std::fma(a, b, -x)};
}

// An exact sum of up to kMaxTerms doubles, kept as a nonoverlapping expansion in increasing
// magnitude with the zeros left out.
class CExactSum {
public:
    void Add(double term)
    {
        int kept = 0;
        for (int i = 0; i < m_count; ++i) {
            const t_pair sum = TwoSum(term, m_parts[i]);
            term = sum.value;
            if (sum.error != 0.0)
                m_parts[kept++] = sum.error;
        }
        if (term != 0.0)
            m_parts[kept++] = term;
        m_count = kept;
    }
    void AddProduct(t_pair a, t_pair b, double sign)
    {
        for (const double x : {a.value, a.error}) {
            for (const double y : {b.value, b.error}) {
                const t_pair product = TwoProduct(sign * x, y);
                Add(product.error);
                Add(product.value);
            }
        }
    }
    int Sign() const { return m_count == 0 ? 0 : m_parts[m_count - 1] > 0.0 ? 1 : -1; }

private:
    static constexpr int kMaxTerms = 17;
    double m_parts[kMaxTerms] = {};
    int m_count = 0;
};

} // namespace

int CrossSign(const float* a, const float* b, const float* c, const float* d, double offset)
{
    const double left = (double(b[0]) - a[0]) * (double(d[1]) - c[1]);
    const double right = (double(b[1]) - a[1]) * (double(d[0]) - c[0]);
    const double estimate = left - right - offset;
    // Three roundings in each product's factors and product, two in the subtractions: well
    // inside eight units in the last place of the magnitudes involved.
    const double bound = 8.0 * 0x1p-53 * (std::fabs(left) + std::fabs(right) + std::fabs(offset));
    if (estimate > bound)
        return 1;
    if (estimate < -bound)
        return -1;
    CExactSum sum;
    sum.AddProduct(TwoDiff(b[0], a[0]), TwoDiff(d[1], c[1]), 1.0);
    sum.AddProduct(TwoDiff(b[1], a[1]), TwoDiff(d[0], c[0]), -1.0);
    sum.Add(-offset);
    return sum.Sign();
}
