#include "sim/SimWrapper.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/SensorName.h"
#include "core/io/VentilatorStatus.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingLimits.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "sim/SampleCounters.h"
#include "sim/SystemClock.h"
#include "sim/model/ModelMode.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

constexpr int unchanged = -1;

// The values the model's command input takes for one command, in order; unchanged ends the list.
using CommandInputs = std::array<int32_t, 2>;

// Idle takes the model out of every mode, its service mode too, through a restart. The model keeps a
// ventilation asked for through that restart and starts it again once it is ready, on whatever values
// are live then, while the device believes the controller waits in standby: EnterStandby takes the
// request back, so the model waits as the device is told.
constexpr CommandInputs intoStandby = {XE::Idle, XE::EnterStandby};

// What the simulated controller does with a command: the device mode it reports from now on and
// the values the model's command input gets.
struct CommandAnswer
{
    int command;
    int deviceMode;
    CommandInputs commandInputs;
};

constexpr CommandAnswer commandAnswers[] = {
    {0, unchanged, {0, unchanged}},
    {XE::SetValveCurrent, unchanged, {0, unchanged}},
    {XE::SetDiffPressure, unchanged, {0, unchanged}},
    {XE::TestLeakTightness, unchanged, {0, unchanged}},
    {XE::SetMixingChamberPressure, unchanged, {0, unchanged}},
    {XE::CalibratePropValves, unchanged, {0, unchanged}},
    {XE::SetValveEnable, unchanged, {0, unchanged}},
    {XE::EnterReservedMode, unchanged, {0, unchanged}},
    {XE::StartVentilation, XE::Ventilating, {XE::StartVentilation, unchanged}},
    // The model goes to its own service idle: ventilation stops and the airway falls to ambient, so
    // that a zero calibration measures what it would on the bench (left unchanged, the model would
    // go on ventilating the lung under the service screen).
    {XE::ServiceIdle, XE::ServiceAndTest, {XE::ServiceIdle, unchanged}},
    {XE::StartFunctionCheck, XE::FunctionCheck, intoStandby},
    {XE::StopFunctionCheck, XE::Standby, intoStandby},
    {XE::Idle, XE::Standby, intoStandby},
    {XE::EnterStandby, XE::Standby, intoStandby},
};

const CommandAnswer* answerTo(int command)
{
    const auto found = std::find_if(std::begin(commandAnswers), std::end(commandAnswers),
                                    [command](const CommandAnswer& a) { return a.command == command; });
    return found == std::end(commandAnswers) ? nullptr : found;
}

// The device software's ventilation modes as the model knows them.
struct ModeRemap
{
    XE::VentilationMode mode;
    int32_t modelMode;
};

constexpr ModeRemap modeRemaps[] = {
    {XE::VentilationMode::CPR100, 2},      {XE::VentilationMode::RSI_CONT, 2},
    {XE::VentilationMode::CPR152, 10},     {XE::VentilationMode::CPR302, 10},
    {XE::VentilationMode::RSI_MANUAL, 10}, {XE::VentilationMode::INHALATION, 12},
    {XE::VentilationMode::RSI_DEMAND, 5},  {XE::VentilationMode::DEMAND, 5},
};

// The mode number written into the model's input record.
int32_t modelMode(XE::VentilationMode mode)
{
    for (const ModeRemap& remap : modeRemaps) {
        if (remap.mode == mode)
            return remap.modelMode;
    }
    return static_cast<int32_t>(mode);
}

// In the model's CPAP the airway pressure stays at the PEEP.
constexpr corvex::model::ModelMode holdsPeepMode = corvex::model::ModelMode::Demand;
constexpr int pressureScale = 128; // samples in 1/128 hPa
constexpr int aux0IndexOffset = 10;
constexpr int aux1IndexOffset = 15;

Setting& setting(const BasicsPath& gid)
{
    return *global::settingManager->getSetting(gid, true);
}

int value(const BasicsPath& gid)
{
    return setting(gid).get();
}

} // namespace

SimWrapper::SimWrapper(SimClock* injectedClock)
    : ownClock(injectedClock ? nullptr : std::make_unique<SystemClock>())
    , clock(injectedClock ? *injectedClock : *ownClock)
    , counters(SampleCounters::process())
{
    timer.setInterval(tickMs);
    CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this, &SimWrapper::timeSteps));
    model.inputs().triggerEnabled = 1;
    model.inputs().triggerPressed = 0;
    model.inputs().command = 0;
    model.initialize();
}

