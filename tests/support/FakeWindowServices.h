#pragma once
// Test doubles of the window's panels and file manager: panels that answer with what a
// test queued (or cancel when nothing is queued) and record what they were asked, and a
// file manager that records what it would have opened or revealed. GUI thread only.

#include "ui/Panels.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace sorvane::test {

class RecordingFileManager final : public FileManager {
public:
    void open(const QString& path) override { opened.push_back(path); }
    void reveal(const QString& path) override { revealed.push_back(path); }
    std::vector<QString> opened;
    std::vector<QString> revealed;
};

// Each answer is given once, in order; an empty answer (or none left) is a cancel.
struct ScriptedPanels {
    std::deque<QStringList> openAnswers;
    std::deque<QString> saveAnswers;
    int openCalls{0};
    std::vector<ui::SaveRequest> saveRequests;
    std::deque<ui::CutListChoice> cutListAnswers;
    std::vector<ui::CutListRequest> cutListRequests;
    // Answers to "clear the batch list?"; none left keeps the list.
    std::deque<ui::BatchChoice> clearBatchAnswers;
    std::vector<QString> clearBatchQuestions;
};

struct FakeWindowServices {
    std::shared_ptr<ScriptedPanels> panels = std::make_shared<ScriptedPanels>();
    std::shared_ptr<RecordingFileManager> files = std::make_shared<RecordingFileManager>();

    // Window services whose panels and file manager are these fakes.
    [[nodiscard]] ui::WindowServices services() const {
        ui::Panels p;
        p.chooseRecordings = [panels = panels](QWidget*) -> std::optional<QStringList> {
            ++panels->openCalls;
            const QStringList answer =
                panels->openAnswers.empty() ? QStringList{} : panels->openAnswers.front();
            if (!panels->openAnswers.empty()) {
                panels->openAnswers.pop_front();
            }
            return answer.isEmpty() ? std::nullopt : std::make_optional(answer);
        };
        p.chooseDestination =
            [panels = panels](QWidget*, const ui::SaveRequest& request) -> std::optional<QString> {
            panels->saveRequests.push_back(request);
            const QString answer =
                panels->saveAnswers.empty() ? QString{} : panels->saveAnswers.front();
            if (!panels->saveAnswers.empty()) {
                panels->saveAnswers.pop_front();
            }
            return answer.isEmpty() ? std::nullopt : std::make_optional(answer);
        };
        p.chooseCutList =
            [panels = panels](
                QWidget*, const ui::CutListRequest& request) -> std::optional<ui::CutListChoice> {
            panels->cutListRequests.push_back(request);
            if (panels->cutListAnswers.empty()) {
                return std::nullopt;
            }
            ui::CutListChoice answer = panels->cutListAnswers.front();
            panels->cutListAnswers.pop_front();
            return answer;
        };
        p.askClearBatch = [panels = panels](QWidget*, const QString& file) {
            panels->clearBatchQuestions.push_back(file);
            if (panels->clearBatchAnswers.empty()) {
                return ui::BatchChoice::keepList;
            }
            const ui::BatchChoice answer = panels->clearBatchAnswers.front();
            panels->clearBatchAnswers.pop_front();
            return answer;
        };
        return {.panels = std::move(p), .files = files};
    }
};

} // namespace sorvane::test
