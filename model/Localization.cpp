/*
 * Looks up user-visible texts by key in a sorted constant table and fills their printf-style
 * placeholders. A formatted text goes through formatArgs, which finds the entry and hands its text
 * to fill; fill compares the signature of the format with the kinds of the arguments and builds
 * the output only when they agree. parse is the one place that knows the placeholder syntax, and
 * both signature and fill work from its list. Failures are not thrown: a missing key or a mismatch
 * ends with the key itself as the visible text. The functions share nothing but the constant
 * table.
 */
#include "model/Localization.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace sorvane::l10n {

namespace {

// Kept in key order so lookups can bisect.
constexpr std::array kTable = std::to_array<Entry>({
    {"Sorvane", "Sorvane"},
    {"about.close", "Close"},
    {"about.credits", "Pauses removed with Sorvane so far: %s."},
    {"about.menu", "About Sorvane"},
    {"about.version", "Version %s"},
    {"advanced.dropSounds", "Drop sounds shorter than"},
    {"advanced.dropSounds.help",
     "Cuts a cough or a click that stands alone between two cut pauses, together with them."},
    {"advanced.dropSounds.off", "Off"},
    {"advanced.minPause", "Shortest pause"},
    {"advanced.padding", "Breathing room"},
    {"advanced.save", "Save mode"},
    {"advanced.save.accurate", "Exact cuts"},
    {"advanced.save.fast", "Fast"},
    {"advanced.save.help",
     "Exact cuts re-encode the recording and cut at every pause precisely. Fast copies the "
     "streams unchanged, which is much quicker, but video can only be cut at key frames."},
    {"advanced.threshold", "Silence below"},
    {"batch.clear", "Clear"},
    {"batch.fail.cancelled", "Stopped"},
    {"batch.list.name", "Files in the batch"},
    {"batch.list.scroll", "Scroll the batch list"},
    {"batch.row.analyzing", "Finding pauses…"},
    {"batch.row.percent", "%d %%"},
    {"batch.row.removed", "−%d %%"},
    {"batch.row.waiting", "Waiting"},
    {"batch.run", "Shorten All"},
    {"batch.shorten", "Shorten to %s s"},
    {"batch.skip.allSilent", "Silent throughout"},
    {"batch.skip.alreadyShortened", "Already shortened"},
    {"batch.skip.noAudio", "No sound track"},
    {"batch.skip.noPauses", "No pauses to remove"},
    {"batch.stop", "Stop"},
    {"batch.summary.done", "Done: %d"},
    {"batch.summary.files", "Files: %d"},
    {"batch.summary.skipped", "Skipped or failed: %d"},
    {"batch.title", "Batch"},
    {"diag.audioFormat", "the sound cannot be decoded into the measuring format"},
    {"diag.audioRead", "the sound could not be read"},
    {"diag.composition", "the shortened sound track could not be assembled"},
    {"diag.isSource", "it would replace the recording it is made from"},
    {"diag.noEncoder", "no encoder is available for this kind of file"},
    {"diag.notAFile", "it is not a regular file"},
    {"diag.picture", "it is a picture, not a sound or video recording"},
    {"diag.tooLong", "it claims to last more than 100 hours, longer than Sorvane measures"},
    {"diag.tooManyTracks", "it has too many tracks: Sorvane mixes at most 32 sound tracks"},
    {"diag.truncated", "the file ends before its sound does; it may be incomplete"},
    {"diag.unknown", "an unknown error occurred while writing"},
    {"diag.unsupportedFormat", "it is not a kind of sound or video recording Sorvane can open"},
    {"diag.zeroDuration", "the recording has no length"},
    {"error.allSilent", "The recording is silent from start to end."},
    {"error.cancelled", "Cancelled."},
    {"error.cutList", "The cut list could not be written: %s."},
    {"error.exportFailed", "The shortened file could not be written: %s."},
    {"error.noAudio", "The file has no sound track."},
    {"error.noVideo", "The file has no video track."},
    {"error.overwrite",
     "The shortened copy cannot replace the original recording. Choose another name."},
    {"error.unreadable", "The file cannot be read: %s."},
    {"failure.allSilent",
     "This recording is silent from start to end; there is nothing to shorten."},
    {"failure.damaged", "This file looks damaged or incomplete; Sorvane could not read its sound."},
    {"failure.noSound",
     "This file has no sound, so there are no pauses to cut. Choose a recording with sound."},
    {"failure.notMedia",
     "This is not a recording Sorvane can open. Choose an audio or video file."},
    {"failure.other", "Sorvane could not finish measuring this recording. Try again; if it fails "
                      "again, restart Sorvane."},
    {"failure.overwrite",
     "The shortened copy cannot replace the original recording. Save it under another name."},
    {"failure.save", "The shortened file could not be written. Check that the folder has room and "
                     "can be written to, then save again."},
    {"failure.save.notAFile",
     "The chosen destination is not a regular file. Save under another name."},
    {"failure.tooManyTracks",
     "This recording has too many tracks: Sorvane mixes at most 32 sound tracks."},
    {"file.suffix", "%s (shortened)"},
    {"header.otherFile", "Open Another…"},
    {"intake.clearBatch.clear", "Clear List and Open"},
    {"intake.clearBatch.keep", "Keep the List"},
    {"intake.clearBatch.message", "%s opens on its own. The batch list on screen is cleared first; "
                                  "its files stay where they are."},
    {"intake.clearBatch.title", "Clear the batch list to open this file?"},
    {"menu.edit", "&Edit"},
    {"menu.edit.cutAll", "Cut All Pauses"},
    {"menu.edit.redo", "Redo"},
    {"menu.edit.restoreAll", "Restore All Pauses"},
    {"menu.edit.undo", "Undo"},
    {"menu.file", "&File"},
    {"menu.file.close", "Close"},
    {"menu.file.exportCuts", "Export Cut List…"},
    {"menu.file.open", "Open…"},
    {"menu.file.quit", "Quit"},
    {"menu.file.recent", "Open Recent"},
    {"menu.file.save", "Save…"},
    {"menu.help", "&Help"},
    {"menu.help.shortcuts", "Keyboard Shortcuts"},
    {"menu.view", "&View"},
    {"menu.view.fit", "Show Whole Recording"},
    {"menu.view.zoomIn", "Zoom In"},
    {"menu.view.zoomOut", "Zoom Out"},
    {"notify.batch.body", "Shortened files: %d"},
    {"notify.batch.title", "Batch finished"},
    {"notify.video.body", "%s is ready, %s shorter."},
    {"notify.video.title", "Shortened file saved"},
    {"panel.cuts.audacity", "Audacity labels of the removed stretches (*.txt)"},
    {"panel.cuts.edl", "CMX 3600 EDL (*.edl)"},
    {"panel.cuts.fcp7xml", "Final Cut Pro 7 XML: Premiere Pro, Resolve, Kdenlive (*.xml)"},
    {"panel.cuts.fcpxml", "FCPXML 1.9: Final Cut Pro, Resolve (*.fcpxml)"},
    {"panel.cuts.json", "Sorvane cut list (*.json)"},
    {"panel.cuts.message", "Export the cut list for another editor"},
    {"panel.cuts.mlt", "MLT XML: Kdenlive, Shotcut (*.mlt)"},
    {"panel.open.filter.all", "All files (%s)"},
    {"panel.open.filter.media", "Audio and video (%s)"},
    {"panel.open.message", "Choose a recording, several recordings or a folder"},
    {"panel.save.audio", "Save the shortened audio"},
    {"panel.save.video", "Save the shortened video"},
    {"pauseList.listen.help", "Listen from just before this pause"},
    {"pauseList.title", "Pauses"},
    {"pauses.help",
     "Removing cuts each pause down to the breathing room; shortening keeps part of every pause "
     "so that speech keeps its rhythm."},
    {"pauses.remove", "Remove"},
    {"pauses.shorten", "Shorten"},
    {"pauses.shortenTo", "Shorten to"},
    {"pauses.title", "Pauses"},
    {"preview.pause", "Pause"},
    {"preview.picture", "Preview picture"},
    {"preview.play", "Play"},
    {"preview.play.help", "Plays or pauses the preview (Space)"},
    {"preview.position", "Position in the recording"},
    {"preview.skipPauses", "Skip pauses"},
    {"preview.skipPauses.help",
     "Play the preview as the saved file will sound, without the cut pauses"},
    {"result.allKept", "Every pause is kept; nothing would be removed."},
    {"result.analyzing", "Finding pauses…"},
    {"result.back", "Back to the Pauses"},
    {"result.cancel", "Cancel"},
    {"result.details", "Details"},
    {"result.details.help", "Shows the technical description of the failure"},
    {"result.details.hide", "Hide Details"},
    {"result.done", "Saved %s (%s)"},
    {"result.exportCuts", "Export Cut List…"},
    {"result.exportCuts.help", "Write the keeps for another editor to finish the edit"},
    {"result.failed", "Something went wrong."},
    {"result.found", "Pauses found: %d"},
    {"result.hero.help", "How much shorter the saved file will be"},
    {"result.hero.percent", "−%d%%"},
    {"result.noPauses", "No pauses found in this recording."},
    {"result.open", "Open"},
    {"result.retry", "Try Again"},
    {"result.revealFinder", "Show in Folder"},
    {"result.save.audio", "Save Audio…"},
    {"result.save.video", "Save Video…"},
    {"result.saving.audio", "Saving audio…"},
    {"result.saving.percent", "%d %%"},
    {"result.saving.video", "Saving video…"},
    {"saved.hours", "%s h"},
    {"saved.minutes", "%s min"},
    {"saved.seconds", "%s s"},
    {"sensitivity.aggressive", "Tight"},
    {"sensitivity.aggressive.hint", "Removes even short breaths between sentences."},
    {"sensitivity.custom", "Custom"},
    {"sensitivity.custom.hint", "Set the threshold, shortest pause and breathing room yourself."},
    {"sensitivity.delicate", "Gentle"},
    {"sensitivity.delicate.hint", "Removes only long pauses and keeps a natural rhythm."},
    {"sensitivity.standard", "Standard"},
    {"sensitivity.standard.hint", "Removes the pauses most listeners notice."},
    {"sensitivity.title", "Sensitivity"},
    {"shortcuts.close", "Close the file or the batch list"},
    {"shortcuts.open", "Open a recording, several or a folder"},
    {"shortcuts.pauses", "In the timeline: previous or next pause"},
    {"shortcuts.play", "Play or pause the preview"},
    {"shortcuts.quit", "Quit Sorvane"},
    {"shortcuts.redo", "Redo"},
    {"shortcuts.return", "Save, or start the batch"},
    {"shortcuts.save", "Save the shortened file"},
    {"shortcuts.step", "Step the preview back or forward 5 seconds"},
    {"shortcuts.tab", "Move between controls; into the timeline"},
    {"shortcuts.title", "Keyboard Shortcuts"},
    {"shortcuts.toggle", "In the timeline: keep or cut the focused pause"},
    {"shortcuts.undo", "Undo restoring or cutting pauses"},
    {"shortcuts.zoom", "Zoom in, zoom out, show the whole recording"},
    {"shortcuts.zoomWheel", "Zoom the timeline around the pointer"},
    {"shortcuts.zoomWheel.keys", "Ctrl + wheel"},
    {"timeline.fit", "Show all"},
    {"timeline.fit.help", "Show the whole recording (0)"},
    {"timeline.help", "Tab here, then N and P or the arrow keys move between pauses; Space or "
                      "Enter keeps or cuts the pause."},
    {"timeline.legend.cut", "Cut"},
    {"timeline.legend.keep", "Kept"},
    {"timeline.legend.restored", "Restored"},
    {"timeline.name", "Pauses on the timeline"},
    {"timeline.overview.name", "Whole recording"},
    {"timeline.pause.cut", "cut"},
    {"timeline.pause.kept", "kept"},
    {"timeline.pause.name", "Pause %d of %d, %s to %s, %s"},
    {"timeline.pauseButton.help", "Click to keep this pause, click again to cut it"},
    {"timeline.pausesCount", "All pauses (%d)…"},
    {"timeline.reset", "Cut all again"},
    {"timeline.scroll.name", "Scroll the timeline"},
    {"unit.db", "%s dB"},
    {"unit.seconds", "%s s"},
    {"welcome.batchHint", "Drop several files or a folder to shorten them all at once."},
    {"welcome.pick", "Choose a Recording…"},
    {"welcome.saved", "%s of pauses removed so far"},
    {"welcome.subtitle",
     "Drop an audio or video recording here.\nSorvane finds the pauses and cuts them out."},
    {"welcome.title", "Cut the pauses out"},
    {"window.scroll", "Scroll the window"},
});

} // namespace

