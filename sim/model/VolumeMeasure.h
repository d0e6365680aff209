#pragma once

#include "sim/model/LungPlant.h"
#include "sim/model/VentModelTypes.h"

#include <cstdint>

namespace corvex::model {

// The volume measure of the ventilation chart: the volume delivered in each mandatory inspiration
// relative to the set tidal volume, and the mean airway pressure the compression term and the
// adaptive pressure start from. Runs every 2 ms in device mode 2.
class VolumeMeasure
{
public:
    // What the breath control says about the current 2 ms step.
    struct Step {
        bool window1Open = false; // a mandatory inspiration, or the first step in device mode 2
        uint8_t inspiration = 0;  // the model's inspiration output
        bool mandatory = false;   // the mode gives mandatory breaths
        bool adaptive = false;    // PRVC's regulated pressure breaths
        uint16_t expSinceBreath = 0;
        uint16_t subTicks = 0;
    };

    void run(const SetpointRecord& rec, const PlantMeasurements& meas, const Step& step);

    // Delivered volume less the compressed volume (at the last breath's pressure), ml.
    int32_t estimate(int16_t peep) const;
    int32_t volRatio() const { return m_volRatio; } // Q22, weighted over three steps
    int32_t lastRatio() const { return m_ratio; }   // Q22, the last closed window's alone
    int16_t meanPressure() const { return m_mean; }
    int32_t lastEstimate() const { return m_lastEstimate; }
    int32_t lastWindowVolume() const { return m_lastWindowVolume; }
    // Counts the closes of window 1 (wrapping), so that a reader sees each new volume.
    uint16_t windowsClosed() const { return m_windowsClosed; }

private:
    // What the measure follows once window 1 is closed.
    enum Tracker : uint8_t { TrackWindow, TrackExpiration, TrackSpontaneous };

    void integrate(const SetpointRecord& rec, const PlantMeasurements& meas, const Step& step);
    void sampleMeanPressure(const SetpointRecord& rec, const PlantMeasurements& meas, const Step& step);
    // The compressed volume at a pressure (Q18 ml).
    static int32_t pressureTerm(int16_t pressure, int16_t peep);
    // The compressed volume of the last breath (Q18 ml).
    int32_t compressedTerm(int16_t peep) const;
    int16_t lungAtEnd(int16_t peep) const;
    int16_t lungAtStart() const;
    int32_t chamberLeak(const PlantMeasurements& meas);

    uint8_t m_window1 = 0;
    uint8_t m_window2 = 0;
    int32_t m_volume = 0;
    Tracker m_tracker = TrackWindow;
    uint8_t m_prevInsp = 0;
    int32_t m_sum = 0;
    uint16_t m_count = 0;
    int32_t m_recSum = 0;
    uint16_t m_recCount = 0;
    int16_t m_mean = 0;
    int16_t m_endPressure = 0; // the last of window 1
    int16_t m_compressedAt = 0; // the pressure the last breath left the hose at
    int16_t m_compressedFrom = 0; // the pressure the last breath found the hose at
    int32_t m_airwayDrop = 0;  // from the end of window 1 to the settled airway after it
    int16_t m_startAirway = 0; // the airway once the running breath's flow is up (its start reading)
    int32_t m_startVolume = 0; // the volume delivered by the start reading (Q18 ml)
    uint8_t m_startSeen = 0;
    int16_t m_lastEndFlow = 0; // the delivered flow the last mandatory breath ended on
    uint8_t m_settlePending = 0;
    int32_t m_leakCache = 0;
    int16_t m_peakFlow = 0; // the delivered flow of window 1: its peak and its last
    int16_t m_endFlow = 0;
    int32_t m_ratio = 0;
    int32_t m_ratioRing[2] = {0, 0};
    int32_t m_volRatio = 0;
    int32_t m_lastWindowVolume = 0;
    uint16_t m_windowsClosed = 0;
    int32_t m_lastEstimate = 1;
};

} // namespace corvex::model
