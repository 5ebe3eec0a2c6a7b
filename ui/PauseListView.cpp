/*
 * Shows the pauses in a popup list where each row can be ticked or listened to. The owner passes
 * in the pauses, the disabled set and two callbacks, which PauseListModel holds. PauseRowDelegate
 * paints the rows and turns clicks and Space into the model's toggle and listen, which call the
 * owner back; a tick changes only when the owner passes a new set to setDisabled. New pauses reset
 * the model, which makes the view fit its height again. popUp places the window and keeps the room
 * it found for those later fits.
 */
#include "ui/PauseListView.h"

#include "model/Localization.h"
#include "ui/Contrast.h"
#include "ui/Fonts.h"
#include "ui/Icons.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace sorvane::ui {

namespace pauseList {

// Chooses the width and x inside the window, then the side of the anchor, the height and y.
// QRect's right() and bottom() name the last pixel inside, hence the many + 1 terms.
QRect placement(QSize wanted, int leastHeight, const QRect& anchor, const QRect& window,
                const QRect& screen) {
    // The popup stays where both the window and the screen are; with only one known, there.
    QRect bounds = window.isEmpty() ? screen : (screen.isEmpty() ? window : window & screen);
    // Reached when neither rectangle is known, but also when the window and the screen do not
    // overlap. The popup then takes its wanted size below the anchor, with no limits applied.
    if (bounds.isEmpty()) {
        return QRect{QPoint{anchor.center().x() - wanted.width() / 2, anchor.bottom() + kGap},
                     wanted};
    }
    bounds = bounds.adjusted(kGap, kGap, -kGap, -kGap);
    // The gaps can use up a very narrow window; the width still stays at least 1.
    const int width = std::min(wanted.width(), std::max(1, bounds.width()));
    int x = anchor.center().x() - width / 2;
    // The left edge is applied last and wins if both cannot hold. With bounds from 0 to 399, a
    // width of 300 and the anchor's centre at 350, x starts at 200 and is pulled back to 100.
    x = std::max(std::min(x, bounds.right() + 1 - width), bounds.left());

    // A window too short for the least useful list lends the screen's height.
    QRect column = bounds;
    // Free pixel rows under the anchor after the gap. With a gap of 4, a column ending at 599 and
    // an anchor ending at 99, this is 600 - 104 = 496.
    const int below = column.bottom() + 1 - (anchor.bottom() + 1 + kGap);
    const int above = anchor.top() - kGap - column.top();
    // Only the vertical limits change to the screen's; x was settled above and stays within the
    // window.
    if (std::max(below, above) < leastHeight && !screen.isEmpty()) {
        column = screen.adjusted(0, kGap, 0, -kGap);
    }
    const int roomBelow = column.bottom() + 1 - (anchor.bottom() + 1 + kGap);
    const int roomAbove = anchor.top() - kGap - column.top();
    // Below is preferred whenever the whole popup fits there, even if there is more room above.
    // With 300 below and 350 above, a wanted height of 250 goes down and one of 400 goes up.
    const bool downwards = roomBelow >= wanted.height() || roomBelow >= roomAbove;
    const int room = std::max(0, downwards ? roomBelow : roomAbove);
    // The least height can exceed the room on the chosen side, but not the column: with room 80,
    // least 120 and a column of 500, the height is 120.
    const int height =
        std::max(std::min(wanted.height(), room), std::min(leastHeight, column.height()));
    int y = downwards ? anchor.bottom() + 1 + kGap : anchor.top() - kGap - height;
    // A popup taller than its side's room slides over the anchor to stay in the column. In the
    // case of 120 with 80 free below, it moves up by 40.
    y = std::max(std::min(y, column.bottom() + 1 - height), column.top());
    return QRect{x, y, width, height};
}

QString label(const Segment& pause) {
    // One decimal with a point whatever the user's locale (Qt sets LC_NUMERIC from the
    // environment, which would turn printf's "%.1f" into "1,3" in many languages).
    std::array<char, 64> length{};
    // to_chars reports an error instead of writing past the buffer, and the number is then left
    // empty. A pause from 12.0 to 13.26 gives "1.3".
    const auto written = std::to_chars(length.data(), length.data() + length.size(),
                                       pause.end - pause.start, std::chars_format::fixed, 1);
    const std::string text =
        written.ec == std::errc{} ? std::string{length.data(), written.ptr} : std::string{};
    return QString::fromStdString(formatTime(pause.start)) + QStringLiteral(" · ") +
           QString::fromStdString(l10n::format("unit.seconds", text));
}

double listenTime(const Segment& pause) {
    // One second of lead-in lets the listener hear the sound before the pause. A start of 12.5
    // gives 11.5, and 0.4 gives 0 rather than a negative time.
    return std::max(0.0, pause.start - 1.0);
}

} // namespace pauseList