// The span refers to constant static data, so it stays valid for the whole run and its rows come
// in key order.
std::span<const Entry> table() {
    return kTable;
}

namespace {
// Bisects by plain byte order, in which capitals come before lower-case letters and a dot before
// both: "timeline.pause.name" precedes "timeline.pauseButton.help", and a key precedes its own
// longer forms. A new row has to go in at its place in that order, or lookups can miss it and its
// neighbours, and the key would show instead of the text.
const Entry* find(std::string_view key) {
    const auto it = std::lower_bound(kTable.begin(), kTable.end(), key,
                                     [](const Entry& e, std::string_view k) { return e.key < k; });
    // lower_bound stops at the first key not less than the wanted one. For an absent key that is
    // the next larger key or the end, so both checks are needed.
    if (it != kTable.end() && it->key == key) {
        return &*it;
    }
    return nullptr;
}

// One parsed placeholder. begin and end are byte offsets into the format, end being one past the
// last character, so that fill can copy the literal text between two placeholders unchanged. In
// "%d %%" the first covers 0 to 2 with position 1, the second 3 to 5 with position 0.
struct Placeholder {
    std::size_t begin;
    std::size_t end;
    int position; // 1-based argument, 0 for "%%"
    // 's', 'd', or '%' for a literal percent sign, which takes no argument.
    char kind;
};

// Parses every placeholder; returns false on anything but %s, %d, %%, %N$s, %N$d.
bool parse(std::string_view format, std::vector<Placeholder>& out) {
    // The argument number the next placeholder without an explicit position gets.
    int next = 1;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Scanning by bytes is fine for UTF-8 texts: a '%' byte cannot occur inside a multi-byte
        // character such as the ellipsis.
        if (format[i] != '%') {
            continue;
        }
        const std::size_t begin = i;
        // A lone '%' at the end of the format is malformed.
        if (++i >= format.size()) {
            return false;
        }
        if (format[i] == '%') {
            out.push_back({begin, i + 1, 0, '%'});
            continue;
        }
        // The counter also advances for a placeholder with an explicit position. In "%2$s %s" both
        // therefore mean argument 2, argument 1 stays unused, and signature rejects the format.
        int position = next++;
        // Explicit positions are one digit, 1 to 9. "%0$s" and "%10$s" fail this test and are then
        // refused below, because a digit is not a valid kind. Placeholders without a position may
        // run past nine.
        if (format[i] >= '1' && format[i] <= '9' && i + 1 < format.size() && format[i + 1] == '$') {
            position = format[i] - '0';
            // Steps over the digit and the '$' to the kind letter; a format that ends there, such
            // as "%1$", is malformed.
            i += 2;
            if (i >= format.size()) {
                return false;
            }
        }
        // Widths, precisions and other printf conversions end here, so "%5d" or "%.1f" makes the
        // whole format malformed. Numbers that need decimals have to arrive as ready-made text for
        // "%s".
        if (format[i] != 's' && format[i] != 'd') {
            return false;
        }
        out.push_back({begin, i + 1, position, format[i]});
    }
    return true;
}
} // namespace

