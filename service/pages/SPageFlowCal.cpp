/*
 * Runs a four-point flow calibration. `start` requests the ambient-pressure and gas-temperature
 * streams and waits with `step` at -1. Each press of the right button records the flow entered for
 * the last node, sets the next node's differential-pressure setpoint, and enables the flow entry
 * only once `diffPressureStable` reports the pressure settled; the nodes are visited from the
 * highest flow down. After the fourth entry `reset` drops the setpoint and the streams, and
 * `calculate` corrects the entered flows to reference conditions, builds a characteristic from
 * them, turns it into the calibration record's node words and saves the record.
 */
#include "service/pages/SPageFlowCal.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/InputDataHdr.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Event.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "service/procedures/ServiceSetpoints.h"
#include "ui/kit/Resource.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace {

// Rows from the lowest flow to the highest; prepareNext reads flow[0] and flow[2] as the entry's
// limits, flow[1] as its start value, then the entry step and `dp`, the setpoint in Pa.
constexpr SPageFlowCal::NodeGroup nodeTable[SPageFlowCal::nodeCount] = {
    {{4.0f, 7.0f, 10.0f}, 0.01f, 0.0f, 20},
    {{11.0f, 22.0f, 33.0f}, 0.01f, 0.0f, 100},
    {{34.0f, 44.0f, 65.0f}, 0.1f, 0.0f, 300},
    {{66.0f, 78.0f, 100.0f}, 0.1f, 0.0f, 800},
};
constexpr int flowFieldPosition = EncoderFields::Left;
// The entered flows are corrected to these reference values; 294.15 K is 21 degC.
constexpr float referencePressure = 1013.0f; // hPa
constexpr float referenceTemperature = 294.15f; // K
constexpr float kelvin = 273.15f;
// 63 hPa times 512 is 32256, which still fits a signed 16-bit word; 64 hPa would give 32768, one
// past it.
constexpr float maxNodeDp = 63.0f; // hPa; the node's word holds less
constexpr int dpScale = 512; // node words in 1/512 hPa
constexpr int flowScale = 128; // node flows in 1/128 l/min
constexpr int temperatureScale = 128; // 1/128 K
constexpr int pressureScale = 32; // 1/32 hPa
constexpr int messageTop = 45;
constexpr int messageFontSize = 15;

int hundredths(float value)
{
    // Rounds to the nearest hundredth, so float error cannot drop one: 66 l/min gives 6600, 0.1
    // gives 10.
    return int(std::lround(value * 100.0f));
}

// The record's 16-bit words hold their value's bit pattern (294 K in 1/128 K needs all 16 bits);
// truncated toward zero, and kept within 16 bits so that no value is out of range of the conversion.
int16_t word(float value)
{
    // NaN is the only value unequal to itself; it is written as 0.
    if (!(value == value))
        return 0;
    const float bounded = std::clamp(value, -65535.0f, 65535.0f);
    // A temperature of 21 degC gives 294.15 * 128 + 0.5 = 37651.7, truncated to 37651, stored as
    // the int16 -27885, which has the same 16 bits.
    return int16_t(uint16_t(int(bounded)));
}

} // namespace

SPageFlowCal::SPageFlowCal(const ScreenContext& context, QWidget* parent)
    : QWidget(parent)
    , context(context)
    , nodes(std::begin(nodeTable), std::end(nodeTable))
    , zoom(this)
    , dialog(this, I18nString(), I18nString(), I18nString())
    , msgLabel(this)
    , titleLabel(this)
    , encoderFields(PATH::efFlowCal, this, &zoom)
    , flowCal(*context.settings.getSetting(PATH::settings_flowCal))
{
    // The node table and `nodes` must match nodeCount, which prepareNext and characteristic index
    // by.
    CRVX_ASSERT(Diagnostics::Error, (int)nodes.size() == nodeCount);
    const Resource& look = *global::resource;
    setGeometry(look.screenRect);
    setAutoFillBackground(true);
    dialog.move(0, height() - dialog.height());
    CRVX_CALL(Diagnostics::Error, connect(&dialog, &Dialog::userSelect, this, &SPageFlowCal::userSelect));
    CRVX_CALL(Diagnostics::Error, connect(&context.io, &IoManager::newSensorData, this, &SPageFlowCal::newSensorData));

    titleLabel.setGeometry(look.titleRect);
    titleLabel.setFont(Resource::getFont(look.titleFontSize));
    titleLabel.setText(QStringLiteral("Flowcalibration (O\u2082,STP)"));
    msgLabel.setGeometry(QRect(QPoint(look.titleRect.left(), messageTop),
                               QPoint(look.titleRect.right(), height() - dialog.height() - 1)));
    msgLabel.setFont(Resource::getFont(messageFontSize));
    msgLabel.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Raised so the zoom editor shows over the labels.
    zoom.raise();
}

