#pragma once
// One file of the batch list and where it stands. Plain values, copied wherever they go.

#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <string_view>
#include <variant>

namespace sorvane {

struct BatchStatus {
    struct Waiting {
        friend bool operator==(const Waiting&, const Waiting&) = default;
    };
    struct Analyzing {
        friend bool operator==(const Analyzing&, const Analyzing&) = default;
    };
    struct Encoding {
        double progress{0.0};
        friend bool operator==(const Encoding&, const Encoding&) = default;
    };
    struct Done {
        double removedFraction{0.0};
        QString output;
        friend bool operator==(const Done&, const Done&) = default;
    };
    struct Skipped {
        QString reason;
        friend bool operator==(const Skipped&, const Skipped&) = default;
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Value = std::variant<Waiting, Analyzing, Encoding, Done, Skipped, Failed>;
};

using BatchItemStatus = BatchStatus::Value;

struct BatchItem {
    QUuid id;
    QString url; // local path of the input file
    BatchItemStatus status{BatchStatus::Waiting{}};

    friend bool operator==(const BatchItem&, const BatchItem&) = default;
};

// The eleven file-name extensions Sorvane takes in, lower case.
inline constexpr std::array<std::string_view, 11> supportedExtensions{
    "mp4", "mov", "m4v", "qt", "mp3", "m4a", "wav", "aac", "aiff", "aif", "caf"};

// The text after the last dot of the last path component; empty when there is no dot.
[[nodiscard]] QString pathExtension(const QString& path);
// Whether the lower-cased extension of the path's name is one of supportedExtensions and
// the name is not that of an export's temporary file (see model/TemporaryName.h).
[[nodiscard]] bool isSupportedMedia(const QString& path);

} // namespace sorvane
