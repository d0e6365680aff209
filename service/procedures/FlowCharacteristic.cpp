#include "service/procedures/FlowCharacteristic.h"

namespace {

constexpr int degree = 2;

float evaluateSegment(const std::vector<float>& c, float x)
{
    return (c[2] * x + c[1]) * x + c[0];
}

} // namespace

FlowCharacteristic::FlowCharacteristic(const std::vector<float>& x, const std::vector<float>& y)
    : low(polynomialCoefficients({0.0f, x.at(0), x.at(1)}, {0.0f, y.at(0), y.at(1)}, degree))
    , high(polynomialCoefficients({x.at(1), x.at(2), x.at(3)}, {y.at(1), y.at(2), y.at(3)}, degree))
    , switchPoint(x.at(1))
{
}

float FlowCharacteristic::evaluate(float x) const
{
    return evaluateSegment(x < switchPoint ? low : high, x);
}

QString FlowCharacteristic::toString() const
{
    return QString::asprintf("Used polynominal is %e x^2 + %e x + %e for x < %f, %e x^2 + %e x + %e else",
                             double(low[2]), double(low[1]), double(low[0]), double(switchPoint),
                             double(high[2]), double(high[1]), double(high[0]));
}

// Lagrange interpolation through the master polynomial s(x) = prod (x - x[i]): each point adds its
// y[j] / s'(x[j]) times s(x) / (x - x[j]), built by synthetic division.
std::vector<float> FlowCharacteristic::polynomialCoefficients(const std::vector<float>& x,
                                                              const std::vector<float>& y, int n)
{
    std::vector<float> s(n + 1, 0.0f);
    std::vector<float> c(n + 1, 0.0f);
    s[n] = -x.at(0);
    for (int i = 1; i <= n; ++i) {
        for (int j = n - i; j <= n - 1; ++j)
            s[j] -= x.at(i) * s[j + 1];
        s[n] -= x.at(i);
    }
    for (int j = 0; j <= n; ++j) {
        float phi = float(n + 1);
        for (int k = n; k >= 1; --k)
            phi = float(k) * s[k] + x.at(j) * phi;
        const float ff = y.at(j) / phi;
        float b = 1.0f;
        for (int k = n; k >= 0; --k) {
            c[k] += b * ff;
            b = s[k] + x.at(j) * b;
        }
    }
    // The low segment runs through the origin; remove its rounding residue there.
    if (x.at(0) == 0.0f && y.at(0) == 0.0f)
        c[0] = 0.0f;
    return c;
}
