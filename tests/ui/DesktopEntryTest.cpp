// The launcher entry offers Sorvane for every kind of file it takes in.
#include "batch/BatchItem.h"

#include <QFile>
#include <QMimeDatabase>

#include <algorithm>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

QStringList entryValue(const QString& key) {
    QFile file{QStringLiteral(SORVANE_SOURCE_DIR "/resources/sorvane.desktop")};
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString prefix = key + u'=';
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).split(u';', Qt::SkipEmptyParts);
        }
    }
    return {};
}

TEST(DesktopEntry, ClaimsTheTypeOfEverySupportedExtension) {
    const QStringList claimed = entryValue("MimeType");
    const QMimeDatabase db;
    for (const std::string_view ext : supportedExtensions) {
        const QMimeType type =
            db.mimeTypeForFile(QStringLiteral("x.") + QString::fromLatin1(ext.data(), ext.size()),
                               QMimeDatabase::MatchExtension);
        if (type.isDefault()) {
            continue; // the system has no type for it, so no launcher can claim it here
        }
        QStringList names = type.aliases();
        names.append(type.name());
        const bool covered = std::any_of(names.begin(), names.end(),
                                         [&](const QString& n) { return claimed.contains(n); });
        EXPECT_TRUE(covered) << ext << " is " << type.name().toStdString();
    }
}

} // namespace
} // namespace sorvane
