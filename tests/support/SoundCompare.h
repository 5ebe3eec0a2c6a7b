#pragma once
// Comparing what a written file plays with what its input played, sample by sample.
//
// decodedSound() decodes the first audio track with the ffmpeg tool to 16 kHz mono float
// and keeps the samples in the order the decoder gives them: no timestamp moves them, so
// the count is the clock. For an input whose timestamps jitter that is the sound as it was
// recorded; for a file Sorvane wrote it is what any player plays (edit lists applied).
//
// lagAt() tells how many samples later the candidate plays what the reference plays
// around a moment; dropouts() counts the places where the candidate, at its place, stops
// following the reference: a hole of silence, samples lost, a stretch shifted in time.
// Both compare the sound below 3 kHz, which lossy codecs keep in shape. Each run of 10 ms
// blocks in which the reference sounds (RMS above 0.02) but the candidate does not follow
// it (normalised correlation below 0.7, which lossy coding stays well above) counts once.

#include "support/MediaFixtures.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace sorvane::test {

inline constexpr int kCompareRate = 16000;

[[nodiscard]] std::vector<float> decodedSound(const FixtureDir& dir,
                                              const std::filesystem::path& file);

// The lag in samples, within +-`range`, at which 0.1 s of `candidate` best matches
// `reference` from `at` seconds on; no value where the reference is silent there.
[[nodiscard]] std::optional<int> lagAt(const std::vector<float>& reference,
                                       const std::vector<float>& candidate, double at,
                                       int range = 800);

[[nodiscard]] int dropouts(const std::vector<float>& reference,
                           const std::vector<float>& candidate);

} // namespace sorvane::test
