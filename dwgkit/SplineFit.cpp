#include "dwgkit/SplineFit.h"

#include <cmath>

namespace dwgkit {

namespace {

double Len(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Slopes (first derivatives) of the clamped cubic spline through (t[i], y[i]) with the end
// slopes given, from the tridiagonal system of C2 continuity.
std::vector<double> Slopes(const std::vector<double>& t, const std::vector<double>& y, double d0,
                           double dn) {
    const std::size_t n = t.size();
    std::vector<double> m(n, 0), a(n, 0), b(n, 1), c(n, 0), r(n, 0);
    r[0] = d0, r[n - 1] = dn;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double h0 = t[i] - t[i - 1], h1 = t[i + 1] - t[i];
        a[i] = h1, b[i] = 2 * (h0 + h1), c[i] = h0;
        r[i] = 3 * (h1 * (y[i] - y[i - 1]) / h0 + h0 * (y[i + 1] - y[i]) / h1);
    }
    for (std::size_t i = 1; i < n; ++i) {  // forward elimination
        const double k = a[i] / b[i - 1];
        b[i] -= k * c[i - 1];
        r[i] -= k * r[i - 1];
    }
    m[n - 1] = r[n - 1] / b[n - 1];
    for (std::size_t i = n - 1; i-- > 0;)
        m[i] = (r[i] - c[i] * m[i + 1]) / b[i];
    return m;
}

// Unit tangent at p0 of the parabola through p0, p1, p2 at chord-length parameters.
Vec3 EndTangent(const Vec3& p0, const Vec3& p1, const Vec3& p2, double h0, double h1) {
    // Derivative at t = 0 of the interpolating parabola: Bessel's end condition.
    const double k0 = -(2 * h0 + h1) / (h0 * (h0 + h1)), k1 = (h0 + h1) / (h0 * h1),
                 k2 = -h0 / (h1 * (h0 + h1));
    Vec3 d{k0 * p0.x + k1 * p1.x + k2 * p2.x, k0 * p0.y + k1 * p1.y + k2 * p2.y,
           k0 * p0.z + k1 * p1.z + k2 * p2.z};
    const double l = Len(d);
    return l > 0 ? Vec3{d.x / l, d.y / l, d.z / l} : d;
}

}  // namespace

std::vector<Vec3> FitPointCurve(const SplineGeom& g, int segmentsPerSpan) {
    std::vector<Vec3> p;
    for (const Vec3& v : g.fitPoints) {  // repeated points carry no span
        if (p.empty() || Len({v.x - p.back().x, v.y - p.back().y, v.z - p.back().z}) > 0)
            p.push_back(v);
    }
    const bool closed = (g.flags & 1) != 0 && p.size() >= 3;
    if (closed)
        p.push_back(p.front());
    if (p.size() < 3 || segmentsPerSpan < 1)
        return p;
    const std::size_t n = p.size();
    std::vector<double> t(n, 0);
    for (std::size_t i = 1; i < n; ++i)
        t[i] = t[i - 1] + Len({p[i].x - p[i - 1].x, p[i].y - p[i - 1].y, p[i].z - p[i - 1].z});
    Vec3 d0, dn;
    if (closed) {
        // One tangent where the curve meets itself: the parabola through its neighbours.
        d0 = {p[1].x - p[n - 2].x, p[1].y - p[n - 2].y, p[1].z - p[n - 2].z};
        if (!(Len(d0) > 0))
            d0 = {p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
        const double l = Len(d0);
        d0 = {d0.x / l, d0.y / l, d0.z / l};
        dn = d0;
    } else {
        const double ls = Len(g.startTangent), le = Len(g.endTangent);
        d0 = ls > 0 ? Vec3{g.startTangent.x / ls, g.startTangent.y / ls, g.startTangent.z / ls}
                    : EndTangent(p[0], p[1], p[2], t[1] - t[0], t[2] - t[1]);
        if (le > 0) {
            dn = {g.endTangent.x / le, g.endTangent.y / le, g.endTangent.z / le};
        } else {
            dn = EndTangent(p[n - 1], p[n - 2], p[n - 3], t[n - 1] - t[n - 2], t[n - 2] - t[n - 3]);
            dn = {-dn.x, -dn.y, -dn.z};
        }
    }
    std::vector<double> xs(n), ys(n), zs(n);
    for (std::size_t i = 0; i < n; ++i)
        xs[i] = p[i].x, ys[i] = p[i].y, zs[i] = p[i].z;
    const auto mx = Slopes(t, xs, d0.x, dn.x), my = Slopes(t, ys, d0.y, dn.y),
               mz = Slopes(t, zs, d0.z, dn.z);
    std::vector<Vec3> out{p[0]};
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double h = t[i + 1] - t[i];
        auto hermite = [&](const std::vector<double>& y, const std::vector<double>& m, double s) {
            const double s2 = s * s, s3 = s2 * s;
            return (2 * s3 - 3 * s2 + 1) * y[i] + (s3 - 2 * s2 + s) * h * m[i] +
                   (-2 * s3 + 3 * s2) * y[i + 1] + (s3 - s2) * h * m[i + 1];
        };
        for (int k = 1; k <= segmentsPerSpan; ++k) {
            const double s = static_cast<double>(k) / segmentsPerSpan;
            out.push_back({hermite(xs, mx, s), hermite(ys, my, s), hermite(zs, mz, s)});
        }
    }
    return out;
}

std::vector<Vec3> SplineCurve(const SplineGeom& g, int segmentsPerSpan) {
    const std::size_t n = g.controlPoints.size();
    const std::size_t p = g.degree >= 1 ? static_cast<std::size_t>(g.degree) : 0;
    const auto& u = g.knots;
    bool usable = p >= 1 && p <= 16 && n > p && u.size() == n + p + 1 && segmentsPerSpan >= 1;
    for (std::size_t i = 1; usable && i < u.size(); ++i)
        usable = std::isfinite(u[i]) && u[i] >= u[i - 1];
    if (!usable)
        return g.fitPoints.empty() ? g.controlPoints : FitPointCurve(g, segmentsPerSpan);
    const bool rational = g.weights.size() == n;
    std::vector<Vec3> out;
    std::vector<double> wx(p + 1), wy(p + 1), wz(p + 1), ww(p + 1);
    auto eval = [&](std::size_t k, double t) {  // de Boor in span [u[k], u[k + 1])
        for (std::size_t j = 0; j <= p; ++j) {
            const Vec3& c = g.controlPoints[k - p + j];
            const double w = rational ? g.weights[k - p + j] : 1.0;
            wx[j] = c.x * w, wy[j] = c.y * w, wz[j] = c.z * w, ww[j] = w;
        }
        for (std::size_t r = 1; r <= p; ++r) {
            for (std::size_t j = p; j >= r; --j) {
                const std::size_t i = k - p + j;
                const double den = u[i + p + 1 - r] - u[i];
                const double a = den == 0 ? 0 : (t - u[i]) / den;
                wx[j] = (1 - a) * wx[j - 1] + a * wx[j];
                wy[j] = (1 - a) * wy[j - 1] + a * wy[j];
                wz[j] = (1 - a) * wz[j - 1] + a * wz[j];
                ww[j] = (1 - a) * ww[j - 1] + a * ww[j];
            }
        }
        if (ww[p] != 0)
            out.push_back({wx[p] / ww[p], wy[p] / ww[p], wz[p] / ww[p]});
    };
    for (std::size_t k = p; k < n; ++k) {
        if (!(u[k + 1] > u[k]))
            continue;
        for (int s = out.empty() ? 0 : 1; s <= segmentsPerSpan; ++s) {
            // The span's end is evaluated in the span (as its limit), not in the next one.
            eval(k, u[k] + (u[k + 1] - u[k]) * s / segmentsPerSpan);
        }
    }
    return out;
}

}  // namespace dwgkit
