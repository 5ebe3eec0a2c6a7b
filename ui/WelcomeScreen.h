#pragma once
// The welcome screen, shown while no file is loaded: the drop area (the scissors symbol in
// the brand gradient, the title, the hints and the open button inside a dashed rounded
// border that lights up while files are dragged over the window; a click anywhere in it
// asks to open the open panel) and, once at least a second has been saved, the savings
// line. It holds only what the window tells it (whether a drag hovers) and reads the
// savings total each time it is shown. GUI thread only.

#include <QWidget>

#include <optional>

class QLabel;

namespace sorvane {
class PreferenceStore;
}

namespace sorvane::ui {

class BrandButton;

// The savings line's text: absent below one stored second.
[[nodiscard]] std::optional<QString> savingsLine(const PreferenceStore& store);

class DropArea : public QWidget {
    Q_OBJECT
public:
    explicit DropArea(QWidget* parent = nullptr);

    void setDropTargeted(bool targeted);
    [[nodiscard]] bool isDropTargeted() const { return m_targeted; }
    [[nodiscard]] BrandButton* pickButton() const { return m_pick; }

signals:
    void pickRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BrandButton* m_pick;
    bool m_targeted{false};
    bool m_pressed{false};
};

class WelcomeScreen : public QWidget {
    Q_OBJECT
public:
    WelcomeScreen(const PreferenceStore& store, QWidget* parent = nullptr);

    [[nodiscard]] DropArea* dropArea() const { return m_dropArea; }
    // The savings line as shown; empty when hidden.
    [[nodiscard]] QString savingsText() const;
    // Reads the savings total again.
    void refreshSavings();

signals:
    void pickRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const PreferenceStore& m_store;
    DropArea* m_dropArea;
    QWidget* m_savings;
    QLabel* m_savingsText;
};

} // namespace sorvane::ui
