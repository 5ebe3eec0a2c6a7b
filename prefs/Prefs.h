#pragma once
// The preferences of the single-file window: detection settings, preset and preview
// option, kept in the per-user preference store under the "pref." keys.
// load() copies the stored values into a model when the model is built, save() writes the
// model's values back. Neither reports anything: an unknown preset name is ignored, an
// absent key falls back to the standard preset's value, a Boolean key holding anything
// but a Boolean (or the text "true" or "false", as text-based stores keep them) reads
// as true, and a number key holding a non-number reads as 0. GUI thread.
//
// The model type needs settings()/setSettings(), sensitivity()/assignSensitivity() and
// skipPausesInPreview()/setSkipPausesInPreview(); every call is one announced change.

#include "model/Records.h"
#include "platform/settings/PreferenceStore.h"

#include <optional>

namespace sorvane::Prefs {

// Absent when the key is not stored; otherwise the value as a number (non-numbers: 0).
[[nodiscard]] std::optional<double> number(const PreferenceStore& store, const QString& key);
// The stored Boolean, or `fallback` when the key is absent or holds another kind.
[[nodiscard]] bool boolean(const PreferenceStore& store, const QString& key, bool fallback);
// The stored preset when its name matches one of the four exactly.
[[nodiscard]] std::optional<Sensitivity> storedSensitivity(const PreferenceStore& store);

// Writes all six keys, whatever changed.
void write(PreferenceStore& store, Sensitivity sensitivity, const TambleSettings& settings,
           bool skipPausesInPreview);

template <class Model> void load(const PreferenceStore& store, Model& model) {
    if (const std::optional<Sensitivity> stored = storedSensitivity(store)) {
        model.assignSensitivity(*stored);
    }
    TambleSettings settings = model.settings();
    settings.thresholdDB = number(store, QStringLiteral("pref.thresholdDB")).value_or(-35.0);
    model.setSettings(settings);
    settings.minPause = number(store, QStringLiteral("pref.minPause")).value_or(0.6);
    model.setSettings(settings);
    settings.padding = number(store, QStringLiteral("pref.padding")).value_or(0.15);
    model.setSettings(settings);
    settings.frameAccurate = boolean(store, QStringLiteral("pref.frameAccurate"), true);
    model.setSettings(settings);
    model.setSkipPausesInPreview(boolean(store, QStringLiteral("pref.skipPausesInPreview"), true));
}

template <class Model> void save(PreferenceStore& store, const Model& model) {
    write(store, model.sensitivity(), model.settings(), model.skipPausesInPreview());
}

} // namespace sorvane::Prefs
