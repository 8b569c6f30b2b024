/*
 * Computes eased values as pure functions of time, with no state between calls. getEaseValue is
 * the entry for callers that hold a curve number; it picks the curve and fills in the "not given"
 * arguments. Most curves first scale t to a fraction of d, shape that fraction and then apply c
 * and b, so t and d must share a unit and d must not be 0. In-out curves scale to 0..2 instead and
 * join two halves at the middle. The bounce curves are built on easeOutBounce. Nothing clamps t,
 * so a caller that runs past d gets whatever the formula yields there.
 */
#include "animation/AKEasing.h"

#include <cmath>

namespace AKEasing {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDefaultOvershoot = 1.70158;
// This is 2.75 squared, so the first parabola of the bounce reaches exactly 1 at x = 1/2.75.
constexpr double kBounce = 7.5625;

// -1 for the back curves' overshoot and the in-elastic period, 0 for the other
// elastic periods: each curve tests only its own value.
constexpr double kBackNotGiven = -1;
constexpr double kInElasticPeriodNotGiven = -1;
constexpr double kElasticPeriodNotGiven = 0;

// The elastic curves take asin(c / a), which has a result only while a is at least as large as c
// in magnitude. The separate test for 0 matters when c is 0 too: 0 < 0 is false, and c / a would
// be 0 / 0. A negative amplitude counts as not given.
bool AmplitudeNotGiven(double a, double c)
{
    return a == 0 || a < std::fabs(c);
}

}  // namespace

double linearTween(double t, double b, double c, double d)
{
    return c * (t / d) + b;
}

double easeInQuad(double t, double b, double c, double d)
{
    const double x = t / d;
    return c * x * x + b;
}

double easeOutQuad(double t, double b, double c, double d)
{
    // Halfway, x = 0.5 gives -c * 0.5 * -1.5, that is 0.75 of the change.
    const double x = t / d;
    return -c * x * (x - 2) + b;
}

double easeInOutQuad(double t, double b, double c, double d)
{
    // y runs from 0 to 2 and the halves meet at y = 1, where both formulas give c / 2 + b.
    const double y = t / (d / 2);
    if (y < 1) return c / 2 * y * y + b;
    return -c / 2 * ((y - 1) * (y - 3) - 1) + b;
}

double easeInCubic(double t, double b, double c, double d)
{
    const double x = t / d;
    return c * x * x * x + b;
}

double easeOutCubic(double t, double b, double c, double d)
{
    // u runs from -1 to 0, so the cube plus 1 climbs from 0 to 1 and flattens towards the end.
    const double u = t / d - 1;
    return c * (u * u * u + 1) + b;
}

double easeInOutCubic(double t, double b, double c, double d)
{
    const double y = t / (d / 2);
    if (y < 1) return c / 2 * y * y * y + b;
    const double u = y - 2;
    return c / 2 * (u * u * u + 2) + b;
}

double easeInQuart(double t, double b, double c, double d)
{
    const double x = t / d;
    return c * x * x * x * x + b;
}

double easeOutQuart(double t, double b, double c, double d)
{
    const double u = t / d - 1;
    // An even power loses the sign of u, hence the negated form: u = -1 gives 1 - 1 = 0 and u = 0
    // gives c.
    return -c * (u * u * u * u - 1) + b;
}

double easeInOutQuart(double t, double b, double c, double d)
{
    const double y = t / (d / 2);
    if (y < 1) return c / 2 * y * y * y * y + b;
    const double u = y - 2;
    return -c / 2 * (u * u * u * u - 2) + b;
}

double easeInQuint(double t, double b, double c, double d)
{
    const double x = t / d;
    return c * x * x * x * x * x + b;
}

double easeOutQuint(double t, double b, double c, double d)
{
    const double u = t / d - 1;
    return c * (u * u * u * u * u + 1) + b;
}

double easeInOutQuint(double t, double b, double c, double d)
{
    const double y = t / (d / 2);
    if (y < 1) return c / 2 * y * y * y * y * y + b;
    const double u = y - 2;
    return c / 2 * (u * u * u * u * u + 2) + b;
}

double easeInSine(double t, double b, double c, double d)
{
    // The cosine falls from 1 to 0 over the quarter wave, so the result climbs from b to b + c.
    return -c * std::cos(t / d * kHalfPi) + c + b;
}

double easeOutSine(double t, double b, double c, double d)
{
    return c * std::sin(t / d * kHalfPi) + b;
}

