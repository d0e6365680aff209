// Cost of one 40 us base step of the ventilator model while it ventilates.

#include "sim/model/VentModel.h"

#include <benchmark/benchmark.h>

using corvex::model::VentModel;

namespace {

constexpr int kStepsPerSecond = 25000;

// Brings a model to ventilation: calibration, standby, command 51.
void startVentilation(VentModel& m, int mode)
{
    m.inputs().command = 0;
    m.inputs().mode = mode;
    m.initialize();
    int16_t p;
    uint8_t insp;
    uint16_t a;
    uint16_t t;
    for (int i = 0; i < 4 * kStepsPerSecond; ++i)
        m.step(&p, &insp, &a, &t);
    m.inputs().command = 51;
    for (int i = 0; i < kStepsPerSecond / 10; ++i)
        m.step(&p, &insp, &a, &t);
    m.inputs().command = 0;
}

void BM_VentModelStep(benchmark::State& state)
{
    VentModel m;
    startVentilation(m, static_cast<int>(state.range(0)));
    int16_t p = 0;
    uint8_t insp = 0;
    uint16_t a = 0;
    uint16_t t = 0;
    for (auto _ : state) {
        m.step(&p, &insp, &a, &t);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
    // Simulated seconds per CPU second: steps per second divided by 25000.
    state.counters["sim_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / kStepsPerSecond, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_VentModelStep)->Arg(2)->Arg(6)->ArgName("mode");

BENCHMARK_MAIN();
