#pragma once
#include <cstdint>

// The easing curves of the animation engine. Every function takes t (time since
// the start), b (start value), c (change: target minus start) and d (duration, in
// the unit of t) and answers the value at t: b at t = 0, b + c at t = d.
//
// Optional arguments are passed explicitly; these values mean "not given":
//   - period p: -1 for easeInElastic, 0 for easeOutElastic and easeInOutElastic;
//   - amplitude a: 0, or anything smaller than the magnitude of c;
//   - overshoot s: -1 for the three back curves (then 1.70158).
namespace AKEasing {

double linearTween(double t, double b, double c, double d);

double easeInQuad(double t, double b, double c, double d);
double easeOutQuad(double t, double b, double c, double d);
double easeInOutQuad(double t, double b, double c, double d);
double easeInCubic(double t, double b, double c, double d);
double easeOutCubic(double t, double b, double c, double d);
double easeInOutCubic(double t, double b, double c, double d);
double easeInQuart(double t, double b, double c, double d);
double easeOutQuart(double t, double b, double c, double d);
double easeInOutQuart(double t, double b, double c, double d);
double easeInQuint(double t, double b, double c, double d);
double easeOutQuint(double t, double b, double c, double d);
double easeInOutQuint(double t, double b, double c, double d);

double easeInSine(double t, double b, double c, double d);
double easeOutSine(double t, double b, double c, double d);
double easeInOutSine(double t, double b, double c, double d);

double easeInExpo(double t, double b, double c, double d);
double easeOutExpo(double t, double b, double c, double d);
double easeInOutExpo(double t, double b, double c, double d);

double easeInCirc(double t, double b, double c, double d);
double easeOutCirc(double t, double b, double c, double d);
double easeInOutCirc(double t, double b, double c, double d);

double easeInElastic(double t, double b, double c, double d, double a, double p);
double easeOutElastic(double t, double b, double c, double d, double a, double p);
double easeInOutElastic(double t, double b, double c, double d, double a, double p);

double easeInBack(double t, double b, double c, double d, double s);
double easeOutBack(double t, double b, double c, double d, double s);
double easeInOutBack(double t, double b, double c, double d, double s);

double easeInBounce(double t, double b, double c, double d);
double easeOutBounce(double t, double b, double c, double d);
double easeInOutBounce(double t, double b, double c, double d);

// The curve numbered method (0 linearTween … 30 easeInOutBounce, in the order
// above), with every optional argument "not given"; 0 for any other number.
double getEaseValue(int32_t method, double t, double b, double c, double d);

}  // namespace AKEasing
