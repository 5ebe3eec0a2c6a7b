#pragma once
// The real preference store: QSettings in the native format (an INI file on Linux),
// organisation and application "Sorvane", so by default ~/.config/Sorvane/Sorvane.conf
// (under XDG_CONFIG_HOME). The file can be named instead, so that tests use a scratch
// location. QSettings writes on its own schedule and when the store goes away.
// The INI format keeps every value as text: a Boolean comes back as "true" or "false"
// and a number as its decimal spelling once the file has been read again. GUI thread.

#include "platform/settings/PreferenceStore.h"

#include <QSettings>

#include <memory>

namespace sorvane {

class QSettingsStore final : public PreferenceStore {
public:
    // The user's store at its usual place.
    QSettingsStore();
    // A store kept in the file at `path`.
    explicit QSettingsStore(const QString& path);

    [[nodiscard]] std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;

    // Writes pending changes now; tests use it before reading the file back.
    void sync();
    [[nodiscard]] QString fileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace sorvane
