#pragma once

// Trigonometry that gives the same bits on every build. The C libraries of
// the Linux and the Windows builds round sin, cos, asin and atan2 differently
// in the last bit, and distances and bearings must not depend on the
// platform, so the core computes them here from +, -, *, / and sqrt only
// (which IEEE 754 rounds the same everywhere).
//
// Accuracy is within about one unit in the last place for the arguments the
// core uses; sin and cos stay deterministic but lose accuracy beyond
// |x| > 1.6e6 radians. NaN in gives NaN out; infinities follow the usual C
// library results.

namespace vl::pmath {

double sin(double x);
double cos(double x);
double atan(double x);
double atan2(double y, double x);
double asin(double x);

}  // namespace vl::pmath