double easeInOutSine(double t, double b, double c, double d)
{
    return -c / 2 * (std::cos(kPi * t / d) - 1) + b;
}

double easeInExpo(double t, double b, double c, double d)
{
    // The power alone would give 2^-10 here and start the curve about a thousandth of c away from
    // b.
    if (t == 0) return b;
    return c * std::pow(2.0, 10 * (t / d - 1)) + b;
}

double easeOutExpo(double t, double b, double c, double d)
{
    // Without this the curve would end at 1023/1024 of the change.
    if (t == d) return b + c;
    return c * (1 - std::pow(2.0, -10 * (t / d))) + b;
}

double easeInOutExpo(double t, double b, double c, double d)
{
    if (t == 0) return b;
    if (t == d) return b + c;
    const double y = t / (d / 2);
    if (y < 1) return c / 2 * std::pow(2.0, 10 * (y - 1)) + b;
    return c / 2 * (2 - std::pow(2.0, -10 * (y - 1))) + b;
}

double easeInCirc(double t, double b, double c, double d)
{
    // Once t exceeds d the root's argument is negative and the result is not a number; AKMoveTask
    // then uses the field's start value.
    const double x = t / d;
    return -c * (std::sqrt(1 - x * x) - 1) + b;
}

double easeOutCirc(double t, double b, double c, double d)
{
    const double u = t / d - 1;
    return c * std::sqrt(1 - u * u) + b;
}

double easeInOutCirc(double t, double b, double c, double d)
{
    const double y = t / (d / 2);
    if (y < 1) return -c / 2 * (std::sqrt(1 - y * y) - 1) + b;
    const double u = y - 2;
    return c / 2 * (std::sqrt(1 - u * u) + 1) + b;
}

double easeInElastic(double t, double b, double c, double d, double a, double p)
{
    if (t == 0) return b;
    const double x = t / d;
    if (x == 1) return b + c;
    if (p == kInElasticPeriodNotGiven) p = d * 0.3;
    double s;
    if (AmplitudeNotGiven(a, c)) {
        a = c;
        // A quarter period of phase makes the sine -1 at u = 0, so with a = c the curve arrives at
        // b + c.
        s = p / 4;
    } else {
        // For a larger amplitude the phase is chosen so that a times the sine still equals c in
        // magnitude at that point.
        s = p / kTwoPi * std::asin(c / a);
    }
    const double u = x - 1;
    return -(a * std::pow(2.0, 10 * u) * std::sin((u * d - s) * kTwoPi / p)) + b;
}

double easeOutElastic(double t, double b, double c, double d, double a, double p)
{
    if (t == 0) return b;
    const double x = t / d;
    if (x == 1) return b + c;
    if (p == kElasticPeriodNotGiven) p = d * 0.3;
    double s;
    if (AmplitudeNotGiven(a, c)) {
        a = c;
        s = p / 4;
    } else {
        s = p / kTwoPi * std::asin(c / a);
    }
    // The swing shrinks from full size to about a thousandth as x goes from 0 to 1, settling
    // around b + c.
    return a * std::pow(2.0, -10 * x) * std::sin((x * d - s) * kTwoPi / p) + c + b;
}

double easeInOutElastic(double t, double b, double c, double d, double a, double p)
{
    if (t == 0) return b;
    const double y = t / (d / 2);
    if (y == 2) return b + c;
    if (p == kElasticPeriodNotGiven) p = d * 0.45;
    double s;
    if (AmplitudeNotGiven(a, c)) {
        a = c;
        s = p / 4;
    } else {
        s = p / kTwoPi * std::asin(c / a);
    }
    const double u = y - 1;
    // At the middle u is 0 and the sine term equals -c, so either formula gives b + c / 2.
    if (y < 1) return -0.5 * (a * std::pow(2.0, 10 * u) * std::sin((u * d - s) * kTwoPi / p)) + b;
    return a * std::pow(2.0, -10 * u) * std::sin((u * d - s) * kTwoPi / p) * 0.5 + c + b;
}

double easeInBack(double t, double b, double c, double d, double s)
{
    // An overshoot of 0 is a real value and gives a plain cubic; only -1 selects the default.
    if (s == kBackNotGiven) s = kDefaultOvershoot;
    const double x = t / d;
    // With the default overshoot the curve dips to about -0.1 of c near x = 0.42 before it heads
    // for the target.
    return c * x * x * ((s + 1) * x - s) + b;
}