SPageFlowCal::~SPageFlowCal()
{
    // Closed or switched off while measuring, the controller does not go on regulating; closed
    // before a measurement, the streams requested at the start go all the same.
    if (step >= 0)
        reset();
    // After reset has run, streaming is already false and this does nothing.
    releaseStreams();
}

void SPageFlowCal::releaseStreams()
{
    // The flag pairs each request made in start with exactly one release, however often this is
    // called.
    if (!streaming)
        return;
    streaming = false;
    context.io.releaseSensor(TGAS);
    context.io.releaseSensor(PAMB);
}

void SPageFlowCal::start()
{
    show();
    raise();
    dialog.setFocus(Qt::OtherFocusReason);
    // -1 means waiting for Start; the taken flags are cleared so that only readings from after
    // this start are used.
    step = -1;
    dialog.setSwallow(false);
    dialog.setButtonText(Dialog::Right, I18nString(PATH::strings_dialog_start));
    dialog.setButtonEnabled(Dialog::Right, true);
    dialog.setButtonText(Dialog::Middle, I18nString(PATH::strings_dialog_back));
    setFlowFieldEnabled(false);
    zoom.hide();
    ambientTaken = false;
    temperatureTaken = false;
    if (!streaming) {
        streaming = true;
        context.io.requestSensor(PAMB);
        context.io.requestSensor(TGAS);
    }
}

void SPageFlowCal::setFlowFieldEnabled(bool enabled)
{
    encoderFields.setPosition(flowFieldPosition, flowCal, enabled);
}

void SPageFlowCal::newSensorData(const InputDataHdr& data)
{
    // Only single-block messages are used.
    if (data.count != 1)
        return;
    const SensorDataHdr& block = data.blocks[0];
    // An empty block carries no measurement (its mean would read 0 hPa or 0 degC).
    if (block.count <= 0)
        return;
    // Only the first reading of each channel after start is kept; later ones are ignored until
    // start clears the flags again.
    if (block.channel == PAMB && !ambientTaken) {
        ambientPressure = sensorRawToValue(block.mean(), PAMB);
        ambientTaken = true;
    } else if (block.channel == TGAS && !temperatureTaken) {
        gasTemperature = sensorRawToValue(block.mean(), TGAS);
        temperatureTaken = true;
    }
}

void SPageFlowCal::userSelect(Dialog::Button button)
{
    // Before a measurement the right button starts at node step 0 and the middle button closes the
    // page.
    if (step < 0) {
        if (button == Dialog::Right) {
            step = 0;
            prepareNext();
        } else if (button == Dialog::Middle) {
            emit close();
        }
        return;
    }
    if (button == Dialog::Right) {
        // Right confirms the current entry and moves on; when step reaches nodeCount all four
        // flows are recorded, so reset ends the measurement before calculate uses them.
        ++step;
        prepareNext();
        if (step == nodeCount) {
            reset();
            calculate();
        }
    } else if (button == Dialog::Middle) {
        reset();
        msgLabel.setText(QStringLiteral("calibration aborted"));
    }
}

void SPageFlowCal::prepareNext()
{
    if (step > 0) {
        // An entry of 7812 reads 78.12 l/min and goes to nodes[nodeCount - step], the node set up
        // for the previous step: at step 1 that is nodes[3].
        const float entered = flowCal.get() / 100.0f;
        msg += QStringLiteral("%1 l/min").arg(double(entered), 0, 'f', 2);
        nodes[nodeCount - step].measured = entered;
    }
    if (step == 0) {
        msg.clear();
        dialog.setButtonText(Dialog::Right, I18nString(PATH::strings_dialog_next));
        dialog.setButtonText(Dialog::Middle, I18nString(PATH::strings_dialog_cancel));
        context.settings.getSetting(PATH::settings_airmix)->setByPath(PATH::settings_airmix_no);
    }
    if (step < nodeCount) {
        // Step 0 takes nodes[3]: entry 6600..10000 hundredths in steps of 10 from 7800, setpoint
        // 800 Pa, i.e. 8 hPa.
        const NodeGroup& group = nodes[nodeCount - 1 - step];
        msg += QStringLiteral("\nflow %1: ").arg(step + 1);
        dialog.setButtonEnabled(Dialog::Right, false);
        dialog.update();
        setFlowFieldEnabled(false);
        zoom.hide();
        flowCal.setMinMaxStepValue(hundredths(group.flow[0]), hundredths(group.flow[2]), hundredths(group.step),
                                   hundredths(group.flow[1]));
        ServiceSetpoints::setDiffPressure(group.dp); // Pa are the setting's 1/100 hPa
        // UniqueConnection keeps the connection from stacking; diffPressureStable drops it again
        // after one report.
        CRVX_CALL(Diagnostics::Error, connect(&pUtils, &PressureUtils::diffPressureStable, this,
                                              &SPageFlowCal::diffPressureStable, Qt::UniqueConnection));
    }
    msgLabel.setText(msg);
}

