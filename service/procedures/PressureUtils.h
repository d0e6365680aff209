#pragma once

#include "core/io/SensorName.h"

#include <QObject>
#include <QTimer>

struct InputDataHdr;
namespace XE {
struct CommandReply;
}

// Calibrates the zero offset of a pressure sensor from one second of its samples, and relays the
// controller's replies that a pressure regulator is stable.
class PressureUtils : public QObject
{
    Q_OBJECT

public:
    static constexpr int calibrationMs = 1000;

    PressureUtils();
    ~PressureUtils() override;

    // Starts collecting samples of `sensor`; after calibrationMs the offset is computed so that the
    // sensor reads `target` (in its units). A running calibration is replaced.
    void startCalibration(SensorName sensor, float target);
    // Ends a running calibration without result.
    void stopCalibration();
    bool isCalibrating() const { return sensor >= 0; }

signals:
    void calibrationDone(SensorName sensor, float target, bool ok, int sampleCount);
    void diffPressureStable();
    void pmcStable();

private slots:
    void newSensorData(const InputDataHdr& data);
    void commandReply(const XE::CommandReply& reply);
    void calibrate();

private:
    // The new offset word, or false when it is out of the sensor's limit.
    bool newOffset(int16_t old, qint64 mean, int16_t& result) const;

    QTimer calTimer;
    int sensor = -1; // SensorName; -1 while idle
    qint64 sum = 0; // raw samples collected
    int count = 0;
    float target = 0.0f;
};
