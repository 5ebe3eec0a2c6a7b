#include "app/Cli.h"

#include "app/InterruptWatcher.h"

#include "engine/TambleEngine.h"
#include "engine/TambleError.h"
#include "model/CutList.h"
#include "model/Localization.h"
#include "model/TextEscape.h"
#include "platform/files/SameFile.h"
#include "platform/files/TextFile.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace sorvane {

namespace {

// The report of one run, printed as three lines or as one JSON object.
struct Report {
    const CliRequest& request;
    std::optional<Analysis> analysis{};
    bool written{false};
    std::optional<double> writtenSeconds{}; // how long the written file lasts
    bool cutsWritten{false};
    std::string error{};
};

std::string jsonReport(const Report& r) {
    using text::jsonNumber;
    using text::jsonString;
    std::string out = "{\"input\": " + jsonString(r.request.input.string());
    out += ", \"output\": " +
           (r.written ? jsonString(r.request.output.string()) : std::string{"null"});
    out += ", \"cuts\": " +
           (r.cutsWritten ? jsonString(r.request.cuts->string()) : std::string{"null"});
    if (r.analysis) {
        const Analysis& a = *r.analysis;
        // Once written, what the file really keeps (a fast copy may keep more).
        const double kept = r.writtenSeconds.value_or(keptSeconds(a.keeps));
        const double removed = r.writtenSeconds ? std::max(a.duration - kept, 0.0)
                                                : removedSeconds(a.duration, a.keeps);
        out += ", \"duration\": " + jsonNumber(a.duration) +
               ", \"pauses\": " + std::to_string(a.silences.size()) +
               ", \"removed\": " + jsonNumber(removed) + ", \"kept\": " + jsonNumber(kept) +
               ", \"segments\": " + std::to_string(a.keeps.size());
    }
    if (!r.error.empty()) {
        out += ", \"error\": " + jsonString(r.error);
    }
    return out + "}";
}

int fail(std::ostream& out, Report& report, const std::string& text, int status = 1) {
    report.error = text;
    if (report.request.json) {
        out << jsonReport(report) << '\n';
    } else {
        out << "error: " << text << '\n';
    }
    out.flush();
    return status;
}

} // namespace

std::optional<CliRequest> parseCli(const std::vector<std::string>& args) {
    CliCommand command = parseCommandLine(args);
    if (command.action != CliCommand::Action::run) {
        return std::nullopt;
    }
    return std::move(command.request);
}

int runCLI(const std::vector<std::string>& args, std::ostream& out) {
    return runCLI(args, out, std::cerr);
}

int runCLI(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const CliCommand command = parseCommandLine(args);
    switch (command.action) {
    case CliCommand::Action::help:
        out << cliHelp();
        out.flush();
        return 0;
    case CliCommand::Action::version:
        out << cliVersion() << '\n';
        out.flush();
        return 0;
    case CliCommand::Action::usage:
        if (!command.problem.empty()) {
            out << "error: " << command.problem << '\n';
        }
        out << cliUsage() << '\n';
        out.flush();
        return 2;
    case CliCommand::Action::run:
        break;
    }
    const CliRequest& request = command.request;
    Report report{.request = request};
    // Writing over the input would remove the recording before it is read.
    if (!request.analyzeOnly && files::sameFile(request.input, request.output)) {
        return fail(out, report, l10n::text("error.overwrite"));
    }
    if (request.cuts && files::sameFile(request.input, *request.cuts)) {
        return fail(out, report, l10n::text("error.overwrite"));
    }
    // A destination that cannot be written is reported now, not after the analysis.
    if (!request.analyzeOnly) {
        try {
            TambleEngine::checkDestination(request.output);
        } catch (const std::exception& e) {
            return fail(out, report, userDescription(e));
        }
    }

    TambleEngine engine;
    InterruptWatcher watcher{[&engine] { engine.cancel(); }};
    const auto interruptedStatus = [&] { return 128 + watcher.signal(); };
    const TambleSettings& settings = request.settings;

    try {
        report.analysis = engine.analyze(request.input, settings);
    } catch (const std::exception& e) {
        return fail(out, report, userDescription(e), watcher.signal() ? interruptedStatus() : 1);
    }
    if (watcher.signal()) {
        return fail(out, report, TambleError::cancelled().description(), interruptedStatus());
    }
    const Analysis& analysis = *report.analysis;

    if (!request.json && !request.quiet) {
        const double kept = keptSeconds(analysis.keeps);
        out << "duration: " << formatTime(analysis.duration) << '\n';
        out << "pauses:   " << analysis.silences.size() << ", removing "
            << formatTime(removedSeconds(analysis.duration, analysis.keeps)) << '\n';
        out << "keeping:  " << formatTime(kept) << " across " << analysis.keeps.size()
            << " segments\n";
        out.flush();
        // Nobody reads any more (the other end of a pipe closed): stop like on an
        // interrupt.
        if (!out && watcher.lostReader()) {
            return fail(out, report, TambleError::cancelled().description(), interruptedStatus());
        }
    }

    // The cut list goes first: an editor can use it even when writing the media fails.
    if (request.cuts) {
        std::error_code ec;
        std::filesystem::path source = std::filesystem::absolute(request.input, ec);
        if (ec) {
            source = request.input;
        }
        try {
            files::writeTextFile(
                *request.cuts,
                writeCutList(makeCutList(source.lexically_normal().string(), analysis, settings),
                             request.cutsFormat));
            report.cutsWritten = true;
        } catch (const std::exception& e) {
            return fail(out, report, l10n::format("error.cutList", e.what()));
        }
        if (!request.json && !request.quiet) {
            out << "cuts:     " << request.cuts->string() << '\n';
            out.flush();
        }
    }
    if (request.analyzeOnly) {
        if (request.json) {
            out << jsonReport(report) << '\n';
            out.flush();
        }
        return 0;
    }

    std::ostream& progress = request.json ? err : out;
    const bool showProgress = !request.quiet;
    bool progressShown = false;
    double written = 0.0;
    try {
        written =
            engine.encode(request.input, request.output, analysis, settings, [&](double fraction) {
                if (!showProgress) {
                    return;
                }
                progressShown = true;
                char line[32];
                std::snprintf(line, sizeof line, "\r%5.1f%%", fraction * 100.0);
                progress << line;
                progress.flush();
                if (!progress) {
                    watcher.lostReader();
                }
                // A signal that came just as the writing began must still stop it.
                if (watcher.signal() != 0) {
                    engine.cancel();
                }
            });
    } catch (const std::exception& e) {
        // The error goes on a line of its own, not after the progress figure.
        if (progressShown) {
            progress << '\n';
            progress.flush();
        }
        return fail(out, report, userDescription(e), watcher.signal() ? interruptedStatus() : 1);
    }
    report.written = true;
    report.writtenSeconds = written;
    if (request.json) {
        if (progressShown) {
            progress << '\n';
            progress.flush();
        }
        out << jsonReport(report) << '\n';
    } else if (!request.quiet) {
        // A fast copy starts its cuts at key frames and may keep more than the report
        // above said; when it shows, the file's real figures come on a line of their own.
        const std::string removed = formatTime(removedSeconds(analysis.duration, analysis.keeps));
        const std::string reallyRemoved = formatTime(std::max(analysis.duration - written, 0.0));
        if (reallyRemoved != removed) {
            out << "\rcopied:   removing " << reallyRemoved << ", keeping " << formatTime(written)
                << " (cuts start at key frames)\n";
        }
        out << "\rdone: " << request.output.string() << '\n';
    }
    out.flush();
    return 0;
}

} // namespace sorvane
