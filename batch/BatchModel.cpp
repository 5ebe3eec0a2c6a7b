#include "batch/BatchModel.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace sorvane {

BatchModel::BatchModel(QObject* parent) : QObject{parent} {}

BatchModel::BatchModel(Services services, QObject* parent)
    : QObject{parent}, m_services{std::move(services)} {}

BatchModel::~BatchModel() = default;

void BatchModel::setItemList(std::vector<BatchItem> items) {
    m_items = std::move(items);
    emit itemsChanged();
}

void BatchModel::setRunning(bool running) {
    m_isRunning = running;
    emit isRunningChanged();
}

void BatchModel::setSensitivity(Sensitivity sensitivity) {
    m_sensitivity = sensitivity;
    emit sensitivityChanged();
}

void BatchModel::setItems(const QStringList& paths) {
    if (m_isRunning) {
        return;
    }
    QStringList collected;
    for (const QString& path : paths) {
        const QFileInfo info{path};
        if (!info.exists()) {
            continue;
        }
        if (info.isDir()) {
            // Direct entries only, hidden ones included, in the order the system lists them.
            const QDir dir{path};
            const QStringList names =
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                              QDir::Unsorted);
            for (const QString& name : names) {
                if (isSupportedMedia(name)) {
                    collected.append(dir.filePath(name));
                }
            }
        } else if (isSupportedMedia(path)) {
            collected.append(path);
        }
    }
    std::vector<BatchItem> items;
    QSet<QString> seen;
    for (const QString& path : collected) {
        if (seen.contains(path)) {
            continue;
        }
        seen.insert(path);
        items.push_back(BatchItem{QUuid::createUuid(), path, BatchStatus::Waiting{}});
    }
    setItemList(std::move(items));
}

void BatchModel::clear() {
    if (m_isRunning) {
        return;
    }
    setItemList({});
}

} // namespace sorvane
