/*
 * The constructor solves a tridiagonal system for the slope at each knot, left in rhs. Evaluate
 * then finds the interval holding the abscissa and blends that interval's end values and slopes by
 * the cubic Hermite formula.
 */
#include "spline.h"

#include <cmath>

namespace formulon {

CCubicSplineInterpolation::CCubicSplineInterpolation(int count, const double* xsIn, const double* ysIn) {
  if (count < 3 || !xsIn || !ysIn) return;
  n = count - 1;
  xs.assign(xsIn, xsIn + count);
  ys.assign(ysIn, ysIn + count);
  h.resize(n);
  up.resize(n + 1);
  rhs.resize(n + 1);
  low.resize(n + 1);
  diag.resize(n + 1);

  for (int i = 0; i < n; ++i) h[i] = xs[i + 1] - xs[i];
  // up is h[i-1]'s share of the two neighbouring intervals, and rhs weighs their divided
  // differences by the opposite shares: h 1 and 3 give up 0.25.
  for (int i = 1; i < n; ++i) {
    up[i] = h[i - 1] / (h[i - 1] + h[i]);
    rhs[i] = 3 * ((1 - up[i]) * (ys[i] - ys[i - 1]) / h[i - 1] + up[i] * (ys[i + 1] - ys[i]) / h[i]);
  }
  // Natural ends: zero second derivative.
  up[0] = 1;
  rhs[0] = 3 * (ys[1] - ys[0]) / h[0];
  up[n] = 0;
  rhs[n] = 3 * (ys[n] - ys[n - 1]) / h[n - 1];
  for (int i = 0; i <= n; ++i) {
    diag[i] = 2;
    low[i] = 1 - up[i];
  }

  constexpr double kPivot = 1e-6;
  // Elimination without pivoting scales each row to a unit diagonal; a diagonal of at most 1e-6
  // leaves valid false.
  for (int j = 1; j <= n; ++j) {
    if (std::fabs(diag[j - 1]) <= kPivot) return;
    up[j - 1] /= diag[j - 1];
    rhs[j - 1] /= diag[j - 1];
    diag[j] -= low[j] * up[j - 1];
    rhs[j] -= low[j] * rhs[j - 1];
  }
  if (std::fabs(diag[n]) <= kPivot) return;
  rhs[n] /= diag[n];
  for (int j = n - 1; j >= 0; --j) rhs[j] -= up[j] * rhs[j + 1];
  valid = true;
}

bool CCubicSplineInterpolation::Evaluate(double v, double& value) const {
  if (!valid) return false;
  int b = 0;
  // Abscissas outside the table extrapolate with the first or last interval's cubic.
  if (v < xs[0]) {
    b = 0;
  } else if (v > xs[n]) {
    b = n - 1;
  } else {
    int i = 1;
    while (i < n && !(v <= xs[i])) ++i;
    b = i - 1;
  }
  const double w = h[b];
  const double t1 = v - xs[b];
  const double t2 = xs[b + 1] - v;
  const double* m = rhs.data();
  value = ((3 * t1 * t1 - 2 * t1 * t1 * t1 / w) * ys[b + 1] + (3 * t2 * t2 - 2 * t2 * t2 * t2 / w) * ys[b] +
           (w * t2 * t2 - t2 * t2 * t2) * m[b] - (w * t1 * t1 - t1 * t1 * t1) * m[b + 1]) /
          (w * w);
  return true;
}

}  // namespace formulon
