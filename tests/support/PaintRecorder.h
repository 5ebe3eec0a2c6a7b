#pragma once
// Records the region of every paint event a watched widget receives, for tests and
// benchmarks that check what a change repaints. Install with installEventFilter(). GUI thread.

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

#include <vector>

namespace sorvane::test {

class PaintRecorder : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }
    std::vector<QRegion> regions;
};

} // namespace sorvane::test
