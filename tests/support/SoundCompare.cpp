/*
 * Reduces a played file to a flat vector of 16 kHz floats, then judges one such vector against
 * another by energy and normalised correlation. Both comparisons low-pass their inputs first, then
 * let one summing helper gather the products for a window and a lag, from which loudness and
 * correlation are derived. The lag search slides one window over many offsets, while the dropout
 * count walks the whole reference at lag zero. Loudness is always judged on the reference, so a
 * candidate that falls silent is a mismatch, not a quiet passage.
 */
#include "support/SoundCompare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace sorvane::test {

namespace {

constexpr std::size_t kBlock = 160;      // 10 ms
constexpr std::size_t kLagWindow = 1600; // 0.1 s
constexpr double kSounding = 0.02;       // RMS
constexpr double kFollowing = 0.7;       // correlation

struct Sums {
    double cross{0.0};
    double reference{0.0};
    double candidate{0.0};
};

// Over `length` samples of `reference` from `from` and of `candidate` from `from + lag`;
// samples the candidate lacks count as silence.
Sums sums(const std::vector<float>& reference, const std::vector<float>& candidate,
          std::size_t from, std::size_t length, long lag) {
    Sums s;
    for (std::size_t i = from; i < std::min(from + length, reference.size()); ++i) {
        // The index is signed because a negative lag can point before the candidate's first
        // sample; such positions read as 0.0.
        const long j = static_cast<long>(i) + lag;
        const double r = reference[i];
        const double c = j >= 0 && static_cast<std::size_t>(j) < candidate.size()
                             ? double{candidate[static_cast<std::size_t>(j)]}
                             : 0.0;
        s.cross += r * c;
        s.reference += r * r;
        s.candidate += c * c;
    }
    return s;
}

// The sound below 3 kHz (two second-order Butterworth sections): speech keeps its shape
// there through any codec, where the noise of fricatives above may be coded as other noise.
std::vector<float> lowBand(const std::vector<float>& in) {
    const double k = std::tan(std::numbers::pi * 3000.0 / kCompareRate);
    const double q = std::numbers::sqrt2 / 2.0;
    const double norm = 1.0 / (1.0 + k / q + k * k);
    const double b0 = k * k * norm;
    const double a1 = 2.0 * (k * k - 1.0) * norm;
    const double a2 = (1.0 - k / q + k * k) * norm;
    std::vector<float> out = in;
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass starts from cleared history, so the second section filters the first one's
        // output as if silence came before it.
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (float& v : out) {
            const double x = v;
            const double y = b0 * (x + 2.0 * x1 + x2) - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            v = static_cast<float>(y);
        }
    }
    return out;
}

double correlation(const Sums& s) {
    const double energy = std::sqrt(s.reference * s.candidate);
    // A silent side has zero energy and would divide by zero; returning 0 puts a hole in the
    // candidate below kFollowing, so it counts as broken.
    return energy > 0.0 ? s.cross / energy : 0.0;
}

} // namespace

std::vector<float> decodedSound(const FixtureDir& dir, const std::filesystem::path& file) {
    // The counter gives each decode in this process its own file name in the directory.
    static int counter = 0;
    const std::filesystem::path raw = dir.file("decoded-" + std::to_string(counter++) + ".f32");
    runToolOrThrow({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", "file:" + file.string(),
                    "-map", "0:a:0", "-ac", "1", "-ar", std::to_string(kCompareRate), "-f", "f32le",
                    "file:" + raw.string()});
    const std::string bytes = fileContents(raw);
    std::filesystem::remove(raw);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

std::optional<int> lagAt(const std::vector<float>& fullReference,
                         const std::vector<float>& fullCandidate, double at, int range) {
    const std::vector<float> reference = lowBand(fullReference);
    const std::vector<float> candidate = lowBand(fullCandidate);
    const auto from = static_cast<std::size_t>(at * kCompareRate);
    // The reference is summed against itself just for its energy. The divisor stays kLagWindow
    // even where the reference ends early, so a window mostly past the end reads as silent.
    const Sums still = sums(reference, reference, from, kLagWindow, 0);
    if (std::sqrt(still.reference / kLagWindow) < kSounding) {
        return std::nullopt;
    }
    int best = 0;
    // Correlations lie between -1 and 1, so the first lag tried always replaces this start value.
    // Equal results keep the earliest lag.
    double bestCorrelation = -2.0;
    for (int lag = -range; lag <= range; ++lag) {
        const double c = correlation(sums(reference, candidate, from, kLagWindow, lag));
        if (c > bestCorrelation) {
            bestCorrelation = c;
            best = lag;
        }
    }
    return best;
}

int dropouts(const std::vector<float>& fullReference, const std::vector<float>& fullCandidate) {
    const std::vector<float> reference = lowBand(fullReference);
    const std::vector<float> candidate = lowBand(fullCandidate);
    int count = 0;
    bool inDropout = false;
    // Only whole blocks are compared: of 16100 samples, 100 blocks are read and the last 100
    // samples are left out.
    for (std::size_t from = 0; from + kBlock <= reference.size(); from += kBlock) {
        const Sums s = sums(reference, candidate, from, kBlock, 0);
        if (std::sqrt(s.reference / kBlock) < kSounding) {
            continue; // quiet: neither a dropout nor the end of one
        }
        const bool broken = correlation(s) < kFollowing;
        if (broken && !inDropout) {
            ++count;
        }
        // Broken, quiet, broken counts one dropout, since quiet blocks leave the flag alone;
        // broken, following, broken counts two.
        inDropout = broken;
    }
    return count;
}

} // namespace sorvane::test