namespace {
constexpr int kRowGap = 6;
constexpr int kListenSize = 22;
constexpr int kListenIcon = 16;
} // namespace

// The rows: one per pause, checked while the pause is cut. A tick asks onToggle and then
// shows whatever the disabled set says, so a refused toggle springs back at once.
class PauseListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override {
        // The list is flat: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : static_cast<int>(m_silences.size());
    }

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        // The row is checked against the current list because it is used directly as an index into
        // m_silences.
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        const auto row = static_cast<std::size_t>(index.row());
        if (role == Qt::DisplayRole) {
            return pauseList::label(m_silences[row]);
        }
        if (role == Qt::CheckStateRole) {
            return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    }

    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Rows are not selectable, in line with the view's NoSelection, and the delegate draws no
        // selection either.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    }

    // The passed value is ignored, since the disabled set decides the state. True means that the
    // request was handled, even if the owner refused the change.
    bool setData(const QModelIndex& index, const QVariant& /*value*/, int role) override {
        if (!index.isValid() || role != Qt::CheckStateRole) {
            return false;
        }
        toggle(index.row());
        return true;
    }

    // m_disabled lists the exceptions, so a row that is not in it counts as cut.
    [[nodiscard]] bool isChecked(int row) const { return !m_disabled.contains(row); }

    void toggle(int row) {
        if (row < 0 || row >= rowCount()) {
            return;
        }
        if (m_onToggle) {
            // The callback may call setDisabled before it returns. The signal below must come
            // after it, so that the view reads the settled state.
            m_onToggle(row);
        }
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {Qt::CheckStateRole});
    }

    void listen(int row) {
        if (row >= 0 && row < rowCount() && m_onSeek) {
            m_onSeek(pauseList::listenTime(m_silences[static_cast<std::size_t>(row)]));
        }
    }

    void setSilences(const std::vector<Segment>& silences) {
        // A reset drops the list's current row and makes the popup fit its height again, so an
        // unchanged list must not cause one.
        if (silences == m_silences) {
            return;
        }
        beginResetModel();
        // m_disabled is left as it is and now applies to the new rows by position, until
        // setDisabled replaces it.
        m_silences = silences;
        endResetModel();
    }

    void setDisabled(const std::set<int>& disabled) {
        std::vector<int> changed;
        // Finds the rows whose state differs, and must run before m_disabled is replaced. Going
        // from {1, 3} to {3, 5} gives 1 and 5, so row 3 is not repainted.
        std::set_symmetric_difference(m_disabled.begin(), m_disabled.end(), disabled.begin(),
                                      disabled.end(), std::back_inserter(changed));
        m_disabled = disabled;
        for (int row : changed) {
            // The set may name rows beyond the current list. They are kept in m_disabled but have
            // no cell to signal.
            if (row >= 0 && row < rowCount()) {
                const QModelIndex cell = index(row);
                emit dataChanged(cell, cell, {Qt::CheckStateRole});
            }
        }
    }

    std::function<void(int)> m_onToggle;
    std::function<void(double)> m_onSeek;

private:
    std::vector<Segment> m_silences;
    std::set<int> m_disabled;
};

namespace {

// Draws a row as a check box with its label and a flat listen button at the right end.
// A click anywhere on the row outside the button toggles it, as a check box's label does.
class PauseRowDelegate : public QStyledItemDelegate {
public:
    PauseRowDelegate(PauseListModel* model, QObject* parent)
        : QStyledItemDelegate{parent}, m_model{model}, m_listenIcon{icons::symbol(
                                                           QStringLiteral("play.circle"))} {}

