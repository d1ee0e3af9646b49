#include "rbackend/shadow/csm_fit.h"

#include "foundation/geometry/hull.h"

#include <algorithm>
#include <cmath>

namespace {

double Dot(const double a[3], const Vec3& p) { return a[0] * p.x + a[1] * p.y + a[2] * p.z; }

// Outward plane with normal n through the corner farthest along it.
void PlaneThroughFarthest(const Vec3 corners[8], const double n[3], float plane[4])
{
    double best = Dot(n, corners[0]);
    for (int c = 1; c < 8; ++c)
        best = std::max(best, Dot(n, corners[c]));
    for (int k = 0; k < 3; ++k)
        plane[k] = float(n[k]);
    plane[3] = float(-best);
}

} // namespace

t_csm_light_axes CSMLightAxes(const float light_dir[3])
{
    t_csm_light_axes axes;
    double z[3] = {light_dir[0], light_dir[1], light_dir[2]};
    const double length = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    if (length > 0.0) {
        for (double& value : z)
            value /= length;
    } else {
        z[1] = -1.0;
    }
    double x[3];
    if (std::fabs(z[1]) < std::fabs(z[0])) {
        const double s = std::sqrt(z[0] * z[0] + z[2] * z[2]);
        x[0] = z[2] / s, x[1] = 0.0, x[2] = -z[0] / s;
    } else {
        const double s = std::sqrt(z[1] * z[1] + z[2] * z[2]);
        x[0] = 0.0, x[1] = -z[2] / s, x[2] = z[1] / s;
    }
    for (int k = 0; k < 3; ++k) {
        axes.x[k] = x[k];
        axes.z[k] = z[k];
    }
    axes.y[0] = z[1] * x[2] - z[2] * x[1];
    axes.y[1] = z[2] * x[0] - z[0] * x[2];
    axes.y[2] = z[0] * x[1] - z[1] * x[0];
    return axes;
}

void CSMFitLightSpace(const Vec3 corners[8], const float light_dir[3], t_csm_params* params)
{
    const t_csm_light_axes axes = CSMLightAxes(light_dir);
    const double* axis[3] = {axes.x, axes.y, axes.z};
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = hi[a] = Dot(axis[a], corners[0]);
        for (int c = 1; c < 8; ++c) {
            const double d = Dot(axis[a], corners[c]);
            lo[a] = std::min(lo[a], d);
            hi[a] = std::max(hi[a], d);
        }
    }
    // The three planes (axis, -min) meet where each axis reads its minimum; the axes are
    // orthonormal, so that point is the sum of the axes scaled by their minima.
    for (int k = 0; k < 3; ++k)
        params->origin[k] = lo[0] * axes.x[k] + lo[1] * axes.y[k] + lo[2] * axes.z[k];
    params->extent_u = hi[0] - lo[0];
    params->extent_v = hi[1] - lo[1];
    const double eu = params->extent_u > 0.0 ? params->extent_u : 1.0;
    const double ev = params->extent_v > 0.0 ? params->extent_v : 1.0;
    double du = 0.0, dv = 0.0, dz = 0.0;
    for (int k = 0; k < 3; ++k) {
        params->light_u[k] = axes.x[k] / eu;
        params->light_v[k] = axes.y[k] / ev;
        params->light_z[k] = axes.z[k];
        du += params->light_u[k] * params->origin[k];
        dv += params->light_v[k] * params->origin[k];
        dz += axes.z[k] * params->origin[k];
    }
    params->light_u[3] = -du;
    params->light_v[3] = -dv;
    params->light_z[3] = -dz;
}

void CSMFitCascade(const Vec3 corners[8], int cascade, int grid, t_csm_params* params)
{
    const t_csm_light_axes axes = CSMLightAxes(params->light_dir);
    double min_u = 1.0, max_u = 0.0, min_v = 1.0, max_v = 0.0;
    for (int c = 0; c < 8; ++c) {
        const double u = std::clamp(Dot(params->light_u, corners[c]) + params->light_u[3], 0.0, 1.0);
        const double v = std::clamp(Dot(params->light_v, corners[c]) + params->light_v[3], 0.0, 1.0);
        min_u = std::min(min_u, u), max_u = std::max(max_u, u);
        min_v = std::min(min_v, v), max_v = std::max(max_v, v);
    }
    const double w = double(grid);
    float* rect = params->cascade_rect[cascade];
    rect[0] = float(std::floor(w * min_u) / w);
    rect[1] = float(std::ceil(w * max_u) / w);
    rect[2] = float(std::floor(w * min_v) / w);
    rect[3] = float(std::ceil(w * max_v) / w);

    // The light view: rows X, Y, Z, each with minus its projection of the origin.
    Matrix44 light_view;
    light_view.SetIdentity();
    const double* axis[3] = {axes.x, axes.y, axes.z};
    for (int r = 0; r < 3; ++r) {
        double d = 0.0;
        for (int k = 0; k < 3; ++k) {
            light_view.m[4 * r + k] = float(axis[r][k]);
            d += axis[r][k] * params->origin[k];
        }
        light_view.m[4 * r + 3] = float(-d);
    }
    // Left-handed off-centre orthographic projection: x and y to -1..1, depth to 0..1.
    const float left = float(params->extent_u * rect[0]), right = float(params->extent_u * rect[1]);
    const float bottom = float(params->extent_v * rect[2]), top = float(params->extent_v * rect[3]);
    const float z_near = -99999.0f, z_far = 99999.0f;
    Matrix44 projection;
    projection.SetIdentity();
    projection.m[0] = 2.0f / (right - left);
    projection.m[3] = (left + right) / (left - right);
    projection.m[5] = 2.0f / (top - bottom);
    projection.m[7] = (top + bottom) / (bottom - top);
    projection.m[10] = 1.0f / (z_far - z_near);
    projection.m[11] = z_near / (z_near - z_far);
    params->cascade_vp[cascade] = projection.Multiply(light_view);

    const double normals[4][3] = {{-axes.x[0], -axes.x[1], -axes.x[2]},
                                  {axes.x[0], axes.x[1], axes.x[2]},
                                  {-axes.y[0], -axes.y[1], -axes.y[2]},
                                  {axes.y[0], axes.y[1], axes.y[2]}};
    for (int p = 0; p < 4; ++p)
        PlaneThroughFarthest(corners, normals[p], params->cascade_planes[cascade][p]);
}

