#pragma once

#include "core/io/AirmixTimer.h"
#include "core/io/BatteryInfo.h"
#include "core/io/CalibrationData.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/io/InputDataHdr.h"
#include "core/io/MemoryCard.h"
#include "core/io/PowerInfo.h"
#include "core/io/SensorName.h"
#include "core/io/TcpConnections.h"
#include "core/io/VentilatorStatus.h"
#include "core/io/VersionInfo.h"
#include "core/io/XE.h"

#include <QElapsedTimer>
#include <QObject>

#include <ctime>
#include <memory>

class BTAdapter;
class DeviceScreens;
class LogEntry;
class LogEntry_Error;
class QIODevice;
class QWidget;
class QuiloProcess;

// The device software's single door to everything outside it, the sink of every diagnostic line and
// of the event log, and the owner of the fatal stop. Every operation has a harmless default; a
// subclass supplies the device link.
class IoManager : public QObject, public Diagnostics::Sink
{
    Q_OBJECT

public:
    static constexpr const char* deviceSoftwareVersion = "3601";
    static constexpr int deviceSoftwareVersionNumber = 3601;

    IoManager();
    ~IoManager() override;

    void log(int level, const char* location, const char* message) override;
    // The diagnostic line as `log` writes it, line end included.
    static QByteArray diagnosticLine(int level, qint64 uptimeMs, const char* location, const char* message);
    virtual void logEntry(const LogEntry& entry);
    // Logs the error entry 1004, calls fatalShutdown and ends the process with status -1.
    void fatal() override;
    virtual void flushLogs() {}
    virtual bool isSimulationMode() { return isSimulation; }
    // The simulation flag itself (isSimulationMode may answer otherwise).
    bool hasSimulationFlag() const { return isSimulation; }
    virtual void* getSimulation() { return nullptr; }
    // The system temporary directory.
    virtual QString persistencyPath();
    // The system temporary directory as configured, also once it has been removed.
    static QString temporaryDirectory();
    // The memory card that the card operations below work on (no card here); a device link with a
    // card gives its own. Shared with the copy thread of file import and export, which may wait on the
    // card after this manager is gone.
    virtual std::shared_ptr<MemoryCard> memoryCard() { return noCard; }
    virtual QString mmcPath() { return memoryCard()->path(); }
    virtual void settingsReady() {}
    virtual void startMetronome(int /*count*/) {}
    virtual void muteMetronome(bool /*mute*/) {}
    virtual void playSound(int /*id*/) {}
    virtual void setAlarmLed(int /*state*/) {}
    virtual void setBrightness(int /*percent*/) {}
    virtual void setAudioVolume(int /*percent*/) {}
    virtual bool saveCalibration(const CalibrationData& /*data*/) { return true; }
    virtual void sendXECommand(XE::Command /*command*/) {}
    virtual void requestBatteryInfo() {}
    virtual void releaseBatteryInfo() {}
    virtual void requestSensor(SensorName /*channel*/) {}
    virtual void releaseSensor(SensorName /*channel*/) {}
    virtual void powerOff() {}
    virtual void reboot() {}
    virtual void fatalShutdown() {}
    virtual void clearStatusLog() {}
    virtual void prepareUpdate() {}
    virtual void prepareReboot() {}
    virtual int cryptoMount(const char* /*file*/, const char** /*mountPath*/) { return -1; }
    virtual void cryptoUmount() {}
    virtual void serviceModeEntered() {}
    virtual void setMspAlarm(bool /*on*/) {}
    virtual bool isIccMspOk() { return true; }
    virtual bool isIccXeOk() { return true; }
    virtual bool mountMmc(bool mount, bool writable) { return memoryCard()->mount(mount, writable); }
    virtual bool isMmcMounted() { return memoryCard()->isMounted(); }
    // True while the card is mounted for writing; writers check it, as a read-only mount refuses them.
    virtual bool isMmcWritable() { return memoryCard()->isWritable(); }
    virtual bool isMmcPresent() { return memoryCard()->isPresent(); }
    virtual int runCommand(const char* /*commandLine*/) { return -1; }
    virtual bool setRtcTime(qint64 /*time*/) { return true; }
    virtual bool getRtcTime(struct tm& time);
    virtual qint64 uptimeMs();
    // Seconds until the maintenance due date (PATH::settings_maintenance); 0 when none is set, zero or
    // less when it is due.
    virtual int secondsToMaintenance();
    // Sets the due date `seconds` from now, within the setting's limits.
    virtual void setMaintenanceIn(int seconds);
    virtual QuiloProcess* newProcess();
    // Created on first call and owned by the I/O manager.
    virtual BTAdapter* getBTAdapter();
    virtual bool testI2cClient(int address) { return address > 0; }