    // Painting, clicks and the tooltip share this rectangle, so they agree on where the button is.
    // For a row from x 0 to 199 and y 0 to 27, it covers x 178 to 199 and y 3 to 24.
    [[nodiscard]] static QRect listenRect(const QRect& row) {
        return {row.right() - kListenSize + 1, row.center().y() - kListenSize / 2 + 1, kListenSize,
                kListenSize};
    }

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The row must hold the button even when the text is lower: text of 18 gives 22 + 6 = 28,
        // and text of 30 gives 36.
        size.setHeight(std::max(size.height(), kListenSize) + kRowGap);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem box = option;
        // Takes 26 pixels from the right, the button and a gap of 4, so that the label does not
        // run under the icon.
        box.rect = option.rect.adjusted(0, 0, -kListenSize - 4, 0);
        // No selection look: a row is a check box, not a list item. The keyboard's row gets
        // the window's focus ring instead of the style's dotted rectangle.
        const bool keyboardRow = (option.state & QStyle::State_HasFocus) != 0;
        box.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, box, index);
        if (keyboardRow) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen{focusRingColour(option.palette), 2.0});
            painter->setBrush(Qt::NoBrush);
            // The pen is 2 wide and centred on its path; moving the path in by 1 keeps the ring
            // inside the row.
            painter->drawRoundedRect(QRectF{option.rect}.adjusted(1, 1, -1, -1), 4.0, 4.0);
            painter->restore();
        }

        const QRect button = listenRect(option.rect);
        // Centres the 16 pixel icon in the button: for a button from x 178 to 199 it covers 181 to
        // 196, with 3 free on each side.
        const QRect iconRect{button.center().x() - kListenIcon / 2 + 1,
                             button.center().y() - kListenIcon / 2 + 1, kListenIcon, kListenIcon};
        // The pixmap is requested at the device's pixel ratio, so the icon stays sharp on a scaled
        // display.
        painter->drawPixmap(iconRect, m_listenIcon.pixmap(QSize{kListenIcon, kListenIcon},
                                                          painter->device()->devicePixelRatioF()));
    }

    // Handles the events without the base class, whose own check box handling would otherwise
    // react as well. Returning true tells the view that the event was used.
    bool editorEvent(QEvent* event, QAbstractItemModel* /*model*/,
                     const QStyleOptionViewItem& option, const QModelIndex& index) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A left press is taken but changes nothing yet; the action waits for the release.
            return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Letting go outside the row cancels the click.
            if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->pos())) {
                return false;
            }
            if (listenRect(option.rect).contains(mouse->pos())) {
                m_model->listen(index.row());
            } else {
                m_model->toggle(index.row());
            }
            return true;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Return is not handled here but in PauseListView::eventFilter.
            if (key == Qt::Key_Space || key == Qt::Key_Select) {
                m_model->toggle(index.row());
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && listenRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(),
                               QString::fromStdString(l10n::text("pauseList.listen.help")),
                               view->viewport(), listenRect(option.rect));
            return true;
        }
        // Removes the button's tip once the pointer is over the rest of the row.
        QToolTip::hideText();
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    PauseListModel* m_model;
    QIcon m_listenIcon;
};

} // namespace

// As a Qt::Popup, the frame closes by itself on a click outside it.
PauseListView::PauseListView(QWidget* parent)
    : QFrame{parent, Qt::Popup}, m_model{new PauseListModel{this}}, m_list{new QListView{this}} {
    // A click on the button that opened the list closes it, and does not reopen it.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(pauseList::kWidth);

    auto* layout = new QVBoxLayout{this};
    layout->setContentsMargins(pauseList::kPadding, pauseList::kPadding, pauseList::kPadding,
                               pauseList::kPadding);
    layout->setSpacing(8);

    auto* title = new QLabel{QString::fromStdString(l10n::text("pauseList.title")), this};
    title->setFont(fonts::headline(title->font()));
    layout->addWidget(title);

    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is also given as the parent that
    // deletes it.
    m_list->setItemDelegate(new PauseRowDelegate{m_model, m_list});
    // Besides saving measurements, this matches fullListHeight, which takes the first row's height
    // for every row.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // This stops editors from opening, but clicks and keys still reach the delegate's editorEvent.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->setFont(fonts::tabularDigits(m_list->font()));
    // The rows sit on the popup's own background.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    layout->addWidget(m_list);

    // Only a new list of pauses resets the model; changed ticks leave the height alone.
    connect(m_model, &QAbstractItemModel::modelReset, this, &PauseListView::fitHeight);
    m_list->installEventFilter(this);
    fitHeight();
}

