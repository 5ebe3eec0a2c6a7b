/*
 * Holds the lookups and small calculations behind the value records: enum cases to raw text,
 * preset numbers, localized texts and file extensions, plus time sums, output naming and the time
 * format. The functions share no state and can be called in any order. Raw names are read back by
 * searching the same table that writes them, and preset settings are built from the preset values.
 */
#include "model/Records.h"

#include "model/Localization.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sorvane {

std::string_view rawValue(Sensitivity s) {
    switch (s) {
    case Sensitivity::delicate:
        return "delicate";
    case Sensitivity::standard:
        return "standard";
    case Sensitivity::aggressive:
        return "aggressive";
    case Sensitivity::custom:
        return "custom";
    }
    // Reached only by a value outside the enumerators, since every case above returns.
    return "standard";
}

std::optional<Sensitivity> sensitivityFromRaw(std::string_view raw) {
    // Searching through rawValue keeps both directions in agreement. A new case must also be added
    // to allSensitivities, or its raw text is not found here.
    for (Sensitivity s : allSensitivities) {
        if (rawValue(s) == raw) {
            return s;
        }
    }
    return std::nullopt;
}

std::optional<PresetValues> presetValues(Sensitivity s) {
    switch (s) {
    case Sensitivity::delicate:
        return PresetValues{-45.0, 1.0, 0.25};
    case Sensitivity::standard:
        return kStandardPreset;
    case Sensitivity::aggressive:
        return PresetValues{-30.0, 0.4, 0.1};
    case Sensitivity::custom:
        return std::nullopt;
    }
    return std::nullopt;
}

TambleSettings presetSettings(Sensitivity s, bool frameAccurate) {
    const PresetValues values = presetValues(s).value_or(kStandardPreset);
    // Fields not named here keep their defaults: pauses are removed rather than shortened, and no
    // short sounds are dropped.
    return TambleSettings{.thresholdDB = values.thresholdDB,
                          .minPause = values.minPause,
                          .padding = values.padding,
                          .frameAccurate = frameAccurate};
}

std::string title(Sensitivity s) {
    switch (s) {
    case Sensitivity::delicate:
        return l10n::text("sensitivity.delicate");
    case Sensitivity::standard:
        return l10n::text("sensitivity.standard");
    case Sensitivity::aggressive:
        return l10n::text("sensitivity.aggressive");
    case Sensitivity::custom:
        return l10n::text("sensitivity.custom");
    }
    return {};
}

std::string hint(Sensitivity s) {
    switch (s) {
    case Sensitivity::delicate:
        return l10n::text("sensitivity.delicate.hint");
    case Sensitivity::standard:
        return l10n::text("sensitivity.standard.hint");
    case Sensitivity::aggressive:
        return l10n::text("sensitivity.aggressive.hint");
    case Sensitivity::custom:
        return l10n::text("sensitivity.custom.hint");
    }
    return {};
}

std::string_view extensionFor(OutputFileType type) {
    switch (type) {
    case OutputFileType::appleM4A:
        return "m4a";
    case OutputFileType::mpeg4:
        return "mp4";
    case OutputFileType::quickTimeMovie:
        return "mov";
    }
    return "m4a";
}

double keptSeconds(const std::vector<Segment>& keeps) {
    double sum = 0.0;
    for (const Segment& k : keeps) {
        sum += k.end - k.start;
    }
    return sum;
}

double removedSeconds(double duration, const std::vector<Segment>& keeps) {
    // Keeps that add up to more than the duration, by rounding for instance, would give a negative
    // result; it is shown as 0.
    const double removed = duration - keptSeconds(keeps);
    return removed > 0.0 ? removed : 0.0;
}

std::string defaultOutputName(std::string_view source, std::string_view extension) {
    // Without a '/', rfind gives npos, and npos + 1 wraps to 0, so the whole string is taken.
    std::string_view base = source.substr(source.rfind('/') + 1);
    // Only the last dot counts: "/a/talk.v2.mp4" gives the base "talk.v2".
    if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos) {
        base = base.substr(0, dot);
    }
    std::string name = l10n::format("file.suffix", std::string{base});
    name += '.';
    name += extension;
    return name;
}

std::string formatTime(double seconds) {
    // Values a caller should never pass are shown as zero rather than as garbage.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 9.0e15) {
        seconds = 0.0;
    }
    // Rounding comes before the split into units, so that a carry reaches them all: 59.6 becomes
    // 60 and prints "1:00", and 3599.5 becomes 3600 and prints "1:00:00". The upper limit above
    // keeps the cast within 64 bits.
    const auto s = static_cast<std::int64_t>(std::round(seconds));
    char buffer[48];
    if (s < 3600) {
        std::snprintf(buffer, sizeof buffer, "%d:%02d", static_cast<int>((s % 3600) / 60),
                      static_cast<int>(s % 60));
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%02d:%02d", static_cast<long long>(s / 3600),
                      static_cast<int>((s % 3600) / 60), static_cast<int>(s % 60));
    }
    return buffer;
}

} // namespace sorvane