SimWrapper::~SimWrapper() = default;

void SimWrapper::start()
{
    if (timer.isActive())
        return;
    count = 0;
    sum = 0;
    setVentParams();
    model.initialize();
    timer.start();
    lastTickMs = clock.nowMs();
}

void SimWrapper::settingsReady()
{
    CRVX_ASSERT(Diagnostics::Error, global::settingManager);
    if (!global::settingManager)
        return;
    CRVX_CALL(Diagnostics::Error, connect(global::settingManager, &SettingManager::settingChanged, this,
                                          &SimWrapper::setVentParams));
}

void SimWrapper::setTriggerInputs(bool accessoryEnabled, bool buttonPressed)
{
    model.inputs().triggerEnabled = accessoryEnabled ? 1 : 0;
    model.inputs().triggerPressed = buttonPressed ? 1 : 0;
}

void SimWrapper::setVentParams()
{
    if (!global::settingManager)
        return;
    corvex::model::VentModelInputs& in = model.inputs();
    const XE::VentilationMode mode = liveVentilationMode(*global::settingManager);
    const bool paused =
        setting(PATH::settings_ventilationPaused).getValuePath() == PATH::settings_ventilationPaused_paused;
    // The model divides by the compliance: keep both lung parameters in the model's range.
    in.patsimC = static_cast<int16_t>(std::clamp(value(PATH::settings_patsimC), 1, 100));
    resistance = static_cast<int16_t>(std::clamp(value(PATH::settings_patsimR), 1, 50));
    // Handed over at once only while the model stands still; a running lung's resistance follows at
    // a bounded rate (followResistance). Handed over at once, a new resistance met the valve's flow
    // within one 40 us step, and the chamber drove that flow through it until the pressure limit,
    // which samples every 2 ms and acts through the valve's lag, caught up: R 8 to 50 at 1 l/s in
    // a pressure breath gave 62 hPa at pMax 40.
    if (!timer.isActive())
        in.patsimR = resistance;
    in.vt = static_cast<uint16_t>(value(PATH::settings_vt));
    // No pressure the controller aims at exceeds pMax, whatever path set the values: the limit
    // previews keep the operator's settings apart, the service line's settings need not be.
    const int pMax = value(PATH::settings_pMax);
    const int peep = std::min(paused ? 0 : value(PATH::settings_peep), pMax);
    in.peep = static_cast<uint16_t>(peep);
    in.freq = static_cast<uint16_t>(paused ? 0 : value(PATH::settings_freq));
    in.ti = static_cast<uint16_t>(SettingLimits::getCurrentTi());
    in.pAsb = static_cast<uint16_t>(std::min(value(PATH::settings_pAsb), pMax - peep));
    const bool noPressureLimit = XE::isCprMode(mode) && value(PATH::settings_cprPMaxAlarm) != 1;
    in.pMax = static_cast<uint16_t>(noPressureLimit ? 0 : pMax);
    // A pressure-controlled mode hides vt; a volume-controlled one limits the pressure at pMax.
    const bool pressureControlled = setting(PATH::settings_vt).isHidden(mode);
    in.pInsp = static_cast<uint16_t>(pressureControlled ? std::min(value(PATH::settings_pInsp), pMax) : pMax);
    in.mode = modelMode(mode);
}

void SimWrapper::timeSteps()
{
    const qint64 now = clock.nowMs();
    const qint64 ms = std::max<qint64>(now - lastTickMs, 0);
    lastTickMs = now;
    samples.clear();
    if (timer.isActive()) {
        if (ms > maxCatchUpMs)
            CRVX_LOG(Diagnostics::Warning, "simulation stalled for %lld ms: %lld ms skipped",
                     static_cast<long long>(ms), static_cast<long long>(ms - maxCatchUpMs));
        runModel(std::min(ms, maxCatchUpMs));
    }
    const bool changed = (stepInspiration != 0) != inspiration;
    sendSensorData(changed, stepInspiration != 0);
    inspiration = stepInspiration != 0;
    emit alarmsChanged(alarms);
    emit quilotriggerChanged(triggerStatus | pressLatch);
    pressLatch = 0;
}

void SimWrapper::runModel(qint64 ms)
{
    releaseModelForVentilation();
    const int steps = static_cast<int>(static_cast<float>(ms) * static_cast<float>(stepsPerMs));
    for (int i = 0; i < steps; ++i) {
        takeNextCommand();
        followResistance();
        model.step(&pressure, &stepInspiration, &alarms, &triggerStatus);
        pressLatch |= triggerStatus & VentilatorStatus::triggerEvent;
        if (corvex::model::modelMode(model.inputs().mode) == holdsPeepMode)
            pressure = static_cast<int16_t>(model.inputs().peep * pressureScale);
        sum += pressure;
        if (++count == stepsPerMs) {
            samples.push_back(sum / stepsPerMs);
            count = 0;
            sum = 0;
        }
    }
}

