/*
 * Passes each call to the one QSettings object the store owns; a written value stays in memory
 * until sync() or QSettings' own later flush puts it in the file.
 */
#include "platform/settings/QSettingsStore.h"

namespace sorvane {

QSettingsStore::QSettingsStore()
    : m_settings{std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Sorvane"),
                                             QStringLiteral("Sorvane"))} {}

QSettingsStore::QSettingsStore(const QString& path)
    : m_settings{std::make_unique<QSettings>(path, QSettings::NativeFormat)} {}

std::optional<QVariant> QSettingsStore::value(const QString& key) const {
    // QSettings::value() gives an invalid QVariant for an absent key, so absence has to be checked
    // separately to be returned as nothing.
    if (!m_settings->contains(key)) {
        return std::nullopt;
    }
    return m_settings->value(key);
}

void QSettingsStore::setValue(const QString& key, const QVariant& value) {
    m_settings->setValue(key, value);
}

void QSettingsStore::sync() {
    m_settings->sync();
}

QString QSettingsStore::fileName() const {
    return m_settings->fileName();
}

} // namespace sorvane
