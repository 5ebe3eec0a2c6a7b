#pragma once
// The desktop's shared list of recently used files (freedesktop recently-used.xbel),
// written atomically with the entries of other programs preserved. GUI thread.

#include <QString>

namespace sorvane {

class RecentDocuments {
public:
    virtual ~RecentDocuments() = default;
    virtual void noteNewRecentDocument(const QString& path) = 0;
};

} // namespace sorvane