// Returns the stored text as it stands, without reading placeholders: "%%" stays doubled and "%s"
// stays visible. Texts with either of them belong in formatArgs.
std::string text(std::string_view key) {
    if (const Entry* e = find(key)) {
        return std::string{e->text};
    }
    return std::string{key};
}

// Builds one character per argument, indexed by position rather than by order of appearance: "%2$s
// %1$d" gives "ds", the same as "%d %s", so a translation may reorder its arguments without any
// change at the call. "Pause %d of %d, %s to %s, %s" gives "ddsss". A format with no placeholders,
// or with "%%" alone, gives an empty signature, which is valid and matches an empty argument list.
std::string signature(std::string_view format) {
    std::vector<Placeholder> places;
    if (!parse(format, places)) {
        return "?";
    }
    std::string sig;
    for (const Placeholder& p : places) {
        // "%%" uses no argument and so has no place in the signature.
        if (p.position == 0) {
            continue;
        }
        // Blanks stand for arguments not seen yet. For "%2$s %1$d" the string grows to two blanks,
        // becomes " s", then "ds".
        if (sig.size() < static_cast<std::size_t>(p.position)) {
            sig.resize(static_cast<std::size_t>(p.position), ' ');
        }
        char& slot = sig[static_cast<std::size_t>(p.position - 1)];
        // An argument may be used more than once, but only as one kind: "%1$s %1$s" gives "s",
        // while "%1$s %1$d" is malformed.
        if (slot != ' ' && slot != p.kind) {
            return "?";
        }
        slot = p.kind;
    }
    // A blank left over means a gap in the numbering, as in "%2$s" alone, where argument 1 is
    // never used.
    if (sig.find(' ') != std::string::npos) {
        return "?";
    }
    return sig;
}