    // The saved operating time (PATH::settings_uptime) plus this switch-on's, in seconds.
    int getOperatingTime();
    void setOperatingTime(int seconds);
    // The seconds of ventilation with airmix, weighted with PATH::settings_filterLoad (percent).
    int getFilterLoad();
    // Forgets the airmix time counted so far (the filter was replaced).
    void resetAirmixTimer() { airmixTimer.reset(); }

    // While an OutputHold of this manager lives, what the device software sends out is dropped:
    // controller commands, sounds, the metronome and log entries. The text-length collector builds
    // throw-away screens whose constructors and destructors would otherwise act on a device that may
    // be ventilating.
    class OutputHold
    {
    public:
        explicit OutputHold(IoManager* io);
        ~OutputHold();
        OutputHold(const OutputHold&) = delete;
        OutputHold& operator=(const OutputHold&) = delete;

    private:
        IoManager* const io;
        const bool previous;
    };
    bool outputsHeld() const { return holdOutputs; }

    // The root widget's screens while the device is on (the skin stores them at switch-on).
    DeviceScreens* rootWidget() const { return root; }
    void setRootWidget(DeviceScreens* screens) { root = screens; }

    VersionInfo versionInfo;
    VentilatorStatus status;
    CalibrationData calibration;
    BatteryInfo batteryInfo;

public slots:
    virtual void takeScreenShot(QWidget* const /*widget*/) {}
    void reportDeviceError(const LogEntry_Error& entry);
    bool isDeviceError() const { return deviceErrorFlag; }
    // The service connections (the line's listener and its sockets).
    TcpConnections& serviceConnections() { return tcpConnections; }

signals:
    void deviceError();
    void newSensorData(const InputDataHdr& data);
    void newBatteryInfo(const BatteryInfo& info);
    void event_quilotriggerChanged(const VentilatorStatus& status);
    void event_alarmChanged(const VentilatorStatus& status);
    void event_errorChanged(const VentilatorStatus& status);
    void event_trigger(const VentilatorStatus& status);
    void event_ventilationphaseChanged(const VentilatorStatus& status);
    void event_devicemodeChanged(const VentilatorStatus& status);
    void event_externalFlowStateChanged(const VentilatorStatus& status);
    void event_programCounter(const VentilatorStatus& status);
    void event_commandReply(const XE::CommandReply& reply);
    void event_powerinfo(const PowerInfo& info);
    void newServiceData(QIODevice& device);
    void metronomePlayDone(int count);

protected slots:
    void updateBatteryInfo(const BatteryInfo& info);
    void simulateVentilationphase(bool inspiration);
    void simulateAlarms(int alarms);
    void simulateQuilotrigger(int triggerStatus);
    void simulateDeviceMode(XE::DeviceMode mode);

protected:
    bool isSimulation = false;
    AirmixTimer airmixTimer;

private:
    // Emits `changed` with a copy of the status whose `field` holds `value`, then keeps the copy;
    // nothing when the field already holds it.
    template <typename Field>
    bool simulate(Field VentilatorStatus::*field, Field value,
                  void (IoManager::*changed)(const VentilatorStatus&));

    const std::shared_ptr<MemoryCard> noCard = std::make_shared<MemoryCard>();
    BTAdapter* btAdapter = nullptr;
    DeviceScreens* root = nullptr;
    bool deviceErrorFlag = false; // set for good by reportDeviceError
    bool holdOutputs = false;
    TcpConnections tcpConnections;
    QElapsedTimer uptime;
};
