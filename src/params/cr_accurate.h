// The accurate evaluations behind crExp and crLog, on their own, so that tests
// can check them over arguments that the fast evaluations would settle.
#pragma once

namespace crmath {

// e^x for 2^-54 <= |x| <= 745.2, correctly rounded.
double expAccurate(double x);
// ln x for a positive finite x other than 1, correctly rounded.
double logAccurate(double x);

}  // namespace crmath
