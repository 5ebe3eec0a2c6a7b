/*
 * Runs one export on a background thread and publishes its outcome to whoever holds the session.
 * start() launches run(), which calls runExport() and turns its result or exception into a final
 * status. Cancellation and progress cross threads as atomics, while status, error and written
 * length share one mutex and are set together at the end.
 */
#include "platform/media/ExportSession.h"

#include "platform/media/Exporter.h"
#include "platform/media/MediaInput.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sorvane::media {

namespace {

class ThreadedExportSession final : public ExportSession {
public:
    explicit ThreadedExportSession(ExportRequest request) : m_request{std::move(request)} {}

    ~ThreadedExportSession() override {
        // The thread uses this object's members, so it must end before they are destroyed.
        // Cancelling first keeps the join from waiting for a whole export.
        cancel();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void start() override {
        std::lock_guard lock{m_mutex};
        // A second call finds another status and returns, so a running thread is never
        // overwritten.
        if (m_status != ExportStatus::waiting) {
            return;
        }
        m_status = ExportStatus::exporting;
        m_thread = std::thread{[this] { run(); }};
    }

    // The flag is never cleared: a cancel before start() still counts once the export runs.
    void cancel() override { m_cancelled.store(true); }

    bool waitFor(std::chrono::milliseconds timeout) override {
        std::unique_lock lock{m_mutex};
        return m_ended.wait_for(lock, timeout, [this] { return ended(); });
    }

    // Never 1 here: the one final 1 is the engine's to report, once the file is complete.
    double progress() const override { return m_progress.load(); }

    ExportStatus status() const override {
        std::lock_guard lock{m_mutex};
        return m_status;
    }

    std::optional<MediaError> error() const override {
        std::lock_guard lock{m_mutex};
        return m_error;
    }

    double writtenSeconds() const override {
        std::lock_guard lock{m_mutex};
        return m_written;
    }

private:
    [[nodiscard]] bool ended() const {
        return m_status == ExportStatus::completed || m_status == ExportStatus::failed ||
               m_status == ExportStatus::cancelled;
    }

    void run() {
        ExportStatus status = ExportStatus::completed;
        std::optional<MediaError> error;
        double written = 0.0;
        try {
            written = runExport(m_request,
                                ExportControl{.cancelled = m_cancelled, .progress = m_progress});
        } catch (const ExportCancelled&) {
            status = ExportStatus::cancelled;
        } catch (const MediaError& e) {
            // MediaError is a std::exception too, so this handler must come first to keep the
            // reason code.
            status = ExportStatus::failed;
            error = e;
        } catch (const std::exception& e) {
            status = ExportStatus::failed;
            error = MediaError{e.what()};
        } catch (...) {
            // Nothing describes this failure, so error() stays empty although the status is
            // failed.
            status = ExportStatus::failed;
        }
        // Let go of the input file now rather than when the session goes.
        m_request.input.reset();
        {
            // All three change under one lock, so a caller that sees the export ended also finds
            // its error and length.
            std::lock_guard lock{m_mutex};
            m_status = status;
            m_error = std::move(error);
            m_written = written;
        }
        m_ended.notify_all();
    }

    ExportRequest m_request;
    std::atomic<bool> m_cancelled{false};
    std::atomic<double> m_progress{0.0};
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    ExportStatus m_status{ExportStatus::waiting}; // guarded by m_mutex
    std::optional<MediaError> m_error;            // guarded by m_mutex
    double m_written{0.0};                        // guarded by m_mutex
    std::thread m_thread;
};

} // namespace

std::shared_ptr<ExportSession> makeExportSession(ExportRequest request) {
    // Checked before a session exists, so callers must expect null.
    if (!encodersAvailable(request.preset)) {
        return nullptr;
    }
    return std::make_shared<ThreadedExportSession>(std::move(request));
}

} // namespace sorvane::media
