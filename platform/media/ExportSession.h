#pragma once
// An export in flight. The engine keeps the running session in a slot so that cancel()
// from another thread can reach it.

namespace sorvane::media {

class ExportSession {
public:
    virtual ~ExportSession() = default;
    // Asks the export to stop as soon as it can; returns at once; any thread.
    virtual void cancel() = 0;
};

} // namespace sorvane::media