void SimWrapper::queueCommand(int32_t input)
{
    if (!timer.isActive()) {
        model.inputs().command = input; // a model that does not run takes the input as it stands
        return;
    }
    // The same input twice in a row is no new command to the model.
    if (commandQueue.empty() || commandQueue.back() != input)
        commandQueue.push_back(input);
}

void SimWrapper::takeNextCommand()
{
    if (commandHoldLeft > 0) {
        --commandHoldLeft;
        return;
    }
    if (commandQueue.empty())
        return;
    model.inputs().command = commandQueue.front();
    commandQueue.pop_front();
    commandHoldLeft = commandHoldSteps;
}

void SimWrapper::releaseModelForVentilation()
{
    if (deviceMode != XE::Ventilating || !commandQueue.empty() || commandHoldLeft > 0)
        return;
    const uint8_t modelMode = model.probe().deviceMode;
    if (modelMode != XE::ServiceAndTest && modelMode != XE::ReservedMode)
        return;
    // A start of ventilation finds the model in the service mode of an earlier 52: the model's mode
    // chart ignores 51 there and leaves it only through a restart.
    queueCommand(XE::Idle);
    queueCommand(XE::StartVentilation);
}

void SimWrapper::followResistance()
{
    int16_t& modelResistance = model.inputs().patsimR;
    if (modelResistance == resistance) {
        resistanceSteps = 0;
        return;
    }
    if (++resistanceSteps < stepsPerResistanceUnit)
        return;
    resistanceSteps = 0;
    modelResistance = static_cast<int16_t>(modelResistance + (modelResistance < resistance ? 1 : -1));
}

void SimWrapper::sendSensorData(bool phaseChanged, bool stateInspiration)
{
    const int produced = static_cast<int>(samples.size());
    const int n = std::min(produced, SensorDataHdr::capacity);
    counters.index += produced;
    if (phaseChanged)
        emit ventilationphaseChanged(stateInspiration);

    SensorDataHdr block;
    block.time = 0;
    block.count = n;
    block.produced = produced;

    block.channel = PAW;
    block.index = counters.index;
    std::copy_n(samples.begin(), n, block.samples);
    sendBlock(block);

    block.channel = AUX0;
    block.index = counters.index + aux0IndexOffset;
    for (int i = 0; i < n; ++i)
        block.samples[i] = static_cast<int32_t>(++counters.rising);
    sendBlock(block);

    block.channel = AUX1;
    block.index = counters.index + aux1IndexOffset;
    for (int i = 0; i < n; ++i)
        block.samples[i] = static_cast<int32_t>(--counters.falling);
    sendBlock(block);
}

void SimWrapper::sendBlock(const SensorDataHdr& block)
{
    InputDataHdr data;
    data.count = 1;
    data.blocks = &block;
    emit newSensorData(data);
}

void SimWrapper::sendXECommand(XE::Command command)
{
    const CommandAnswer* const answer = answerTo(command);
    if (!answer) {
        CRVX_LOG(Diagnostics::Warning, "unhandled XE command %d", static_cast<int>(command));
    } else {
        if (answer->deviceMode != unchanged)
            deviceMode = XE::DeviceMode(answer->deviceMode);
        for (const int32_t input : answer->commandInputs) {
            if (input == unchanged)
                break;
            queueCommand(input);
        }
        if (command == XE::StartFunctionCheck)
            clock.callAfter(functionCheckMs, this, [this] { functionCheckDone(); });
    }
    // Each command is answered with the mode it led to, as the controller answers it. Answered with
    // the mode of the moment, a start and a service idle within the delay both answered service idle:
    // a device whose status held service idle before never saw the ventilation begin and end.
    clock.callAfter(answerDelayMs, this, [this, answered = deviceMode] { triggerDeviceModeChange(answered); });
}

void SimWrapper::functionCheckDone()
{
    if (deviceMode != XE::FunctionCheck)
        return;
    deviceMode = XE::Standby;
    emit deviceModeChanged(deviceMode);
}

void SimWrapper::triggerDeviceModeChange(XE::DeviceMode answered)
{
    emit deviceModeChanged(answered);
}