// An empty result is ambiguous, since a matching format can also produce empty text, for instance
// "%s" with an empty value. Callers that must tell the two apart pass ok, which is set on both
// paths; it may be null.
std::string fill(std::string_view format, const std::vector<Arg>& args, bool* ok) {
    std::vector<Placeholder> places;
    std::string sig = signature(format);
    std::string argSig;
    for (const Arg& a : args) {
        argSig += a.kind;
    }
    // A malformed format has the signature "?", which no list of 's' and 'd' arguments can equal,
    // so it is refused here as well. Equal signatures also guarantee that every position has an
    // argument, which the indexing below relies on. The format is parsed again because signature
    // does not hand out its list of placeholders.
    if (sig != argSig || !parse(format, places)) {
        if (ok) {
            *ok = false;
        }
        return {};
    }
    std::string out;
    // Offset just past the last placeholder copied. With "%d %%" and the value 42, the loop adds
    // "42" and moves to 2, adds the blank and "%" and moves to 5, giving "42 %".
    std::size_t at = 0;
    for (const Placeholder& p : places) {
        out.append(format.substr(at, p.begin - at));
        if (p.position == 0) {
            out += '%';
        } else {
            // Values are inserted as they are and not scanned again, so a file name that contains
            // "%d" or "%%" comes out unchanged.
            out += args[static_cast<std::size_t>(p.position - 1)].value;
        }
        at = p.end;
    }
    // Copies the literal tail. When the format ends with a placeholder, at equals its size, which
    // substr accepts and answers with an empty view.
    out.append(format.substr(at));
    if (ok) {
        *ok = true;
    }
    return out;
}

// With the key "batch.summary.done" and one 'd' argument of value 3 the result is "Done: 3". With
// an 's' argument, or with none, the signatures differ and the key itself is returned.
std::string formatArgs(std::string_view key, const std::vector<Arg>& args) {
    const Entry* e = find(key);
    if (!e) {
        return std::string{key};
    }
    bool ok = false;
    std::string out = fill(e->text, args, &ok);
    // Decided by the flag and not by an empty string, so that a text that is rightly empty is not
    // replaced by its key.
    return ok ? out : std::string{key};
}

} // namespace sorvane::l10n
