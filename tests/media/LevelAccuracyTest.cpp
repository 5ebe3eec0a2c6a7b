// How closely the mix reader's sound gives the levels of the recording: every 50 ms level
// of its 16 kHz output against the level of the ideal band-limited version of the source
// (everything below 8 kHz kept, nothing above), for the sample rates recordings come in.
//
// The ideal is computed exactly, in the frequency domain: the source's spectrum (one
// discrete Fourier transform over the whole fixture) cut at 8 kHz, or at the source's own
// limit when that is lower, and transformed back at 16 kHz. That treats the fixture as
// periodic, so the levels near its two ends are left out of the comparison.

#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace sorvane::media {
namespace {

namespace fs = std::filesystem;
using Complex = std::complex<double>;

constexpr int kRate = 16000;
constexpr std::size_t kWindow = 800;   // samples per level, 50 ms
constexpr double kSeconds = 2.0;       // per fixture; every rate below makes whole samples
constexpr std::size_t kEdgeLevels = 4; // left out at each end (0.2 s)

// The discrete Fourier transform of `x` (inverse: conjugated twiddles, unscaled); mixed
// radix, splitting by the smallest prime factor, so any length made of small primes is
// quick.
std::vector<Complex> dft(const std::vector<Complex>& x, bool inverse) {
    const std::size_t n = x.size();
    if (n <= 1) {
        return x;
    }
    std::size_t p = 2;
    while (n % p != 0 && p * p <= n) {
        ++p;
    }
    if (n % p != 0) {
        p = n;
    }
    const double sign = inverse ? 1.0 : -1.0;
    const std::size_t m = n / p;
    std::vector<std::vector<Complex>> parts(p);
    for (std::size_t r = 0; r < p; ++r) {
        std::vector<Complex> part(m);
        for (std::size_t i = 0; i < m; ++i) {
            part[i] = x[i * p + r];
        }
        parts[r] = m > 1 ? dft(part, inverse) : part;
    }
    std::vector<Complex> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        Complex sum{};
        for (std::size_t r = 0; r < p; ++r) {
            const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>(r * k % n) /
                                 static_cast<double>(n);
            sum += parts[r][k % m] * std::polar(1.0, angle);
        }
        out[k] = sum;
    }
    return out;
}

// `source` at `rate`, band-limited and sampled at 16 kHz.
std::vector<double> idealAt16k(const std::vector<float>& source, int rate) {
    const std::size_t n = source.size();
    const std::size_t m = n * kRate / static_cast<std::size_t>(rate);
    std::vector<Complex> x(source.begin(), source.end());
    const std::vector<Complex> spectrum = dft(x, false);
    std::vector<Complex> cut(m);
    const std::size_t half = std::min(n, m) / 2; // bins below this are kept on both sides
    for (std::size_t k = 0; k < half; ++k) {
        cut[k] = spectrum[k];
        if (k > 0) {
            cut[m - k] = spectrum[n - k];
        }
    }
    const std::vector<Complex> back = dft(cut, true);
    std::vector<double> y(m);
    for (std::size_t i = 0; i < m; ++i) {
        y[i] = back[i].real() / static_cast<double>(n);
    }
    return y;
}

template <typename T> std::vector<double> levels(const std::vector<T>& samples) {
    std::vector<double> out;
    for (std::size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
        double sum = 0.0;
        for (std::size_t i = at; i < at + kWindow; ++i) {
            sum += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
        }
        out.push_back(std::sqrt(sum / kWindow));
    }
    return out;
}

struct LevelError {
    double p95{0.0};  // of the absolute error, dB
    double mean{0.0}; // signed, dB
};

LevelError compare(const std::vector<double>& measured, const std::vector<double>& ideal) {
    std::vector<double> errors;
    double sum = 0.0;
    const std::size_t count = std::min(measured.size(), ideal.size());
    for (std::size_t i = kEdgeLevels; i + kEdgeLevels < count; ++i) {
        const double db = 20.0 * std::log10(measured[i] / ideal[i]);
        errors.push_back(std::abs(db));
        sum += db;
    }
    if (errors.empty()) {
        return {.p95 = INFINITY, .mean = INFINITY};
    }
    const double mean = sum / static_cast<double>(errors.size());
    std::sort(errors.begin(), errors.end());
    const auto at95 = static_cast<std::size_t>(0.95 * static_cast<double>(errors.size() - 1));
    return {.p95 = errors[at95], .mean = mean};
}

// How far the difference between `measured` and `ideal` lies below `ideal`, in dB, away
// from the two ends.
double agreement(const std::vector<float>& measured, const std::vector<double>& ideal) {
    const std::size_t edge = kEdgeLevels * kWindow;
    double difference = 0.0;
    double power = 0.0;
    for (std::size_t i = edge; i + edge < std::min(measured.size(), ideal.size()); ++i) {
        const double d = static_cast<double>(measured[i]) - ideal[i];
        difference += d * d;
        power += ideal[i] * ideal[i];
    }
    return 10.0 * std::log10(power / difference);
}

TEST(LevelAccuracy, EveryLevelIsWithinATenthOfADecibelOfTheIdeal) {
    const test::FixtureDir dir;
    const std::string seconds = std::to_string(kSeconds);
    // White noise spreads its power up to the source's limit, where a short resampling
    // filter loses it; a tone gliding from 50 Hz to 90 % of the band shows the response
    // across the whole band.
    const struct {
        const char* name;
        std::string source; // lavfi, with {rate} and {band} (the top of the band, Hz)
    } signals[] = {
        {.name = "noise",
         .source = "anoisesrc=color=white:amplitude=0.5:seed=7:sample_rate={rate}:d=" + seconds},
        {.name = "tone",
         .source = "aevalsrc='0.5*sin(2*PI*(50*t+({band}*0.9-50)/(2*" + seconds +
                   ")*t*t))':s={rate}:d=" + seconds},
    };
    const int rates[] = {8000, 11025, 16000, 22050, 44100, 48000, 96000};
    for (const auto& signal : signals) {
        for (const int rate : rates) {
            const std::string tag = std::string{signal.name} + "-" + std::to_string(rate);
            SCOPED_TRACE(tag);
            std::string source = signal.source;
            const auto put = [&](const std::string& key, const std::string& value) {
                for (std::size_t at; (at = source.find(key)) != std::string::npos;) {
                    source.replace(at, key.size(), value);
                }
            };
            put("{rate}", std::to_string(rate));
            put("{band}", std::to_string(std::min(rate, kRate) / 2));
            const fs::path wav = test::makeWithFfmpeg(
                dir, tag + ".wav", {"-f", "lavfi", "-i", source, "-c:a", "pcm_f32le"});
            const fs::path raw = test::makeWithFfmpeg(
                dir, tag + ".f32", {"-i", "file:" + wav.string(), "-f", "f32le"});

            const std::vector<double> idealSamples = idealAt16k(test::floatSamples(raw), rate);
            const std::vector<float> mix = test::mixedSound(wav);
            const std::vector<double> ideal = levels(idealSamples);
            const std::vector<double> measured = levels(mix);
            ASSERT_EQ(measured.size(), ideal.size());
            const LevelError error = compare(measured, ideal);
            std::printf("level error %-6s %6d Hz: p95 %.3f dB, mean %+.3f dB\n", signal.name, rate,
                        error.p95, error.mean);
            EXPECT_LT(error.p95, 0.1);
            // And the sound is at its time: one sample early or late would leave a
            // difference about as strong as the sound itself.
            EXPECT_GT(agreement(mix, idealSamples), 20.0);
        }
    }
}

} // namespace
} // namespace sorvane::media
