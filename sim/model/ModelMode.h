#pragma once

// The ventilation modes as the model knows them: the device software's mode numbers after the
// wrapper's remap (the CPR and RSI modes become IPPV, the CPR mode, the demand mode or inhalation).

#include <cstdint>

namespace corvex::model {

enum class ModelMode : int32_t {
    Spv = 0,
    Svv = 1,
    Ippv = 2,
    FunctionCheck = 3, // no breaths while the controller checks itself
    BiLevel = 4,
    Demand = 5, // CPAP: no mandatory breaths
    Pcv = 6,
    Simv = 7,
    Sippv = 8,
    Prvc = 9,
    Cpr = 10, // CPR and manual RSI: a single bad breath raises an alarm
    Apcv = 11,
    Inhalation = 12, // a constant inspiration with a short expiration each minute
};

// The records carry the mode as a number.
constexpr ModelMode modelMode(int32_t mode) { return static_cast<ModelMode>(mode); }

// Volume-controlled breaths at the set rate. PRVC counts as well while its adaptive pressure still
// learns; BreathControl knows when.
constexpr bool isMandatory(ModelMode m)
{
    return m == ModelMode::Svv || m == ModelMode::Ippv || m == ModelMode::Simv || m == ModelMode::Sippv
        || m == ModelMode::Cpr;
}

// The setpoint record carries no inspiration time: only spontaneous breaths, if any.
constexpr bool hasNoMandatory(ModelMode m) { return m == ModelMode::FunctionCheck || m == ModelMode::Demand; }

// Spontaneous breathing on a pressure level: between breaths the breath timing holds.
constexpr bool isSpontaneous(ModelMode m) { return m == ModelMode::Spv || m == ModelMode::BiLevel; }

// A trigger in the expiration starts the next mandatory breath at once.
constexpr bool triggerStartsMandatory(ModelMode m) { return m == ModelMode::Sippv || m == ModelMode::Cpr; }

// The mandatory inspiration runs its full time whatever the patient's end trigger says.
constexpr bool ignoresEndTrigger(ModelMode m)
{
    return m == ModelMode::Svv || m == ModelMode::Simv || m == ModelMode::Sippv || m == ModelMode::Cpr
        || m == ModelMode::Apcv;
}

// The breaths follow a pressure target: pressure-controlled or spontaneous, no set volume.
constexpr bool followsPressureTarget(ModelMode m)
{
    return m == ModelMode::Spv || m == ModelMode::FunctionCheck || m == ModelMode::BiLevel || m == ModelMode::Demand
        || m == ModelMode::Pcv || m == ModelMode::Apcv;
}

// A long expiration counts as a good breath for the alarm monitors.
constexpr bool clearsOnLongExpiration(ModelMode m) { return m == ModelMode::Demand || m == ModelMode::Cpr; }

constexpr bool isCpr(ModelMode m) { return m == ModelMode::Cpr; }

} // namespace corvex::model
