/*
 * Translates between a plain Preferences value and the "pref." keys of a store. Reading goes
 * through number(), boolean() and storedSensitivity(), which turn an absent key into nothing or a
 * fallback, so read() has a value for each setting whatever the store holds. The key strings are
 * spelled out once for reading and again in write(), so a renamed key must be changed in both
 * places.
 */
#include "prefs/Prefs.h"

#include <algorithm>
#include <cmath>

namespace sorvane::Prefs {

std::optional<double> number(const PreferenceStore& store, const QString& key) {
    const std::optional<QVariant> value = store.value(key);
    if (!value) {
        return std::nullopt;
    }
    // toDouble() gives 0 for anything that does not read as a number.
    return value->toDouble();
}

bool boolean(const PreferenceStore& store, const QString& key, bool fallback) {
    const std::optional<QVariant> value = store.value(key);
    if (!value) {
        return fallback;
    }
    if (value->typeId() == QMetaType::Bool) {
        return value->toBool();
    }
    // QVariant::toBool() would take almost any text as true, so the text is compared exactly:
    // "false" gives false, while "1" or "TRUE" gives the fallback.
    if (value->typeId() == QMetaType::QString || value->typeId() == QMetaType::QByteArray) {
        const QString text = value->toString();
        if (text == u"true") {
            return true;
        }
        if (text == u"false") {
            return false;
        }
    }
    return fallback;
}

std::optional<Sensitivity> storedSensitivity(const PreferenceStore& store) {
    const std::optional<QVariant> value = store.value(QStringLiteral("pref.sensitivity"));
    if (!value) {
        return std::nullopt;
    }
    // The string view below points into these bytes, so they need a named variable that outlives
    // the call.
    const QByteArray raw = value->toString().toUtf8();
    return sensitivityFromRaw(std::string_view{raw.constData(), static_cast<size_t>(raw.size())});
}

Preferences read(const PreferenceStore& store) {
    Preferences read;
    read.sensitivity = storedSensitivity(store).value_or(Sensitivity::standard);
    read.settings = TambleSettings{
        .thresholdDB =
            number(store, QStringLiteral("pref.thresholdDB")).value_or(kStandardPreset.thresholdDB),
        .minPause =
            number(store, QStringLiteral("pref.minPause")).value_or(kStandardPreset.minPause),
        .padding = number(store, QStringLiteral("pref.padding")).value_or(kStandardPreset.padding),
        .frameAccurate = boolean(store, QStringLiteral("pref.frameAccurate"), true),
    };
    const std::optional<QVariant> handling = store.value(QStringLiteral("pref.pauseHandling"));
    read.settings.pauseHandling = handling && handling->toString() == u"shorten"
                                      ? PauseHandling::shorten
                                      : PauseHandling::remove;
    // Lengths out of range (a hand-edited file) are brought back into it.
    const auto within = [&](const char* key, double fallback, double lower, double upper) {
        // A value_or() fallback covers the absent key only: text that is not a number arrives as 0
        // and is then clamped like a real 0.
        const double value = number(store, QString::fromLatin1(key)).value_or(fallback);
        // The finite check must come first, because std::clamp passes NaN through unchanged. A
        // stored "inf" therefore gives the fallback, not the upper bound.
        return std::isfinite(value) ? std::clamp(value, lower, upper) : fallback;
    };
    read.settings.shortenTo = within("pref.shortenTo", kDefaultShortenedPause,
                                     kShortestShortenedPause, kLongestShortenedPause);
    // Fallback and lower bound are both 0, so an absent key, -2 and "nan" all read as 0.
    read.settings.dropSoundsShorterThan =
        within("pref.dropSoundsShorterThan", 0.0, 0.0, kLongestDroppedSound);
    read.skipPausesInPreview = boolean(store, QStringLiteral("pref.skipPausesInPreview"), true);
    return read;
}

// Stores the lengths as given; the ranges are applied in read(), so a shortenTo or
// dropSoundsShorterThan outside its range comes back changed.
void write(PreferenceStore& store, const Preferences& preferences) {
    const TambleSettings& settings = preferences.settings;
    // This text must be one that sensitivityFromRaw() accepts, or the preset reads back as
    // standard.
    const std::string_view raw = rawValue(preferences.sensitivity);
    store.setValue(QStringLiteral("pref.sensitivity"),
                   QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
    store.setValue(QStringLiteral("pref.thresholdDB"), settings.thresholdDB);
    store.setValue(QStringLiteral("pref.minPause"), settings.minPause);
    store.setValue(QStringLiteral("pref.padding"), settings.padding);
    store.setValue(QStringLiteral("pref.frameAccurate"), settings.frameAccurate);
    store.setValue(QStringLiteral("pref.pauseHandling"),
                   settings.pauseHandling == PauseHandling::shorten ? QStringLiteral("shorten")
                                                                    : QStringLiteral("remove"));
    store.setValue(QStringLiteral("pref.shortenTo"), settings.shortenTo);
    store.setValue(QStringLiteral("pref.dropSoundsShorterThan"), settings.dropSoundsShorterThan);
    store.setValue(QStringLiteral("pref.skipPausesInPreview"), preferences.skipPausesInPreview);
}

} // namespace sorvane::Prefs