double easeOutBack(double t, double b, double c, double d, double s)
{
    if (s == kBackNotGiven) s = kDefaultOvershoot;
    const double u = t / d - 1;
    return c * (u * u * ((s + 1) * u + s) + 1) + b;
}

double easeInOutBack(double t, double b, double c, double d, double s)
{
    if (s == kBackNotGiven) s = kDefaultOvershoot;
    // Each half covers only c / 2, which would halve the overshoot; the larger factor brings it
    // back to about a tenth of c.
    const double s2 = s * 1.525;
    const double y = t / (d / 2);
    if (y < 1) return c / 2 * (y * y * ((s2 + 1) * y - s2)) + b;
    const double u = y - 2;
    return c / 2 * (u * u * ((s2 + 1) * u + s2) + 2) + b;
}

double easeOutBounce(double t, double b, double c, double d)
{
    // Four parabolas, parted at x = 1/2.75, 2/2.75 and 2.5/2.75, each touch 1 where they meet;
    // between them the value drops to 0.75, 0.9375 and 0.984375 of c.
    const double x = t / d;
    if (x < 1 / 2.75) return c * (kBounce * x * x) + b;
    if (x < 2 / 2.75) {
        const double u = x - 1.5 / 2.75;
        return c * (kBounce * u * u + 0.75) + b;
    }
    if (x < 2.5 / 2.75) {
        const double u = x - 2.25 / 2.75;
        return c * (kBounce * u * u + 0.9375) + b;
    }
    const double u = x - 2.625 / 2.75;
    return c * (kBounce * u * u + 0.984375) + b;
}

double easeInBounce(double t, double b, double c, double d)
{
    // The out curve mirrored in time and value. It is called with a start of 0 so that b is added
    // only once.
    return c - easeOutBounce(d - t, 0, c, d) + b;
}

double easeInOutBounce(double t, double b, double c, double d)
{
    // Each half runs a whole bounce at double speed and half height: t = d / 4 asks the in curve
    // for its midpoint.
    if (t < d / 2) return easeInBounce(t * 2, 0, c, d) * 0.5 + b;
    return easeOutBounce(t * 2 - d, 0, c, d) * 0.5 + c * 0.5 + b;
}

double getEaseValue(int32_t method, double t, double b, double c, double d)
{
    switch (method) {
        case 0:
            return linearTween(t, b, c, d);
        case 1:
            return easeInQuad(t, b, c, d);
        case 2:
            return easeOutQuad(t, b, c, d);
        case 3:
            return easeInOutQuad(t, b, c, d);
        case 4:
            return easeInCubic(t, b, c, d);
        case 5:
            return easeOutCubic(t, b, c, d);
        case 6:
            return easeInOutCubic(t, b, c, d);
        case 7:
            return easeInQuart(t, b, c, d);
        case 8:
            return easeOutQuart(t, b, c, d);
        case 9:
            return easeInOutQuart(t, b, c, d);
        case 10:
            return easeInQuint(t, b, c, d);
        case 11:
            return easeOutQuint(t, b, c, d);
        case 12:
            return easeInOutQuint(t, b, c, d);
        case 13:
            return easeInSine(t, b, c, d);
        case 14:
            return easeOutSine(t, b, c, d);
        case 15:
            return easeInOutSine(t, b, c, d);
        case 16:
            return easeInExpo(t, b, c, d);
        case 17:
            return easeOutExpo(t, b, c, d);
        case 18:
            return easeInOutExpo(t, b, c, d);
        case 19:
            return easeInCirc(t, b, c, d);
        case 20:
            return easeOutCirc(t, b, c, d);
        case 21:
            return easeInOutCirc(t, b, c, d);
        case 22:
            // Here -1 stands for both amplitude and period; this curve does not take a period of 0
            // as not given.
            return easeInElastic(t, b, c, d, -1, -1);
        case 23:
            return easeOutElastic(t, b, c, d, 0, 0);
        case 24:
            return easeInOutElastic(t, b, c, d, 0, 0);
        case 25:
            return easeInBack(t, b, c, d, -1);
        case 26:
            return easeOutBack(t, b, c, d, -1);
        case 27:
            return easeInOutBack(t, b, c, d, -1);
        case 28:
            return easeInBounce(t, b, c, d);
        case 29:
            return easeOutBounce(t, b, c, d);
        case 30:
            return easeInOutBounce(t, b, c, d);
        default:
            return 0;
    }
}

}  // namespace AKEasing
