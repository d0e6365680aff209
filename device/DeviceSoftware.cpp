#include "device/DeviceSoftware.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Power.h"
#include "core/settings/AccessCode.h"
#include "core/settings/Setting.h"
#include "core/settings/StepFunctions.h"
#include "resources/Path.h"

namespace {

const char* const basicsFile = ":basics.bxml";
const char* const languagesFile = ":languages.bxml";

// CORVEX_SERVICE_CODE, when set, is the service menu's code for this run: the live value of the code
// setting, which the access dialog checks. A text that is no code within the setting's limits leaves
// the setting as it is.
void applyConfiguredServiceCode(Setting& code)
{
    const QString text = qEnvironmentVariable("CORVEX_SERVICE_CODE");
    if (text.isEmpty())
        return;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, AccessCode::base);
    if (!ok || value < code.getMinValue() || value > code.getMaxValue()) {
        // Never the text itself: it is meant to be a secret, and the log leaves the device.
        CRVX_LOG(Diagnostics::Warning, "CORVEX_SERVICE_CODE is not an access code of the service menu; the default applies");
        return;
    }
    code.set(int(value));
}

} // namespace

DeviceSoftware::DeviceSoftware()
    : basics(QLatin1String(basicsFile), QLatin1String(languagesFile))
    , serviceInterpreter(ServiceInterpreter::configuredPassword())
{
    IoManager* const io = global::ioManager;
    CRVX_ASSERT(Diagnostics::Error, io);
    settingManager.init(true);
    StepFunctions::registerAll(settingManager);
    const bool simulation = io && io->hasSimulationFlag();
    settingManager.getSetting(PATH::settings_simMode)->set(simulation ? 1 : 0);
    applyConfiguredServiceCode(*settingManager.getSetting(PATH::settings_pinSMode));
    Setting* const powerCycles = settingManager.getSetting(PATH::settings_powerCycles);
    powerCycles->set(powerCycles->stepUp(powerCycles->get()));
    if (!io)
        return;
    io->logEntry(LogEntry_Power(simulation ? LogEntry_Power::ON_SIMULATION : LogEntry_Power::ON));
    io->settingsReady();
    CRVX_CALL(Diagnostics::Error, QObject::connect(io, &IoManager::newServiceData, &serviceInterpreter,
                                                   &ServiceInterpreter::newServiceData));
    serviceInterpreter.reportTo(io->serviceConnections());
}
