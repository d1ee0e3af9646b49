// The clip of the box generators' polygons and segments against a
// face rectangle.
#include "collide/contact/box_frame.h"

namespace {

int Outcode(const t_clipVertex& p, int axis, double bound)
{
    if (p.v[axis] < -bound * p.v[3])
        return -1;
    return p.v[axis] > bound * p.v[3] ? 1 : 0;
}

// The point of p-q on the bound side * bound: (f_p q - f_q p) / (f_p w_q - f_q w_p) with f the
// signed excess over it. f_p and f_q lie on either side of 0 (one may be 0), so the divisor is
// never 0; dividing keeps w = 1, so an edge that crosses the bound by a hair (both excesses tiny)
// still gives its point instead of one whose w falls below the callers' 1e-5 guard.
t_clipVertex Intersect(const t_clipVertex& p, const t_clipVertex& q, int axis, double bound, int side)
{
    const double fp = p.v[axis] - double(side) * bound * p.v[3];
    const double fq = q.v[axis] - double(side) * bound * q.v[3];
    const double w = fp * q.v[3] - fq * p.v[3];
    t_clipVertex r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = (fp * q.v[i] - fq * p.v[i]) / w;
    r.v[3] = 1.0;
    r.v[axis] = double(side) * bound;
    r.tag = (p.tag & q.tag) | ClipSideBit(axis, side);
    return r;
}

int ClipPass(const t_clipVertex* in, int n, bool closed, int axis, double bound, t_clipVertex* out)
{
    int count = 0;
    const int edges = closed ? n : n - 1;
    if (!closed && Outcode(in[0], axis, bound) == 0)
        out[count++] = in[0];
    for (int k = 0; k < edges; ++k) {
        const t_clipVertex& p = in[k];
        const t_clipVertex& q = in[(k + 1) % n];
        const int cp = Outcode(p, axis, bound), cq = Outcode(q, axis, bound);
        if (cp == cq && cp != 0)
            continue;
        if ((cp == -1 && cq >= 0) || (cp == 1 && cq <= 0))
            out[count++] = Intersect(p, q, axis, bound, cp);
        if ((cq == -1 && cp >= 0) || (cq == 1 && cp <= 0))
            out[count++] = Intersect(p, q, axis, bound, cq);
        if (cq == 0)
            out[count++] = q;
    }
    return count;
}

}  // namespace

int ClipToFaceRect(t_clipVertex* poly, int n, bool closed, double hx, double hy)
{
    for (int axis = 0; axis < 2; ++axis) {
        const double bound = axis == 0 ? hx : hy;
        int first = Outcode(poly[0], axis, bound);
        bool all_beyond = first != 0;
        for (int k = 1; k < n && all_beyond; ++k)
            all_beyond = Outcode(poly[k], axis, bound) == first;
        if (all_beyond)
            return 0;
    }
    t_clipVertex scratch[kClipRoom];
    n = ClipPass(poly, n, closed, 0, hx, scratch);
    if (!closed && n < 2)
        return 0;
    n = ClipPass(scratch, n, closed, 1, hy, poly);
    if (!closed && n < 2)
        return 0;
    return n;
}
