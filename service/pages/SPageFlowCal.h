#pragma once

#include "core/io/CalibrationData.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "service/procedures/FlowCharacteristic.h"
#include "service/procedures/PressureUtils.h"
#include "ui/ScreenContext.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/EncoderFields.h"
#include "ui/kit/ZoomWidget.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <vector>

class Setting;
struct InputDataHdr;

// Calibrates the internal flow sensor against a reference flow meter: the controller regulates four
// differential pressures in turn, the user enters the reference flow at each with the left encoder,
// and the characteristic through those points, corrected to reference conditions, gives the
// differential pressure of every flow node of the calibration record.
class SPageFlowCal : public QWidget
{
    Q_OBJECT

public:
    static constexpr int nodeCount = 4;

    // One differential-pressure setpoint with the flows the reference meter may read there.
    struct NodeGroup
    {
        float flow[3]; // l/min: lowest, expected, highest
        float step; // l/min, the encoder step
        float measured; // l/min, entered by the user
        int dp; // Pa
    };

    SPageFlowCal(const ScreenContext& context, QWidget* parent);
    ~SPageFlowCal() override;

    void start();
    mkList<TLT::Test> getTextLengthTests() const;

    int currentStep() const { return step; }
    const std::vector<NodeGroup>& nodeGroups() const { return nodes; }
    QString message() const { return msgLabel.text(); }
    Dialog& softKeys() { return dialog; }

signals:
    void close();

public slots:
    void userSelect(Dialog::Button button);
    void newSensorData(const InputDataHdr& data);
    void diffPressureStable();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void prepareNext();
    void reset();
    void calculate();
    // The characteristic through the measured groups, their flows corrected to reference conditions.
    FlowCharacteristic characteristic() const;
    // The differential pressures of the flow nodes; false when a node is out of range (the nodes
    // after it keep their old values).
    static bool computeNodes(const FlowCharacteristic& characteristic, CalibrationData& data);
    void setFlowFieldEnabled(bool enabled);
    void releaseStreams();

    const ScreenContext context;
    std::vector<NodeGroup> nodes;
    int step = -1;
    ZoomWidget zoom;
    Dialog dialog;
    QLabel msgLabel;
    QLabel titleLabel;
    EncoderFields encoderFields;
    Setting& flowCal;
    PressureUtils pUtils;
    QString msg;
    float ambientPressure = 0.0f; // hPa
    float gasTemperature = 0.0f; // degC
    bool ambientTaken = false;
    bool temperatureTaken = false;
    bool streaming = false; // the ambient streams are requested
};
