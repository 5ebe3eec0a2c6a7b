#pragma once
// The per-user preference store: flat keys with values. The real store is QSettings
// (organisation and application "Sorvane", native format) at an injectable location;
// tests use an in-memory store. GUI thread.

#include <QString>
#include <QVariant>

#include <optional>

namespace sorvane {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    // The stored value, or nothing when the key is absent.
    [[nodiscard]] virtual std::optional<QVariant> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
};

} // namespace sorvane
