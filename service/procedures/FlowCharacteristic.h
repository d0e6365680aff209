#pragma once

#include <QString>

#include <vector>

// The internal flow sensor's relation of differential pressure to flow: two quadratics fitted exactly
// through the origin and four calibration points, switching at the second point. In the calibration x
// is a flow in l/min and y a differential pressure in hPa.
class FlowCharacteristic
{
public:
    // The first four points, in increasing x.
    FlowCharacteristic(const std::vector<float>& x, const std::vector<float>& y);

    float evaluate(float x) const;
    QString toString() const;

    // The coefficients c[0..n] of the polynomial of degree n through the first n + 1 points.
    static std::vector<float> polynomialCoefficients(const std::vector<float>& x, const std::vector<float>& y, int n);

    const std::vector<float>& lowSegment() const { return low; }
    const std::vector<float>& highSegment() const { return high; }
    float switchingPoint() const { return switchPoint; }

private:
    std::vector<float> low; // c0, c1, c2 below switchPoint
    std::vector<float> high; // from switchPoint on
    float switchPoint = 0.0f;
};