bool CSMBuildCasterVolume(const Vec3 corners[8], const float light_dir[3], t_csm_params* params)
{
    params->caster_plane_count = 0;
    const Vec3 direction(light_dir[0], light_dir[1], light_dir[2]);
    float planes[8][4];
    int count = 0;
    if (!CalcPolygonEdgePlanes(corners, direction, planes, &count) || count < 3)
        return false;
    Vec3 centre(0.0f, 0.0f, 0.0f);
    for (int c = 0; c < 8; ++c)
        centre = Vec3Add(centre, Vec3Scale(corners[c], 0.125f));
    for (int i = 0; i < count; ++i) {
        // Outward: the centre of the corners lies on the inner side.
        const float sign = planes[i][0] * centre.x + planes[i][1] * centre.y + planes[i][2] * centre.z +
                                   planes[i][3] > 0.0f ? -1.0f : 1.0f;
        for (int k = 0; k < 4; ++k)
            params->caster_planes[i][k] = sign * planes[i][k];
    }
    params->caster_plane_count = count;
    return true;
}

void CSMPlaneBoxRange(const float plane[4], const Vec3& min, const Vec3& max, float* lo, float* hi)
{
    float near_sum = plane[3], far_sum = plane[3];
    const float box_min[3] = {min.x, min.y, min.z}, box_max[3] = {max.x, max.y, max.z};
    for (int k = 0; k < 3; ++k) {
        const float a = plane[k] * box_min[k], b = plane[k] * box_max[k];
        near_sum += std::min(a, b);
        far_sum += std::max(a, b);
    }
    *lo = near_sum;
    *hi = far_sum;
}

bool CSMBoxOutside(const float (*planes)[4], int count, const Vec3& min, const Vec3& max)
{
    for (int p = 0; p < count; ++p) {
        float lo = 0.0f, hi = 0.0f;
        CSMPlaneBoxRange(planes[p], min, max, &lo, &hi);
        if (lo > 0.0f)
            return true;
    }
    return false;
}

uint32_t CSMClassifyBox(const t_csm_params& params, uint32_t mask, const Vec3& min, const Vec3& max)
{
    uint32_t cascades = 0;
    for (int i = 0; i < t_csm_params::kCascades; ++i) {
        if (!(mask & (1u << i)))
            continue;
        bool outside = false, inside = true;
        for (int p = 0; p < 4 && !outside; ++p) {
            float lo = 0.0f, hi = 0.0f;
            CSMPlaneBoxRange(params.cascade_planes[i][p], min, max, &lo, &hi);
            outside = lo > 0.0f;
            inside = inside && hi <= 0.0f;
        }
        if (outside)
            continue;
        cascades |= 1u << i;
        if (inside)
            break;
    }
    return cascades;
}

uint32_t CSMReceiverMask(const t_csm_params& params)
{
    uint32_t mask = (1u << t_csm_params::kCascades) - 1;
    const float* box = params.receiver_box;
    if (!(box[0] < box[3]))
        return mask;
    const Vec3 min(box[0], box[1], box[2]), max(box[3], box[4], box[5]);
    for (int i = 0; i < t_csm_params::kCascades; ++i)
        if (CSMBoxOutside(params.cascade_planes[i], 4, min, max))
            mask &= ~(1u << i);
    return mask;
}

void CSMProjectorTexels(const t_csm_params& params, const float tile_rects[][4], int cascades, float margin,
                        int atlas_width, int atlas_height, int width, int height,
                        std::vector<t_csm_projector_texel>* out)
{
    out->clear();
    const float w = float(width);
    auto column = [&](float value, bool up) {
        const float scaled = w * value;
        return std::clamp(int(up ? std::ceil(scaled) : std::floor(scaled)), 0, width - 1);
    };
    for (int i = cascades - 1; i >= 0; --i) {
        const float* rect = params.cascade_rect[i];
        const t_csm_projector_texel pick{0, 0, {(float(i) + 0.5f) / w, 2.5f / float(height), 0.0f,
                                                float(i + 1) / 8.0f}};
        for (int row = 0; row < 2; ++row) {
            const int first = column(rect[2 * row], false), end = column(rect[2 * row + 1], true);
            for (int c = first; c < end; ++c) {
                t_csm_projector_texel texel = pick;
                texel.x = c;
                texel.y = row;
                out->push_back(texel);
            }
        }
    }
    const float mu = margin / float(atlas_width), mv = margin / float(atlas_height);
    for (int i = 0; i < cascades; ++i) {
        const float* rect = params.cascade_rect[i];
        const float* tile = tile_rects[i];
        const float du = rect[1] - rect[0], dv = rect[3] - rect[2];
        const float su = du > 0.0f ? ((tile[1] - mu) - (tile[0] + mu)) / du : 0.0f;
        const float sv = dv > 0.0f ? ((tile[3] - mv) - (tile[2] + mv)) / dv : 0.0f;
        const float ou = (tile[0] + mu) - su * rect[0];
        const float ov = (tile[2] + mv) - sv * rect[2];
        out->push_back(t_csm_projector_texel{i, 2, {su, sv, ov, ou}});
    }
}