void SPageFlowCal::diffPressureStable()
{
    disconnect(&pUtils, nullptr, this, nullptr);
    dialog.setButtonEnabled(Dialog::Right, true);
    dialog.update();
    setFlowFieldEnabled(true);
}

void SPageFlowCal::reset()
{
    step = -1;
    // Setpoint 0 and streams released; with the right button blank and disabled, only Back remains
    // until start.
    disconnect(&pUtils, nullptr, this, nullptr);
    dialog.setButtonText(Dialog::Right, I18nString());
    dialog.setButtonEnabled(Dialog::Right, false);
    dialog.setButtonText(Dialog::Middle, I18nString(PATH::strings_dialog_back));
    setFlowFieldEnabled(false);
    zoom.hide();
    ServiceSetpoints::setDiffPressure(0);
    releaseStreams();
}

FlowCharacteristic SPageFlowCal::characteristic() const
{
    std::vector<float> x;
    std::vector<float> y;
    for (const NodeGroup& group : nodes) {
        y.push_back(float(group.dp) / 100.0f);
        // At 950 hPa and 25 degC an entry of 78 l/min gives 78 * (1013 / 950) * (298.15 / 294.15)
        // = 84.3 l/min, paired with 800 Pa as 8 hPa.
        x.push_back((referencePressure / ambientPressure) * group.measured
                    * ((gasTemperature + kelvin) / referenceTemperature));
    }
    return FlowCharacteristic(x, y);
}

bool SPageFlowCal::computeNodes(const FlowCharacteristic& characteristic, CalibrationData& data)
{
    for (int j = 0; j < CalibrationData::flowNodes; ++j) {
        // A node word of 1280 is 10 l/min; 0.5 hPa there is written as 0.5 * 512 + 0.5 = 256.5,
        // truncated to 256.
        const float dp = characteristic.evaluate(float(data.flowCalFlow[j]) / flowScale);
        data.flowCalDp[j] = word(dp * dpScale + 0.5f);
        // The word is written before the check, and the first node outside 0 up to 63 hPa, or NaN,
        // stops the loop; later nodes keep their old words.
        if (!(dp >= 0.0f && dp < maxNodeDp))
            return false;
    }
    return true;
}

void SPageFlowCal::calculate()
{
    IoManager& io = context.io;
    // A copy of the current record; its valve fields are cleared in every outcome.
    CalibrationData data = io.calibration;
    data.flowCalValid = 0;
    data.valveCalState = 0;
    data.oxygenValve.valveTableWord = 0;
    data.airmixValve.valveTableWord = 0;
    if (!ambientTaken || !temperatureTaken) {
        msg += QStringLiteral("\ninternal error:\nfailed to get temperature\nand ambient pressure");
    } else {
        data.temperature = word((gasTemperature + kelvin) * temperatureScale + 0.5f);
        // 950 hPa gives 950 * 32 + 0.5 = 30400.5, truncated to 30400.
        data.ambientPressure = word(ambientPressure * pressureScale + 0.5f);
        const FlowCharacteristic fitted = characteristic();
        if (computeNodes(fitted, data)) {
            data.flowCalValid = 1;
            if (io.saveCalibration(data)) {
                msg += QStringLiteral("\ncalibration successful");
            } else {
                msg += QStringLiteral("\ncalibration failed (failed to save values)");
                data.flowCalValid = 0;
            }
        } else {
            msg += QStringLiteral("\ncalibration failed (values out of range)");
            CRVX_LOG(Diagnostics::Warning, "values out of range: %f %f  %2.2f %2.2f %2.2f %2.2f", double(gasTemperature),
                     double(ambientPressure), double(nodes[0].measured), double(nodes[1].measured),
                     double(nodes[2].measured), double(nodes[3].measured));
            for (int j = 0; j < CalibrationData::flowNodes; ++j) {
                const float flow = float(data.flowCalFlow[j]) / flowScale;
                CRVX_LOG(Diagnostics::Warning, "node %2d = %5.1f, %3f", j, double(flow), double(fitted.evaluate(flow)));
            }
        }
    }
    msgLabel.setText(msg);
    io.logEntry(LogEntry_Event(LogEntry_Event::CALIBRATION, "FLOWATP"));
    // Every outcome but a successful save reaches here with flowCalValid 0, so each path tries to
    // save the record with the valve fields cleared.
    if (data.flowCalValid == 0)
        io.saveCalibration(data);
}

void SPageFlowCal::keyPressEvent(QKeyEvent* event)
{
    // Every key is accepted here, so none reaches the parent widget.
    event->accept();
}

mkList<TLT::Test> SPageFlowCal::getTextLengthTests() const
{
    mkList<TLT::Test> tests;
    // Uses the same alignment as PageTitle::flags.
    tests.append(TLT::Test(I18nString(titleLabel.text()), global::resource->titleRect.size(),
                           global::resource->titleFontSize, QStringLiteral("flow calibration title"), Qt::AlignLeft | Qt::AlignVCenter));
    tests.append(encoderFields.getTextLengthTests());
    return tests;
}
