/*
 * Keeps preferences in a hash that lives as long as the store object; setting a key again
 * overwrites it, and an absent key reads as nothing.
 */
#include "platform/settings/MemoryStore.h"

namespace sorvane {

std::optional<QVariant> MemoryStore::value(const QString& key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void MemoryStore::setValue(const QString& key, const QVariant& value) {
    m_values.insert(key, value);
}

void MemoryStore::remove(const QString& key) {
    m_values.remove(key);
}

} // namespace sorvane