PauseListView::~PauseListView() = default;

bool PauseListView::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the list because that is where popUp puts the keyboard focus. Without a
    // current row, Return goes on to the list.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return does what the keyboard row's listen button does.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_list->currentIndex().isValid()) {
            m_model->listen(m_list->currentIndex().row());
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void PauseListView::setSilences(const std::vector<Segment>& silences) {
    m_model->setSilences(silences);
}

void PauseListView::setDisabled(const std::set<int>& disabled) {
    m_model->setDisabled(disabled);
}

// Can be called at any time, also with an empty function: the model tests its callbacks before
// each call.
void PauseListView::setOnToggle(std::function<void(int)> onToggle) {
    m_model->m_onToggle = std::move(onToggle);
}

void PauseListView::setOnSeek(std::function<void(double)> onSeek) {
    m_model->m_onSeek = std::move(onSeek);
}

int PauseListView::rowCount() const {
    return m_model->rowCount();
}

QString PauseListView::rowText(int index) const {
    // An index outside the list gives an invalid model index, and so an empty string.
    return m_model->data(m_model->index(index), Qt::DisplayRole).toString();
}

bool PauseListView::isRowChecked(int index) const {
    // Outside the list the empty value converts to 0, which is Unchecked, so the answer is false.
    return m_model->data(m_model->index(index), Qt::CheckStateRole).toInt() == Qt::Checked;
}

void PauseListView::clickCheckBox(int index) {
    // Takes the same path as a mouse click, callback included, so the owner can refuse it too.
    m_model->toggle(index);
}

void PauseListView::clickListen(int index) {
    m_model->listen(index);
}

int PauseListView::fullListHeight() const {
    const int rows = m_model->rowCount();
    // sizeHintForRow gives -1 for a row that does not exist, so an empty list must not ask.
    const int rowHeight = rows > 0 ? m_list->sizeHintForRow(0) : 0;
    return rows * rowHeight + 2 * m_list->frameWidth();
}

void PauseListView::fitHeight() {
    // Before the first placement the list keeps to a modest height.
    constexpr int unplaced = 260;
    // Once popUp has stored a room, later resets use it. Before that, 12 rows of 28 need 336 and
    // are held to 260, and the list scrolls.
    const int room = m_roomForList > 0 ? m_roomForList : unplaced;
    m_list->setFixedHeight(std::min(fullListHeight(), room));
    adjustSize();
}

void PauseListView::popUp(const QRect& anchor, const QRect& window) {
    adjustSize();
    // The title, margins and spacing: what the popup needs besides the list. The adjustSize()
    // above must come first, or height() may be out of date.
    const int chrome = height() - m_list->height();
    const int full = fullListHeight();
    const int rowHeight = m_model->rowCount() > 0 ? m_list->sizeHintForRow(0) : 0;
    // A list shorter than kLeastRows needs only its own height, so no empty space is reserved.
    const int least = std::min(full, pauseList::kLeastRows * rowHeight + 2 * m_list->frameWidth());
    const QScreen* screen = QApplication::screenAt(anchor.center());
    // placement works on the whole popup, so the chrome is added to both heights. An anchor centre
    // on no screen passes an empty rectangle, which placement reads as unknown.
    const QRect place =
        pauseList::placement(QSize{width(), chrome + full}, chrome + least, anchor, window,
                             screen ? screen->availableGeometry() : QRect{});
    // With a chrome of 50 and a placed height of 300, the list gets 250. The least height holds
    // even if the screen offered less.
    m_roomForList = std::max(least, place.height() - chrome);
    m_list->setFixedHeight(std::min(full, m_roomForList));
    // The size and position are settled before show(), so the popup does not jump into place.
    adjustSize();
    move(place.topLeft());
    show();
    // Gives Space and the arrows to the list. A current row left from an earlier opening is kept.
    m_list->setFocus();
    // The keyboard starts on the first row, shown with the focus ring.
    if (!m_list->currentIndex().isValid() && m_model->rowCount() > 0) {
        m_list->setCurrentIndex(m_model->index(0));
    }
}

} // namespace sorvane::ui
