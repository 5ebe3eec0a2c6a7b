/*
 * Connects the three screens to the two models and turns user input into model calls. Picked and
 * dropped paths meet in one intake routine, which loads a file or fills the batch list; the models
 * then announce the change and the visible screen is worked out again from their state. Drags are
 * tested on entry, on each move and at the drop, because a phase change or a batch run can close
 * the window to files in between.
 */
#include "ui/ContentView.h"

#include "batch/BatchModel.h"
#include "ui/BatchView.h"
#include "ui/Brand.h"
#include "ui/ResultLogic.h"
#include "ui/ResultPanel.h"
#include "ui/WelcomeScreen.h"
#include "ui/WorkScreen.h"
#include "workflow/AppModel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QShowEvent>
#include <QVBoxLayout>

namespace sorvane::ui {

ContentView::ContentView(AppModel& model, BatchModel& batch, WindowServices services,
                         QWidget* parent)
    : QWidget{parent}, m_model{model}, m_batch{batch}, m_services{std::move(services)} {
    setMinimumWidth(kWidth);
    setAcceptDrops(true);
    // The accent of every control in the window; disabled controls keep the toolkit's
    // grey, so a locked slider does not look live.
    QPalette p = palette();
    // Read before the accent is set, because setting a colour without a group overwrites the
    // disabled group as well; it is put back afterwards.
    const QColor disabledHighlight = p.color(QPalette::Disabled, QPalette::Highlight);
    p.setColor(QPalette::Highlight, Brand::tint());
    p.setColor(QPalette::Link, Brand::tint());
    p.setColor(QPalette::Disabled, QPalette::Highlight, disabledHighlight);
    setPalette(p);

    auto* column = new QVBoxLayout{this};
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(0);
    m_welcome = new WelcomeScreen{*m_model.services().store, this};
    m_work = new WorkScreen{m_model, m_services, this};
    m_batchView = new BatchView{m_batch, m_services.files, this};
    // Only the screen shown takes room, so the window is as tall as what it shows.
    column->addWidget(m_welcome);
    column->addWidget(m_work);
    column->addWidget(m_batchView);

    connect(m_welcome, &WelcomeScreen::pickRequested, this, &ContentView::pickFile);
    connect(m_work, &WorkScreen::pickRequested, this, &ContentView::pickFile);
    connect(&m_batch, &BatchModel::itemsChanged, this, &ContentView::showScreen);
    connect(&m_model, &AppModel::inputURLChanged, this, &ContentView::showScreen);
    // The connections only report later changes, so the first screen has to be chosen by hand.
    showScreen();
}

Screen ContentView::screen() const {
    return chooseScreen(!m_batch.items().empty(), m_model.inputURL().has_value());
}

void ContentView::showScreen() {
    // The screen is derived from both models on each call and not stored, so it does not matter
    // which model announces first.
    const Screen shown = screen();
    m_welcome->setVisible(shown == Screen::welcome);
    m_work->setVisible(shown == Screen::work);
    m_batchView->setVisible(shown == Screen::batch);
}

void ContentView::pickFile() {
    // With no panel supplied, or when the panel returns no choice, both models stay as they were.
    if (!m_services.panels.chooseRecordings) {
        return;
    }
    if (const std::optional<QStringList> chosen = m_services.panels.chooseRecordings(window())) {
        accept(*chosen);
    }
}

bool ContentView::handleDrop(const QMimeData& data) {
    // Checked here as well as during the drag, so a direct call obeys the same rule.
    if (!dropAllowed(m_model.phase(), m_batch.isRunning())) {
        return false;
    }
    const QStringList files = localFiles(data.urls());
    if (files.isEmpty()) {
        return false;
    }
    accept(files);
    return true;
}

void ContentView::accept(const QStringList& paths) {
    const IntakePlan plan = planIntake(paths, denotesDirectory);
    // The plan must hold a file to load whenever this is true, since the prompt below dereferences
    // it.
    if (asksBeforeLoading(plan, screen())) {
        // Loaded behind the list the file would be out of sight; the list goes first,
        // if the user agrees and no run holds it.
        const BatchChoice choice = m_services.panels.askClearBatch
                                       ? m_services.panels.askClearBatch(window(), *plan.load)
                                       : BatchChoice::keepList;
        // The run state is read after the answer, as it may have changed while the question was
        // open. With no prompt supplied the answer is to keep the list, so the list is never
        // dropped unasked.
        if (choice != BatchChoice::clearAndOpen || m_batch.isRunning()) {
            return;
        }
        // Cleared before loading, because a list that still holds files would keep the batch view
        // in front of the loaded file.
        m_batch.clear();
    }
    if (plan.load) {
        m_model.load(*plan.load);
        return;
    }
    m_batch.setItems(paths);
    // The list is looked at only after it took the paths. If none of them became an item, the
    // plan's fallback file, when it has one, goes to the single-file workflow instead.
    if (m_batch.items().empty() && !paths.isEmpty() && plan.loadIfBatchEmpty) {
        m_model.load(*plan.loadIfBatchEmpty);
    }
}

void ContentView::pressReturn() {
    // The decision rests on the screen, phase, savable analysis and run state at the moment of the
    // key press; this switch only carries it out.
    switch (returnKeyAction(screen(), m_model.phase(), canSave(m_model.analysis()),
                            m_batch.isRunning())) {
    case ReturnAction::save:
        m_work->result()->saveAndTamble();
        break;
    case ReturnAction::runBatch:
        m_batch.run();
        break;
    case ReturnAction::none:
        break;
    }
}

bool ContentView::acceptsDrag(const QMimeData* data) const {
    return data && dropAllowed(m_model.phase(), m_batch.isRunning()) &&
           !localFiles(data->urls()).isEmpty();
}

void ContentView::setDropTargeted(bool targeted) {
    // Only a real change is passed on. The highlight belongs to the welcome screen's drop area,
    // yet the flag is kept whichever screen is visible.
    if (targeted == m_dropTargeted) {
        return;
    }
    m_dropTargeted = targeted;
    m_welcome->dropArea()->setDropTargeted(targeted);
}

void ContentView::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsDrag(event->mimeData())) {
        event->acceptProposedAction();
        setDropTargeted(true);
    } else {
        event->ignore();
    }
}

void ContentView::dragMoveEvent(QDragMoveEvent* event) {
    // A move repeats the test but leaves the highlight alone; entering sets it, and leaving or
    // dropping clears it.
    if (acceptsDrag(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ContentView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void ContentView::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight must be cleared here, even if the
    // drop is then refused.
    setDropTargeted(false);
    if (event->mimeData() && handleDrop(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window,
    // and do not count. Every show made by the program emits the signal, not just the first.
    if (!event->spontaneous()) {
        emit shown();
    }
}

} // namespace sorvane::ui
