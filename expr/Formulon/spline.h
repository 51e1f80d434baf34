#ifndef FORMULON_SPLINE_H
#define FORMULON_SPLINE_H

#include <vector>

namespace formulon {

// The natural cubic spline behind Lagrange: built once from a table of
// points, evaluated at one abscissa. Device files depend on its results to
// the bit, so the order of the floating-point operations is fixed.
class CCubicSplineInterpolation {
 public:
  CCubicSplineInterpolation(int count, const double* xs, const double* ys);
  virtual ~CCubicSplineInterpolation() = default;

  // False when the spline could not be built (fewer than three points or a
  // vanishing pivot); `value` is then left alone.
  bool Evaluate(double at, double& value) const;

 private:
  bool valid = false;
  int n = 0;  // intervals
  std::vector<double> xs, ys, h, up, rhs, low, diag;
};

}  // namespace formulon

#endif
