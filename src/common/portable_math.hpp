#pragma once

// Elementary functions that give the same bits on every build. The C
// libraries of the Linux and the Windows builds round sin, cos, exp, pow and
// the rest differently in the last bit, and neither distances and bearings
// nor the synthesized cabin sound may depend on the platform, so the core
// computes them here from +, -, *, / and sqrt only (which IEEE 754 rounds the
// same everywhere), plus exact steps such as floor and scaling by 2^k.
//
// Accuracy is within about one unit in the last place for the arguments the
// core uses; sin and cos stay deterministic but lose accuracy beyond
// |x| > 1.6e6 radians. NaN in gives NaN out; infinities follow the usual C
// library results. The float versions work in double and round once at the
// end, so they are nearly always correctly rounded.
//
// pow takes a non-negative base (a negative one gives NaN); it stays within
// two units in the last place while |y * log(x)| is below about 70, and
// within a few up to the ends of the double range.

namespace vl::pmath {

double sin(double x);
double cos(double x);
double atan(double x);
double atan2(double y, double x);
double asin(double x);
double exp(double x);
double pow(double x, double y);

float sinf(float x);
float cosf(float x);
float expf(float x);
float powf(float x, float y);
float tanhf(float x);

}  // namespace vl::pmath
