#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace phcom::sim {

// A small pseudo-random generator (splitmix64) of our own, so that a seed gives the same
// sequence with every compiler and standard library.
class Random {
  public:
    explicit Random(std::uint64_t seed = 1) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [0, 1).
    double uniform();
    // Uniform in [-1, 1).
    double symmetric() { return 2.0 * uniform() - 1.0; }

  private:
    std::uint64_t state_;
};

// The calibration registers as the sensor stores them (raw 16-bit register values).
struct Calibration {
    // Register 4: acid range scaling coefficient × 10000 (10000 = 1.0000).
    std::uint16_t acidScale = 10000;
    // Register 5: neutral offset, signed millivolts as a 16-bit two's complement.
    std::uint16_t neutralOffset = 0;
    // Register 6: alkaline range scaling coefficient × 10000.
    std::uint16_t alkalineScale = 10000;
};

// The four measurement registers 0 to 3.
struct Readings {
    std::uint16_t ph100 = 0;      // register 0: pH × 100, 0 to 1400
    std::uint16_t millivolts = 0; // register 1: electrode voltage in mV (with the front-end bias)
    std::uint16_t ad = 0;         // register 2: raw converter count
    std::uint16_t pressure = 0;   // register 3: air pressure in kPa × 100

    std::array<std::uint16_t, 4> registers() const { return {ph100, millivolts, ad, pressure}; }
};

// What the sensor measures, and how its firmware turns that into register values.
//
// The solution:
//   pH(k) = centre + 0.8 × sin(2π k / 600) + w(k), clamped to 0..14, where k counts samples
//   and w is a random walk in steps of at most 0.01 pH, reflected at ±0.5 pH. At one sample
//   a second this is a slow swing with a ten-minute period plus a little wander.
//
// The electrode and its front end:
//   E = bias + S × (7 − pH) + n, with the Nernst slope S = 59.16 mV/pH at 25 °C, a front-end
//   bias of 500 mV (so that E stays positive over 0..14 pH: 85.9 to 914.1 mV) and a noise n
//   uniform in ±0.3 mV, drawn afresh for each sample. Register 1 is E rounded to whole mV.
//   The converter spans 0 to 2500 mV over 0 to 65535 counts: AD = E × 65535 / 2500.
//
// The firmware's pH, with the calibration registers:
//   raw = 7 + (bias + offset − E) / S                    (offset: register 5, signed mV)
//   pH  = 7 − (7 − raw) × reg4 / 10000   when raw < 7    (acid side)
//   pH  = 7 + (raw − 7) × reg6 / 10000   when raw ≥ 7    (alkaline side)
//   clamped to 0..14; register 0 is pH × 100 rounded.
//   So a positive offset raises the reported pH, and a coefficient above 1 spreads the
//   reported value away from neutral on its own side of 7.
//
// Air pressure (register 3): 101.32 kPa plus a random walk of at most 0.01 kPa a sample,
// reflected at ±0.5 kPa.
//
// What the operator changes while it runs, to play an electrode and its solution: the voltage
// the electrode gives at pH 7 (the bias, 500 mV for a sound electrode; another value plays an
// offset, which the firmware, converting with 500 mV, reads as a pH error), its slope as a
// share of the ideal (100 % unless set; an aged electrode gives less), the temperature of the
// solution (the ideal slope is S × (T + 273.15) / 298.15, the firmware converting with S at
// 25 °C as an uncompensated sensor does) and a steady drift of the solution's pH in pH per minute
// from the moment it is set (as a buffer takes up carbon dioxide, or a fouled electrode creeps), on
// top of the swing.
//
// A frozen model takes no samples of drift or noise: the pH is exactly the centre and the
// pressure exactly 101.32 kPa, so that tests can predict every register.
class MeasurementModel {
  public:
    static constexpr double kNernstSlope = 59.16;  // mV per pH at 25 °C
    static constexpr double kBias = 500.0;         // mV at pH 7
    static constexpr double kAdFullScale = 2500.0; // mV at AD 65535
    static constexpr double kPressure = 101.32;    // kPa

    explicit MeasurementModel(std::uint64_t seed = 1);

    // Takes one sample: advances the drift and draws new noise. No effect when frozen.
    void step();

    void setFrozen(bool frozen);
    bool frozen() const { return frozen_; }
    // Sets the centre of the drift (clamped to 0..14) and restarts the drift there.
    void setSolutionPh(double ph);
    // The solution's pH at the current sample.
    double solutionPh() const;

    void setBias(double mv) { bias_ = mv; }
    double bias() const { return bias_; }
    void setSlopePercent(double percent) { slopePercent_ = percent; }
    double slopePercent() const { return slopePercent_; }
    void setTemperature(double celsius) { temperature_ = celsius; }
    double temperature() const { return temperature_; }
    // pH per minute from `now` on, whether frozen or not; 0 stops it where it is.
    void setDrift(double phPerMinute, std::chrono::steady_clock::time_point now);
    double drift() const { return driftRate_; }
    // The drift accumulated up to `now`.
    double drifted(std::chrono::steady_clock::time_point now) const;

    // The register values a read returns now, under the given calibration.
    Readings read(const Calibration& cal) const;
    Readings read(const Calibration& cal, std::chrono::steady_clock::time_point now) const;

    // The firmware's conversion of an electrode voltage (mV) to pH, calibration applied.
    static double phFromVoltage(double mv, const Calibration& cal);

  private:
    Random rng_;
    bool frozen_ = false;
    double centre_ = 7.0;
    std::uint64_t sample_ = 0;
    double walk_ = 0.0;
    double noise_ = 0.0;
    double pressureWalk_ = 0.0;
    double bias_ = kBias;
    double slopePercent_ = 100.0;
    double temperature_ = 25.0;
    double driftRate_ = 0.0; // pH per minute
    double driftBase_ = 0.0; // drift accumulated before driftFrom_
    std::chrono::steady_clock::time_point driftFrom_;
};

} // namespace phcom::sim
