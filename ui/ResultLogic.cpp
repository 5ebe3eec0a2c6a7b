/*
 * Turns an analysis and a progress value into the numbers, yes/no answers and localized texts a
 * result view needs. The figures build on one another: canSave and heroPercent start from the
 * seconds removed, and summaryKind from canSave, so a percentage or a "found" summary cannot
 * appear while saving is refused. Percentages, whether of the share removed or of saving progress,
 * go through wholePercent and so are cut the same way.
 */
#include "ui/ResultLogic.h"

#include "model/Localization.h"
#include "ui/Text.h"

#include <QFileInfo>

#include <cmath>

namespace sorvane::ui {

int wholePercent(double fraction) {
    // Casting NaN or an infinity to int is undefined, so those count as 0.
    if (!std::isfinite(fraction)) {
        return 0;
    }
    // A nudge far below one hundredth of a percent absorbs the binary error of fractions
    // such as 0.29 (28.999999999999996 %) without lifting 0.999 to 100.
    const double percent = fraction * 100.0;
    // The nudge takes the sign of the value, so both sides of zero behave alike: 0.29 gives 29 and
    // -0.29 gives -29.
    return static_cast<int>(std::trunc(percent + (percent >= 0 ? 1e-9 : -1e-9)));
}

double removedSeconds(const std::optional<Analysis>& analysis) {
    return analysis ? sorvane::removedSeconds(analysis->duration, analysis->keeps) : 0.0;
}

bool canSave(const std::optional<Analysis>& analysis) {
    return removedSeconds(analysis) >= 0.01;
}

std::optional<int> heroPercent(const std::optional<Analysis>& analysis) {
    // Without an analysis canSave is already false, so the || stops before the dereference. A tiny
    // share still gives a number: 0.02 s out of 100 s is 0, not nullopt.
    if (!canSave(analysis) || analysis->duration <= 0) {
        return std::nullopt;
    }
    return wholePercent(removedSeconds(analysis) / analysis->duration);
}

Summary summaryKind(const std::optional<Analysis>& analysis) {
    if (!analysis) {
        return Summary::none;
    }
    if (analysis->silences.empty()) {
        return Summary::noPauses;
    }
    // Pauses exist here, so too little removed means they are kept.
    return canSave(analysis) ? Summary::found : Summary::allKept;
}

bool analysisIndeterminate(double analysisProgress) {
    return analysisProgress <= 0.01;
}

QString foundText(const Analysis& analysis) {
    return qtext(l10n::format("result.found", static_cast<int>(analysis.silences.size())));
}

QString lengthsText(const Analysis& analysis) {
    return qtext(formatTime(analysis.duration) + " → " + formatTime(keptSeconds(analysis.keeps)));
}

QString heroText(int percent) {
    return qtext(l10n::format("result.hero.percent", percent));
}

QString savingPercentText(double progress) {
    return qtext(l10n::format("result.saving.percent", wholePercent(progress)));
}

QString saveButtonText(const std::optional<Analysis>& analysis) {
    return analysis && !analysis->hasVideo ? qtext(l10n::text("result.save.audio"))
                                           : qtext(l10n::text("result.save.video"));
}

QString savingText(const std::optional<Analysis>& analysis) {
    return analysis && !analysis->hasVideo ? qtext(l10n::text("result.saving.audio"))
                                           : qtext(l10n::text("result.saving.video"));
}

QString savePanelMessage(const Analysis& analysis) {
    return analysis.hasVideo ? qtext(l10n::text("panel.save.video"))
                             : qtext(l10n::text("panel.save.audio"));
}

QString doneText(const QString& outputPath, double writtenSeconds) {
    return qtext(l10n::format("result.done", QFileInfo{outputPath}.fileName().toStdString(),
                              formatTime(writtenSeconds)));
}

QString failedText(const std::optional<QString>& errorMessage) {
    return errorMessage ? *errorMessage : qtext(l10n::text("result.failed"));
}

} // namespace sorvane::ui
