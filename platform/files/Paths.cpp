#include "platform/files/Paths.h"

#include <QFile>

namespace sorvane::files {

std::filesystem::path toFsPath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path{std::string{bytes.constData(), static_cast<size_t>(bytes.size())}};
}

QString fromFsPath(const std::filesystem::path& path) {
    const std::string& native = path.native();
    return QFile::decodeName(QByteArray{native.data(), static_cast<qsizetype>(native.size())});
}

} // namespace sorvane::files
