#pragma once
// A preference store that keeps its values in memory only: for tests and for runs that
// must not touch the user's settings. GUI thread.

#include "platform/settings/PreferenceStore.h"

#include <QHash>

namespace sorvane {

class MemoryStore final : public PreferenceStore {
public:
    [[nodiscard]] std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;

    // Direct access for tests: removes a key, and lists what is stored.
    void remove(const QString& key);
    [[nodiscard]] const QHash<QString, QVariant>& values() const { return m_values; }

private:
    QHash<QString, QVariant> m_values;
};

} // namespace sorvane
