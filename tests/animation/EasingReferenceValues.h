/*
 * Supplies two constant tables that set easing results beside the numbers expected of them. The
 * first holds only inputs and expected values, so the code that reads it has to pick the curve by
 * its number and make the call. The second makes its calls while it is being initialised, so each
 * of its rows already carries a result. Neither table compares anything; that is left to the code
 * that includes the header. Both are inline variables, so several source files can include the
 * header and still share one copy of each table.
 */
#pragma once
#include <cstdint>

#include "animation/AKEasing.h"

// Reference values computed independently from the published equations (double
// precision), one row per curve number and time: method, t, b, c, d, expected, exact.
// exact: the curve returns the endpoint through an explicit test, so the value
// must match bit for bit.
struct EaseRow {
    // Curve number, from 0 to 30 in the table. After 0, the straight line, the numbers run in
    // groups of three: in, out, then in-out of one family. So (method - 1) / 3 gives the family
    // and (method - 1) % 3 the variant: 17 gives 5 and 1, the out curve of the sixth family,
    // easeOutExpo. The names at the ends of the rows are comments for the reader and take no part
    // in a lookup. If the numbering of the curves changes, these numbers must change with it, or
    // rows will be checked against the wrong curve.
    int32_t method;
    // Elapsed time, start value, change, duration and the value expected at that time. c is the
    // distance to travel and not the end value: 100 with a change of 250 ends at 350, and 400 with
    // -150 ends at 250. t and d only need to share a unit, because the curve depends on their
    // ratio. Take the easeInQuad row with t 0.5: 0.5 / 2 is 0.25, its square is 0.0625, times 250
    // is 15.625, plus 100 gives 115.625. The order here must match the rows, as they are filled by
    // position and a swapped pair of doubles would still compile.
    double t, b, c, d, expected;
    // True only in endpoint rows of the Expo and Elastic curves, where the plain formula would
    // miss the endpoint. easeInExpo at t 0 would give 250 * 2^-10, about 0.244, on top of 100, so
    // the curve has to return 100 by a test of its own. At t 2 the same formula gives 250 * 2^0
    // and lands on 350 by arithmetic, so that row is false. False does not mean that the expected
    // number is imprecise, only that it is reached by calculation, where the last digits may
    // depend on the order of the operations.
    bool exact;
};
// Every curve has the same eleven rows: seven rise from 100 to 350 over a duration of 2, four fall
// from 400 to 250 over 250000. Rows can be checked against each other. At t 1.0, halfway, every
// in-out curve gives 225. The in and out curves of a family mirror each other, so in at t 0.2 and
// out at t 1.8 add up to 450, apart from rounding: 102.5 + 347.5 for Quad. Values may leave the
// range between start and end: easeOutElastic reaches 412.5 and easeInBack drops to about 78, so a
// range check would reject correct rows.
inline const EaseRow kEaseRows[] = {
    {0, 0.0, 100.0, 250.0, 2.0, 100.0, false},                           // linearTween
    {0, 0.2, 100.0, 250.0, 2.0, 125.0, false},                           // linearTween
    {0, 0.5, 100.0, 250.0, 2.0, 162.5, false},                           // linearTween
    {0, 1.0, 100.0, 250.0, 2.0, 225.0, false},                           // linearTween
    {0, 1.3, 100.0, 250.0, 2.0, 262.5, false},                           // linearTween
    {0, 1.8, 100.0, 250.0, 2.0, 325.0, false},                           // linearTween
    {0, 2.0, 100.0, 250.0, 2.0, 350.0, false},                           // linearTween
    {0, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                     // linearTween
    {0, 75000.0, 400.0, -150.0, 250000.0, 355.0, false},                 // linearTween
    {0, 150000.0, 400.0, -150.0, 250000.0, 310.0, false},                // linearTween
    {0, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},                // linearTween
    {1, 0.0, 100.0, 250.0, 2.0, 100.0, false},                           // easeInQuad
    {1, 0.2, 100.0, 250.0, 2.0, 102.5, false},                           // easeInQuad
    {1, 0.5, 100.0, 250.0, 2.0, 115.625, false},                         // easeInQuad
    {1, 1.0, 100.0, 250.0, 2.0, 162.5, false},                           // easeInQuad
    {1, 1.3, 100.0, 250.0, 2.0, 205.625, false},                         // easeInQuad
    {1, 1.8, 100.0, 250.0, 2.0, 302.5, false},                           // easeInQuad
    {1, 2.0, 100.0, 250.0, 2.0, 350.0, false},                           // easeInQuad
    {1, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                     // easeInQuad
    {1, 75000.0, 400.0, -150.0, 250000.0, 386.5, false},                 // easeInQuad
    {1, 150000.0, 400.0, -150.0, 250000.0, 346.0, false},                // easeInQuad
    {1, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},                // easeInQuad
    {2, 0.0, 100.0, 250.0, 2.0, 100.0, false},                           // easeOutQuad
    {2, 0.2, 100.0, 250.0, 2.0, 147.5, false},                           // easeOutQuad
    {2, 0.5, 100.0, 250.0, 2.0, 209.375, false},                         // easeOutQuad
    {2, 1.0, 100.0, 250.0, 2.0, 287.5, false},                           // easeOutQuad
    {2, 1.3, 100.0, 250.0, 2.0, 319.375, false},                         // easeOutQuad
    {2, 1.8, 100.0, 250.0, 2.0, 347.5, false},                           // easeOutQuad
    {2, 2.0, 100.0, 250.0, 2.0, 350.0, false},                           // easeOutQuad
    {2, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                     // easeOutQuad
    {2, 75000.0, 400.0, -150.0, 250000.0, 323.5, false},                 // easeOutQuad
    {2, 150000.0, 400.0, -150.0, 250000.0, 274.0, false},                // easeOutQuad
    {2, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},                // easeOutQuad
    {3, 0.0, 100.0, 250.0, 2.0, 100.0, false},                           // easeInOutQuad
    {3, 0.2, 100.0, 250.0, 2.0, 105.0, false},                           // easeInOutQuad
    {3, 0.5, 100.0, 250.0, 2.0, 131.25, false},                          // easeInOutQuad
    {3, 1.0, 100.0, 250.0, 2.0, 225.0, false},                           // easeInOutQuad
    {3, 1.3, 100.0, 250.0, 2.0, 288.75, false},                          // easeInOutQuad
    {3, 1.8, 100.0, 250.0, 2.0, 345.0, false},                           // easeInOutQuad
    {3, 2.0, 100.0, 250.0, 2.0, 350.0, false},                           // easeInOutQuad
    {3, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                     // easeInOutQuad
    {3, 75000.0, 400.0, -150.0, 250000.0, 373.0, false},                 // easeInOutQuad
    {3, 150000.0, 400.0, -150.0, 250000.0, 298.0, false},                // easeInOutQuad
    {3, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},                // easeInOutQuad
    {4, 0.0, 100.0, 250.0, 2.0, 100.0, false},                           // easeInCubic
    {4, 0.2, 100.0, 250.0, 2.0, 100.25, false},                          // easeInCubic
    {4, 0.5, 100.0, 250.0, 2.0, 103.90625, false},                       // easeInCubic
    {4, 1.0, 100.0, 250.0, 2.0, 131.25, false},                          // easeInCubic
    {4, 1.3, 100.0, 250.0, 2.0, 168.65625, false},                       // easeInCubic
    {4, 1.8, 100.0, 250.0, 2.0, 282.25, false},                          // easeInCubic
    {4, 2.0, 100.0, 250.0, 2.0, 350.0, false},                           // easeInCubic
    {4, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                     // easeInCubic
    {4, 75000.0, 400.0, -150.0, 250000.0, 395.95, false},                // easeInCubic
    {4, 150000.0, 400.0, -150.0, 250000.0, 367.6, false},                // easeInCubic
    {4, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},                // easeInCubic
    {5, 0.0, 100.0, 250.0, 2.0, 100.0, false},                           // easeOutCubic
    {5, 0.2, 100.0, 250.0, 2.0, 167.74999999999997, false},              // easeOutCubic
    {5, 0.5, 100.0, 250.0, 2.0, 244.53125, false},                       // easeOutCubic
    {5, 1.0, 100.0, 250.0, 2.0, 318.75, false},                          // easeOutCubic
    {5, 1.3, 100.0, 250.0, 2.0, 339.28125, false},                       // easeOutCubic
    {5, 1.8, 100.0, 250.0, 2.0, 349.75, false},                          // easeOutCubic
    {5, 2.0, 100.0, 250.0, 2.0, 350.0, false},                           // easeOutCubic
    {5, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                     // easeOutCubic
    {5, 75000.0, 400.0, -150.0, 250000.0, 301.45, false},                // easeOutCubic
    {5, 150000.0, 400.0, -150.0, 250000.0, 259.6, false},                // easeOutCubic
    {5, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},                // easeOutCubic
    {6, 0.0, 100.0, 250.0, 2.0, 100.0, false},                           // easeInOutCubic
    {6, 0.2, 100.0, 250.0, 2.0, 101.0, false},                           // easeInOutCubic
    {6, 0.5, 100.0, 250.0, 2.0, 115.625, false},                         // easeInOutCubic
    {6, 1.0, 100.0, 250.0, 2.0, 225.0, false},                           // easeInOutCubic
    {6, 1.3, 100.0, 250.0, 2.0, 307.125, false},                         // easeInOutCubic
    {6, 1.8, 100.0, 250.0, 2.0, 349.0, false},                           // easeInOutCubic
    {6, 2.0, 100.0, 250.0, 2.0, 350.0, false},                           // easeInOutCubic
    {6, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                     // easeInOutCubic
    {6, 75000.0, 400.0, -150.0, 250000.0, 383.8, false},                 // easeInOutCubic
    {6, 150000.0, 400.0, -150.0, 250000.0, 288.4, false},                // easeInOutCubic
    {6, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},                // easeInOutCubic
    {7, 0.0, 100.0, 250.0, 2.0, 100.0, false},                           // easeInQuart
    {7, 0.2, 100.0, 250.0, 2.0, 100.025, false},                         // easeInQuart
    {7, 0.5, 100.0, 250.0, 2.0, 100.9765625, false},                     // easeInQuart
    {7, 1.0, 100.0, 250.0, 2.0, 115.625, false},                         // easeInQuart
    {7, 1.3, 100.0, 250.0, 2.0, 144.6265625, false},                     // easeInQuart
    {7, 1.8, 100.0, 250.0, 2.0, 264.025, false},                         // easeInQuart
    {7, 2.0, 100.0, 250.0, 2.0, 350.0, false},                           // easeInQuart
    {7, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                     // easeInQuart
    {7, 75000.0, 400.0, -150.0, 250000.0, 398.785, false},               // easeInQuart
    {7, 150000.0, 400.0, -150.0, 250000.0, 380.56, false},               // easeInQuart
    {7, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},                // easeInQuart
    {8, 0.0, 100.0, 250.0, 2.0, 100.0, false},                           // easeOutQuart
    {8, 0.2, 100.0, 250.0, 2.0, 185.97499999999997, false},              // easeOutQuart
    {8, 0.5, 100.0, 250.0, 2.0, 270.8984375, false},                     // easeOutQuart
    {8, 1.0, 100.0, 250.0, 2.0, 334.375, false},                         // easeOutQuart
    {8, 1.3, 100.0, 250.0, 2.0, 346.2484375, false},                     // easeOutQuart
    {8, 1.8, 100.0, 250.0, 2.0, 349.975, false},                         // easeOutQuart
    {8, 2.0, 100.0, 250.0, 2.0, 350.0, false},                           // easeOutQuart
    {8, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                     // easeOutQuart
    {8, 75000.0, 400.0, -150.0, 250000.0, 286.015, false},               // easeOutQuart
    {8, 150000.0, 400.0, -150.0, 250000.0, 253.84, false},               // easeOutQuart
    {8, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},                // easeOutQuart
    {9, 0.0, 100.0, 250.0, 2.0, 100.0, false},                           // easeInOutQuart
    {9, 0.2, 100.0, 250.0, 2.0, 100.2, false},                           // easeInOutQuart
    {9, 0.5, 100.0, 250.0, 2.0, 107.8125, false},                        // easeInOutQuart
    {9, 1.0, 100.0, 250.0, 2.0, 225.0, false},                           // easeInOutQuart
    {9, 1.3, 100.0, 250.0, 2.0, 319.9875, false},                        // easeInOutQuart
    {9, 1.8, 100.0, 250.0, 2.0, 349.79999999999995, false},              // easeInOutQuart
    {9, 2.0, 100.0, 250.0, 2.0, 350.0, false},                           // easeInOutQuart
    {9, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                     // easeInOutQuart
    {9, 75000.0, 400.0, -150.0, 250000.0, 390.28, false},                // easeInOutQuart
    {9, 150000.0, 400.0, -150.0, 250000.0, 280.72, false},               // easeInOutQuart
    {9, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},                // easeInOutQuart
    {10, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeInQuint
    {10, 0.2, 100.0, 250.0, 2.0, 100.0025, false},                       // easeInQuint
    {10, 0.5, 100.0, 250.0, 2.0, 100.244140625, false},                  // easeInQuint
    {10, 1.0, 100.0, 250.0, 2.0, 107.8125, false},                       // easeInQuint
    {10, 1.3, 100.0, 250.0, 2.0, 129.007265625, false},                  // easeInQuint
    {10, 1.8, 100.0, 250.0, 2.0, 247.6225, false},                       // easeInQuint
    {10, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeInQuint
    {10, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeInQuint
    {10, 75000.0, 400.0, -150.0, 250000.0, 399.6355, false},             // easeInQuint
    {10, 150000.0, 400.0, -150.0, 250000.0, 388.336, false},             // easeInQuint
    {10, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeInQuint
    {11, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeOutQuint
    {11, 0.2, 100.0, 250.0, 2.0, 202.37749999999994, false},             // easeOutQuint
    {11, 0.5, 100.0, 250.0, 2.0, 290.673828125, false},                  // easeOutQuint
    {11, 1.0, 100.0, 250.0, 2.0, 342.1875, false},                       // easeOutQuint
    {11, 1.3, 100.0, 250.0, 2.0, 348.686953125, false},                  // easeOutQuint
    {11, 1.8, 100.0, 250.0, 2.0, 349.9975, false},                       // easeOutQuint
    {11, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeOutQuint
    {11, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeOutQuint
    {11, 75000.0, 400.0, -150.0, 250000.0, 275.2105, false},             // easeOutQuint
    {11, 150000.0, 400.0, -150.0, 250000.0, 251.536, false},             // easeOutQuint
    {11, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeOutQuint
    {12, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeInOutQuint
    {12, 0.2, 100.0, 250.0, 2.0, 100.04, false},                         // easeInOutQuint
    {12, 0.5, 100.0, 250.0, 2.0, 103.90625, false},                      // easeInOutQuint
    {12, 1.0, 100.0, 250.0, 2.0, 225.0, false},                          // easeInOutQuint
    {12, 1.3, 100.0, 250.0, 2.0, 328.99125000000004, false},             // easeInOutQuint
    {12, 1.8, 100.0, 250.0, 2.0, 349.96, false},                         // easeInOutQuint
    {12, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeInOutQuint
    {12, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeInOutQuint
    {12, 75000.0, 400.0, -150.0, 250000.0, 394.168, false},              // easeInOutQuint
    {12, 150000.0, 400.0, -150.0, 250000.0, 274.576, false},             // easeInOutQuint
    {12, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeInOutQuint
    {13, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeInSine
    {13, 0.2, 100.0, 250.0, 2.0, 103.07791485121555, false},             // easeInSine
    {13, 0.5, 100.0, 250.0, 2.0, 119.03011687217833, false},             // easeInSine
    {13, 1.0, 100.0, 250.0, 2.0, 173.2233047033631, false},              // easeInSine
    {13, 1.3, 100.0, 250.0, 2.0, 219.37535882101278, false},             // easeInSine
    {13, 1.8, 100.0, 250.0, 2.0, 310.8913837399423, false},              // easeInSine
    {13, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeInSine
    {13, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeInSine
    {13, 75000.0, 400.0, -150.0, 250000.0, 383.6509786282552, false},    // easeInSine
    {13, 150000.0, 400.0, -150.0, 250000.0, 338.167787843871, false},    // easeInSine
    {13, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeInSine
    {14, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeOutSine
    {14, 0.2, 100.0, 250.0, 2.0, 139.10861626005772, false},             // easeOutSine
    {14, 0.5, 100.0, 250.0, 2.0, 195.67085809127246, false},             // easeOutSine
    {14, 1.0, 100.0, 250.0, 2.0, 276.77669529663683, false},             // easeOutSine
    {14, 1.3, 100.0, 250.0, 2.0, 313.16004108852303, false},             // easeOutSine
    {14, 1.8, 100.0, 250.0, 2.0, 346.92208514878445, false},             // easeOutSine
    {14, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeOutSine
    {14, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeOutSine
    {14, 75000.0, 400.0, -150.0, 250000.0, 331.901425039068, false},     // easeOutSine
    {14, 150000.0, 400.0, -150.0, 250000.0, 278.6474508437579, false},   // easeOutSine
    {14, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeOutSine
    {15, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeInOutSine
    {15, 0.2, 100.0, 250.0, 2.0, 106.11793546310581, false},             // easeInOutSine
    {15, 0.5, 100.0, 250.0, 2.0, 136.61165235168156, false},             // easeInOutSine
    {15, 1.0, 100.0, 250.0, 2.0, 225.0, false},                          // easeInOutSine
    {15, 1.3, 100.0, 250.0, 2.0, 281.7488124674434, false},              // easeInOutSine
    {15, 1.8, 100.0, 250.0, 2.0, 343.8820645368942, false},              // easeInOutSine
    {15, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeInOutSine
    {15, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeInOutSine
    {15, 75000.0, 400.0, -150.0, 250000.0, 369.0838939219355, false},    // easeInOutSine
    {15, 150000.0, 400.0, -150.0, 250000.0, 301.823725421879, false},    // easeInOutSine
    {15, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeInOutSine
    {16, 0.0, 100.0, 250.0, 2.0, 100.0, true},                           // easeInExpo
    {16, 0.2, 100.0, 250.0, 2.0, 100.48828125, false},                   // easeInExpo
    {16, 0.5, 100.0, 250.0, 2.0, 101.38106793200498, false},             // easeInExpo
    {16, 1.0, 100.0, 250.0, 2.0, 107.8125, false},                       // easeInExpo
    {16, 1.3, 100.0, 250.0, 2.0, 122.09708691207962, false},             // easeInExpo
    {16, 1.8, 100.0, 250.0, 2.0, 225.00000000000003, false},             // easeInExpo
    {16, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeInExpo
    {16, 0.0, 400.0, -150.0, 250000.0, 400.0, true},                     // easeInExpo
    {16, 75000.0, 400.0, -150.0, 250000.0, 398.828125, false},           // easeInExpo
    {16, 150000.0, 400.0, -150.0, 250000.0, 390.625, false},             // easeInExpo
    {16, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeInExpo
    {17, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeOutExpo
    {17, 0.2, 100.0, 250.0, 2.0, 225.0, false},                          // easeOutExpo
    {17, 0.5, 100.0, 250.0, 2.0, 305.8058261758408, false},              // easeOutExpo
    {17, 1.0, 100.0, 250.0, 2.0, 342.1875, false},                       // easeOutExpo
    {17, 1.3, 100.0, 250.0, 2.0, 347.2378641359901, false},              // easeOutExpo
    {17, 1.8, 100.0, 250.0, 2.0, 349.51171875, false},                   // easeOutExpo
    {17, 2.0, 100.0, 250.0, 2.0, 350.0, true},                           // easeOutExpo
    {17, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeOutExpo
    {17, 75000.0, 400.0, -150.0, 250000.0, 268.75, false},               // easeOutExpo
    {17, 150000.0, 400.0, -150.0, 250000.0, 252.34375, false},           // easeOutExpo
    {17, 250000.0, 400.0, -150.0, 250000.0, 250.0, true},                // easeOutExpo
    {18, 0.0, 100.0, 250.0, 2.0, 100.0, true},                           // easeInOutExpo
    {18, 0.2, 100.0, 250.0, 2.0, 100.48828125, false},                   // easeInOutExpo
    {18, 0.5, 100.0, 250.0, 2.0, 103.90625, false},                      // easeInOutExpo
    {18, 1.0, 100.0, 250.0, 2.0, 225.0, false},                          // easeInOutExpo
    {18, 1.3, 100.0, 250.0, 2.0, 334.375, false},                        // easeInOutExpo
    {18, 1.8, 100.0, 250.0, 2.0, 349.51171875, false},                   // easeInOutExpo
    {18, 2.0, 100.0, 250.0, 2.0, 350.0, true},                           // easeInOutExpo
    {18, 0.0, 400.0, -150.0, 250000.0, 400.0, true},                     // easeInOutExpo
    {18, 75000.0, 400.0, -150.0, 250000.0, 395.3125, false},             // easeInOutExpo
    {18, 150000.0, 400.0, -150.0, 250000.0, 268.75, false},              // easeInOutExpo
    {18, 250000.0, 400.0, -150.0, 250000.0, 250.0, true},                // easeInOutExpo
    {19, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeInCirc
    {19, 0.2, 100.0, 250.0, 2.0, 101.25314072334501, false},             // easeInCirc
    {19, 0.5, 100.0, 250.0, 2.0, 107.93854086203643, false},             // easeInCirc
    {19, 1.0, 100.0, 250.0, 2.0, 133.49364905389035, false},             // easeInCirc
    {19, 1.3, 100.0, 250.0, 2.0, 160.01644808036673, false},             // easeInCirc
    {19, 1.8, 100.0, 250.0, 2.0, 241.0275264114832, false},              // easeInCirc
    {19, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeInCirc
    {19, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeInCirc
    {19, 75000.0, 400.0, -150.0, 250000.0, 393.09088021254183, false},   // easeInCirc
    {19, 150000.0, 400.0, -150.0, 250000.0, 370.0, false},               // easeInCirc
    {19, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeInCirc
    {20, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeOutCirc
    {20, 0.2, 100.0, 250.0, 2.0, 208.97247358851683, false},             // easeOutCirc
    {20, 0.5, 100.0, 250.0, 2.0, 265.3594569415369, false},              // easeOutCirc
    {20, 1.0, 100.0, 250.0, 2.0, 316.50635094610965, false},             // easeOutCirc
    {20, 1.3, 100.0, 250.0, 2.0, 334.18742493993994, false},             // easeOutCirc
    {20, 1.8, 100.0, 250.0, 2.0, 348.74685927665496, false},             // easeOutCirc
    {20, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeOutCirc
    {20, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeOutCirc
    {20, 75000.0, 400.0, -150.0, 250000.0, 292.87857357185726, false},   // easeOutCirc
    {20, 150000.0, 400.0, -150.0, 250000.0, 262.5227291513248, false},   // easeOutCirc
    {20, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeOutCirc
    {21, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeInOutCirc
    {21, 0.2, 100.0, 250.0, 2.0, 102.5255128608411, false},              // easeInOutCirc
    {21, 0.5, 100.0, 250.0, 2.0, 116.74682452694518, false},             // easeInOutCirc
    {21, 1.0, 100.0, 250.0, 2.0, 225.0, false},                          // easeInOutCirc
    {21, 1.3, 100.0, 250.0, 2.0, 314.2678553567856, false},              // easeInOutCirc
    {21, 1.8, 100.0, 250.0, 2.0, 347.4744871391589, false},              // easeInOutCirc
    {21, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeInOutCirc
    {21, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeInOutCirc
    {21, 75000.0, 400.0, -150.0, 250000.0, 385.0, false},                // easeInOutCirc
    {21, 150000.0, 400.0, -150.0, 250000.0, 280.0, false},               // easeInOutCirc
    {21, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeInOutCirc
    {22, 0.0, 100.0, 250.0, 2.0, 100.0, true},                           // easeInElastic
    {22, 0.2, 100.0, 250.0, 2.0, 100.48828125, false},                   // easeInElastic
    {22, 0.5, 100.0, 250.0, 2.0, 98.61893206799502, false},              // easeInElastic
    {22, 1.0, 100.0, 250.0, 2.0, 96.09374999999999, false},              // easeInElastic
    {22, 1.3, 100.0, 250.0, 2.0, 111.0485434560398, false},              // easeInElastic
    {22, 1.8, 100.0, 250.0, 2.0, 37.49999999999997, false},              // easeInElastic
    {22, 2.0, 100.0, 250.0, 2.0, 350.0, true},                           // easeInElastic
    {22, 0.0, 400.0, -150.0, 250000.0, 400.0, true},                     // easeInElastic
    {22, 75000.0, 400.0, -150.0, 250000.0, 400.5859375, false},          // easeInElastic
    {22, 150000.0, 400.0, -150.0, 250000.0, 404.6875, false},            // easeInElastic
    {22, 250000.0, 400.0, -150.0, 250000.0, 250.0, true},                // easeInElastic
    {23, 0.0, 100.0, 250.0, 2.0, 100.0, true},                           // easeOutElastic
    {23, 0.2, 100.0, 250.0, 2.0, 412.5, false},                          // easeOutElastic
    {23, 0.5, 100.0, 250.0, 2.0, 327.9029130879204, false},              // easeOutElastic
    {23, 1.0, 100.0, 250.0, 2.0, 353.90625, false},                      // easeOutElastic
    {23, 1.3, 100.0, 250.0, 2.0, 348.61893206799505, false},             // easeOutElastic
    {23, 1.8, 100.0, 250.0, 2.0, 349.51171875, false},                   // easeOutElastic
    {23, 2.0, 100.0, 250.0, 2.0, 350.0, true},                           // easeOutElastic
    {23, 0.0, 400.0, -150.0, 250000.0, 400.0, true},                     // easeOutElastic
    {23, 75000.0, 400.0, -150.0, 250000.0, 268.75, false},               // easeOutElastic
    {23, 150000.0, 400.0, -150.0, 250000.0, 252.34375, false},           // easeOutElastic
    {23, 250000.0, 400.0, -150.0, 250000.0, 250.0, true},                // easeOutElastic
    {24, 0.0, 100.0, 250.0, 2.0, 100.0, true},                           // easeInOutElastic
    {24, 0.2, 100.0, 250.0, 2.0, 100.08478914925143, false},             // easeInOutElastic
    {24, 0.5, 100.0, 250.0, 2.0, 102.99236110593351, false},             // easeInOutElastic
    {24, 1.0, 100.0, 250.0, 2.0, 225.0, false},                          // easeInOutElastic
    {24, 1.3, 100.0, 250.0, 2.0, 357.8125, false},                       // easeInOutElastic
    {24, 1.8, 100.0, 250.0, 2.0, 349.91521085074857, false},             // easeInOutElastic
    {24, 2.0, 100.0, 250.0, 2.0, 350.0, true},                           // easeInOutElastic
    {24, 0.0, 400.0, -150.0, 250000.0, 400.0, true},                     // easeInOutElastic
    {24, 75000.0, 400.0, -150.0, 250000.0, 396.4091666728798, false},    // easeInOutElastic
    {24, 150000.0, 400.0, -150.0, 250000.0, 232.3807633602642, false},   // easeInOutElastic
    {24, 250000.0, 400.0, -150.0, 250000.0, 250.0, true},                // easeInOutElastic
    {25, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeInBack
    {25, 0.2, 100.0, 250.0, 2.0, 96.421445, false},                      // easeInBack
    {25, 0.5, 100.0, 250.0, 2.0, 83.965859375, false},                   // easeInBack
    {25, 1.0, 100.0, 250.0, 2.0, 78.07562499999999, false},              // easeInBack
    {25, 1.3, 100.0, 250.0, 2.0, 105.750964375, false},                  // easeInBack
    {25, 1.8, 100.0, 250.0, 2.0, 247.79300499999997, false},             // easeInBack
    {25, 2.0, 100.0, 250.0, 2.0, 349.99999999999994, false},             // easeInBack
    {25, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeInBack
    {25, 75000.0, 400.0, -150.0, 250000.0, 412.029931, false},           // easeInBack
    {25, 150000.0, 400.0, -150.0, 250000.0, 404.354128, false},          // easeInBack
    {25, 250000.0, 400.0, -150.0, 250000.0, 250.00000000000003, false},  // easeInBack
    {26, 0.0, 100.0, 250.0, 2.0, 100.00000000000006, false},             // easeOutBack
    {26, 0.2, 100.0, 250.0, 2.0, 202.206995, false},                     // easeOutBack
    {26, 0.5, 100.0, 250.0, 2.0, 304.352421875, false},                  // easeOutBack
    {26, 1.0, 100.0, 250.0, 2.0, 371.924375, false},                     // easeOutBack
    {26, 1.3, 100.0, 250.0, 2.0, 373.153326875, false},                  // easeOutBack
    {26, 1.8, 100.0, 250.0, 2.0, 353.578555, false},                     // easeOutBack
    {26, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeOutBack
    {26, 0.0, 400.0, -150.0, 250000.0, 399.99999999999994, false},       // easeOutBack
    {26, 75000.0, 400.0, -150.0, 250000.0, 263.930161, false},           // easeOutBack
    {26, 150000.0, 400.0, -150.0, 250000.0, 235.09724799999998, false},  // easeOutBack
    {26, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeOutBack
    {27, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeInOutBack
    {27, 0.2, 100.0, 250.0, 2.0, 90.620362, false},                      // easeInOutBack
    {27, 0.5, 100.0, 250.0, 2.0, 75.0795390625, false},                  // easeInOutBack
    {27, 1.0, 100.0, 250.0, 2.0, 225.0, false},                          // easeInOutBack
    {27, 1.3, 100.0, 250.0, 2.0, 354.80646206250003, false},             // easeInOutBack
    {27, 1.8, 100.0, 250.0, 2.0, 359.37963799999994, false},             // easeInOutBack
    {27, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeInOutBack
    {27, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeInOutBack
    {27, 75000.0, 400.0, -150.0, 250000.0, 411.8250226, false},          // easeInOutBack
    {27, 150000.0, 400.0, -150.0, 250000.0, 263.4888688, false},         // easeInOutBack
    {27, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeInOutBack
    {28, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeInBounce
    {28, 0.2, 100.0, 250.0, 2.0, 102.96875000000003, false},             // easeInBounce
    {28, 0.5, 100.0, 250.0, 2.0, 106.8359375, false},                    // easeInBounce
    {28, 1.0, 100.0, 250.0, 2.0, 158.59375, false},                      // easeInBounce
    {28, 1.3, 100.0, 250.0, 2.0, 118.39843750000006, false},             // easeInBounce
    {28, 1.8, 100.0, 250.0, 2.0, 331.09375, false},                      // easeInBounce
    {28, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeInBounce
    {28, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeInBounce
    {28, 75000.0, 400.0, -150.0, 250000.0, 389.59375, false},            // easeInBounce
    {28, 150000.0, 400.0, -150.0, 250000.0, 386.5, false},               // easeInBounce
    {28, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeInBounce
    {29, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeOutBounce
    {29, 0.2, 100.0, 250.0, 2.0, 118.90625, false},                      // easeOutBounce
    {29, 0.5, 100.0, 250.0, 2.0, 218.1640625, false},                    // easeOutBounce
    {29, 1.0, 100.0, 250.0, 2.0, 291.40625, false},                      // easeOutBounce
    {29, 1.3, 100.0, 250.0, 2.0, 308.1640625, false},                    // easeOutBounce
    {29, 1.8, 100.0, 250.0, 2.0, 347.03125, false},                      // easeOutBounce
    {29, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeOutBounce
    {29, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeOutBounce
    {29, 75000.0, 400.0, -150.0, 250000.0, 297.90625, false},            // easeOutBounce
    {29, 150000.0, 400.0, -150.0, 250000.0, 284.125, false},             // easeOutBounce
    {29, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeOutBounce
    {30, 0.0, 100.0, 250.0, 2.0, 100.0, false},                          // easeInOutBounce
    {30, 0.2, 100.0, 250.0, 2.0, 107.5, false},                          // easeInOutBounce
    {30, 0.5, 100.0, 250.0, 2.0, 129.296875, false},                     // easeInOutBounce
    {30, 1.0, 100.0, 250.0, 2.0, 225.0, false},                          // easeInOutBounce
    {30, 1.3, 100.0, 250.0, 2.0, 310.078125, false},                     // easeInOutBounce
    {30, 1.8, 100.0, 250.0, 2.0, 342.5, false},                          // easeInOutBounce
    {30, 2.0, 100.0, 250.0, 2.0, 350.0, false},                          // easeInOutBounce
    {30, 0.0, 400.0, -150.0, 250000.0, 400.0, false},                    // easeInOutBounce
    {30, 75000.0, 400.0, -150.0, 250000.0, 393.25, false},               // easeInOutBounce
    {30, 150000.0, 400.0, -150.0, 250000.0, 302.3125, false},            // easeInOutBounce
    {30, 250000.0, 400.0, -150.0, 250000.0, 250.0, false},               // easeInOutBounce
};

// Calls with explicit optional arguments (given ones and the values that stand
// for "not given"), and the bounce thresholds.
struct CallRow {
    // The call as written in the table, without the AKEasing:: prefix, for instance
    // "easeInBack(0.3, 100, 250, 2, 0)". It points to a string literal, which lives as long as the
    // program, so nobody has to free it and copying a row is harmless. These rows keep neither a
    // curve number nor their arguments, which makes this text the only record of where a result
    // came from. The expected number cannot stand in for it, because several rows expect the same
    // 100.0 or 1.0. Print it with any mismatch, or the failing row cannot be told from the others.
    const char* call;
    // The result of the call comes first and the reference second, in the order in which the macro
    // fills them. There is no exact flag here, and some references carry rounding: easeOutBounce
    // at t 1.0 expects 0.9999999999999999, although the pieces of the curve meet at 1 there. The
    // bounce rows use a duration of 2.75 because the curve's factor 7.5625 is 2.75 squared and
    // cancels out. At t 0.999 the value is then simply 0.999 squared, 0.998001, and at t 1.999 it
    // is 0.499 squared plus 0.75, 0.999001. The pieces change at t 1, 2 and 2.5.
    double actual, expected;
};
// Writes the call once and uses it twice, as text and as code, so that the label cannot drift away
// from what was run. The commas within the call's own parentheses do not split macro arguments, so
// the whole call arrives as expr. It must start with the bare function name, since AKEasing:: is
// put directly in front of it. EASE_CALL(easeInBack(0.3, 100, 250, 2, 0), 100.84375) becomes a
// CallRow with that text, the result of AKEasing::easeInBack and 100.84375. The macro is undefined
// after the table, so the name does not reach the files that include this header.
#define EASE_CALL(expr, expected)       \
    CallRow                             \
    {                                   \
#expr, AKEasing::expr, expected \
    }
// The same twelve calls are made at t 0.3, 1.1 and 1.7, so the in-out curves are tried in both
// halves of the duration of 2; six bounce rows follow. For the elastic curves the last two
// arguments are amplitude and period. An amplitude below the change is replaced by it: 100 and
// 249.5 both act as 250, while 500 is kept. A period of 0 or -1 becomes a share of the duration,
// 0.6 for easeInElastic. For easeInBack, by contrast, a final 0 is a real value and leaves a plain
// cube: 0.15 cubed times 250 is 0.84375.
inline const CallRow kCallRows[] = {
    EASE_CALL(easeInElastic(0.3, 100, 250, 2, 500, 0.8), 101.33400918338324),
    EASE_CALL(easeOutElastic(0.3, 100, 250, 2, 500, 0.8), 520.7531754730549),
    EASE_CALL(easeInOutElastic(0.3, 100, 250, 2, 500, 0.8), 98.30854413323351),
    EASE_CALL(easeInElastic(0.3, 100, 250, 2, 0, -1), 100.34526698300124),
    EASE_CALL(easeInElastic(0.3, 100, 250, 2, 100, 0.8), 100.48828125),
    EASE_CALL(easeOutElastic(0.3, 100, 250, 2, -1, 0), 438.3883476483185),
    EASE_CALL(easeInOutElastic(0.3, 100, 250, 2, 249.5, 0), 99.08233142501376),
    EASE_CALL(easeOutElastic(0.3, 100, 0, 2, 0, 0), 100.0),
    EASE_CALL(easeInElastic(0.3, 100, 0, 2, -1, -1), 100.0),
    EASE_CALL(easeInBack(0.3, 100, 250, 2, 0), 100.84375),
    EASE_CALL(easeOutBack(0.3, 100, 250, 2, 3), 277.75),
    EASE_CALL(easeInOutBack(0.3, 100, 250, 2, 3), 67.34687500000001),
    EASE_CALL(easeInElastic(1.1, 100, 250, 2, 500, 0.8), 121.34414693413186),
    EASE_CALL(easeOutElastic(1.1, 100, 250, 2, 500, 0.8), 360.67207346706596),
    EASE_CALL(easeInOutElastic(1.1, 100, 250, 2, 500, 0.8), 458.25317547305485),
    EASE_CALL(easeInElastic(1.1, 100, 250, 2, 0, -1), 88.95145654396019),
    EASE_CALL(easeInElastic(1.1, 100, 250, 2, 100, 0.8), 107.81250000000001),
    EASE_CALL(easeOutElastic(1.1, 100, 250, 2, -1, 0), 347.23786413599004),
    EASE_CALL(easeInOutElastic(1.1, 100, 250, 2, 249.5, 0), 339.14698889581695),
    EASE_CALL(easeOutElastic(1.1, 100, 0, 2, 0, 0), 100.0),
    EASE_CALL(easeInElastic(1.1, 100, 0, 2, -1, -1), 100.0),
    EASE_CALL(easeInBack(1.1, 100, 250, 2, 0), 141.59375),
    EASE_CALL(easeOutBack(1.1, 100, 250, 2, 3), 410.74999999999994),
    EASE_CALL(easeInOutBack(1.1, 100, 250, 2, 3), 305.19687500000003),
    EASE_CALL(easeInElastic(1.7, 100, 250, 2, 500, 0.8), 145.75317547305485),
    EASE_CALL(easeOutElastic(1.7, 100, 250, 2, 500, 0.8), 350.3574466833833),
    EASE_CALL(easeInOutElastic(1.7, 100, 250, 2, 500, 0.8), 348.3085441332335),
    EASE_CALL(easeInElastic(1.7, 100, 250, 2, 0, -1), 11.61165235168157),
    EASE_CALL(easeInElastic(1.7, 100, 250, 2, 100, 0.8), 37.500000000000014),
    EASE_CALL(easeOutElastic(1.7, 100, 250, 2, -1, 0), 349.65473301699876),
    EASE_CALL(easeInOutElastic(1.7, 100, 250, 2, 249.5, 0), 350.91766857498624),
    EASE_CALL(easeOutElastic(1.7, 100, 0, 2, 0, 0), 100.0),
    EASE_CALL(easeInElastic(1.7, 100, 0, 2, -1, -1), 100.0),
    EASE_CALL(easeInBack(1.7, 100, 250, 2, 0), 253.53125),
    EASE_CALL(easeOutBack(1.7, 100, 250, 2, 3), 363.5),
    EASE_CALL(easeInOutBack(1.7, 100, 250, 2, 3), 382.653125),
    EASE_CALL(easeOutBounce(1.0, 0, 1, 2.75), 0.9999999999999999),
    EASE_CALL(easeOutBounce(2.0, 0, 1, 2.75), 1.0),
    EASE_CALL(easeOutBounce(2.5, 0, 1, 2.75), 1.0),
    EASE_CALL(easeOutBounce(0.999, 0, 1, 2.75), 0.9980009999999998),
    EASE_CALL(easeOutBounce(1.999, 0, 1, 2.75), 0.9990010000000002),
    EASE_CALL(easeOutBounce(2.499, 0, 1, 2.75), 0.999501),
};
#undef EASE_CALL
