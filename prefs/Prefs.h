#pragma once
// The preferences of the single-file window: detection settings, preset and preview
// option, kept in the per-user preference store under the "pref." keys.
// read() gives the stored values as a plain value, which the model applies with its own
// announced writes when it is built; write() stores such a value back. Neither reports
// anything: an unknown preset name reads as the standard preset, an absent key as the
// standard preset's value, a Boolean key holding anything but a Boolean (or the text
// "true" or "false", as text-based stores keep them) reads as true, and a number key
// holding a non-number reads as 0. A pause handling other than "shorten" reads as
// removing; the shortened pause's length and the dropped sounds' limit are brought into
// their ranges. GUI thread.

#include "model/Records.h"
#include "platform/settings/PreferenceStore.h"

#include <optional>

namespace sorvane::Prefs {

// The stored values.
struct Preferences {
    Sensitivity sensitivity{Sensitivity::standard};
    TambleSettings settings{};
    bool skipPausesInPreview{true};

    friend bool operator==(const Preferences&, const Preferences&) = default;
};

// Absent when the key is not stored; otherwise the value as a number (non-numbers: 0).
[[nodiscard]] std::optional<double> number(const PreferenceStore& store, const QString& key);
// The stored Boolean, or `fallback` when the key is absent or holds another kind.
[[nodiscard]] bool boolean(const PreferenceStore& store, const QString& key, bool fallback);
// The stored preset when its name matches one of the four exactly.
[[nodiscard]] std::optional<Sensitivity> storedSensitivity(const PreferenceStore& store);

[[nodiscard]] Preferences read(const PreferenceStore& store);
// Writes every key, whatever changed.
void write(PreferenceStore& store, const Preferences& preferences);

} // namespace sorvane::Prefs
