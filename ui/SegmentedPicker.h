#pragma once
// A segmented picker: a row of checkable buttons in one exclusive button group, drawn
// as one rounded control with the chosen segment raised. It shows a selection it is given
// and reports the user's choice; it keeps no value of its own beyond what it shows, so a
// view sets the selection from its model after every change. The segments read as radio
// buttons to assistive technology, and the arrow keys move the choice. GUI thread only.

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace sorvane::ui {

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList& labels, QWidget* parent = nullptr);

    [[nodiscard]] int count() const;
    // Shows segment `index` as chosen without reporting it.
    void setSelected(int index);
    [[nodiscard]] int selected() const;
    [[nodiscard]] QAbstractButton* segment(int index) const;

signals:
    // The user chose segment `index` (also when it was chosen already).
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* m_group;
};

} // namespace sorvane::ui
