#include "batch/BatchItem.h"

#include "model/TemporaryName.h"

#include <algorithm>

namespace sorvane {

QString pathExtension(const QString& path) {
    QString name = path;
    while (name.endsWith(QLatin1Char('/')) && name.size() > 1) {
        name.chop(1);
    }
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return {};
    }
    return name.mid(dot + 1);
}

bool isSupportedMedia(const QString& path) {
    // A temporary file of an export (one a killed run may have left) is never a
    // recording, whatever its extension.
    const QByteArray name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8();
    if (isTemporaryName(std::string_view{name.constData(), static_cast<size_t>(name.size())})) {
        return false;
    }
    const QByteArray ext = pathExtension(path).toLower().toUtf8();
    const std::string_view view{ext.constData(), static_cast<size_t>(ext.size())};
    return std::find(supportedExtensions.begin(), supportedExtensions.end(), view) !=
           supportedExtensions.end();
}

} // namespace sorvane
