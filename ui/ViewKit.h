#pragma once
// Small building blocks the window's views share: a text label that elides (in the middle
// for file names, at the end for messages) instead of growing, a painted symbol that can
// take the brand gradient, a spinner for indeterminate work, a rounded backdrop, a thin
// divider, and the status colours. None of them holds model data; views set their
// content. GUI thread only.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace sorvane::ui {

// The system's green, red and orange for finished, failed and warned states.
[[nodiscard]] QColor statusGreen();
[[nodiscard]] QColor statusRed();
[[nodiscard]] QColor statusOrange();

// One line of text, elided where it does not fit; the full text is its tooltip then.
class ElidedLabel : public QFrame {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return m_text; }
    // The text as drawn at the current width.
    [[nodiscard]] QString shownText() const;
    void setColor(const QColor& color);
    // The colour set, or the palette's text colour when none was.
    [[nodiscard]] QColor color() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshToolTip();

    Qt::TextElideMode m_mode;
    QString m_text;
    QColor m_color;
};

// A symbol from the icon set painted in a brush; a gradient brush in object-bounding
// mode spans the glyph. Fixed square size.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, int size, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    [[nodiscard]] const QString& symbol() const { return m_symbol; }
    void setBrush(const QBrush& brush);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QBrush m_brush;
};

// A small indeterminate progress indicator: a ring of fading spokes that turns while the
// widget is visible and stops when hidden.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 16, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer;
    int m_step{0};
};

// A container that paints a rounded rectangle behind its children.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    RoundedBox(double radius, QColor fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    QColor m_fill;
};

// A thin horizontal separator line.
[[nodiscard]] QFrame* makeDivider(QWidget* parent = nullptr);

// `font` enlarged by `factor`, whether it is sized in points or in pixels.
[[nodiscard]] QFont scaledFont(QFont font, double factor);

// Sets the colour a widget draws its text in.
void setTextColor(QWidget* widget, const QColor& color);

// A label in the secondary colour and the caption font (or the widget's font).
[[nodiscard]] QLabel* makeSecondaryLabel(const QString& text, bool caption,
                                         QWidget* parent = nullptr);

// A gradient from the brand's start to end colour across whatever shape it fills.
[[nodiscard]] QBrush brandBrush();

} // namespace sorvane::ui
