/*
 * Builds the symbols as filled outlines and wraps them in icons. shape() composes a glyph on the
 * grid from small helpers, glyph() scales it into a rectangle and paint() fills it; GlyphEngine
 * calls paint() whenever a QIcon needs drawing. symbol() and tinted() first look the name up in
 * kKnown, which also holds the theme names. A new symbol therefore needs both a branch in shape()
 * and a row in kKnown: without the row it gets no icon, without the branch its painted icon is
 * blank.
 */
#include "ui/Icons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <optional>
#include <utility>

namespace sorvane::ui::icons {

namespace {

// Glyphs are drawn on a 24 × 24 grid and scaled to the requested rectangle.
constexpr qreal kGrid = 24.0;
constexpr qreal kLine = 1.8;

// Turns a line into the outline of its stroke, so that a whole glyph is one area that a single
// fillPath() can paint, gradient included, and that can be united with or subtracted from others.
QPainterPath stroked(const QPainterPath& path, qreal width = kLine) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

// Joins the points into one open polyline before stroking; stroked separately, the segments would
// have no common joins.
QPainterPath line(std::initializer_list<QPointF> points, qreal width = kLine) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first) {
            path.moveTo(p);
            first = false;
        } else {
            path.lineTo(p);
        }
    }
    return stroked(path, width);
}

QPainterPath disc(QPointF centre, qreal radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath ring(QPointF centre, qreal radius, qreal width = kLine) {
    QPainterPath circle;
    circle.addEllipse(centre, radius, radius);
    return stroked(circle, width);
}

// A filled polygon with its corners rounded by a stroke of `rounding` width.
QPainterPath roundedPolygon(std::initializer_list<QPointF> points, qreal rounding) {
    QPainterPath path;
    path.addPolygon(QPolygonF{QList<QPointF>{points}});
    path.closeSubpath();
    // The stroke lies half outside the polygon, so the shape grows by half of `rounding` on every
    // side: with 2.0, a corner at x = 7.0 reaches out to about x = 6.0.
    return path.united(stroked(path, rounding)).simplified();
}

// `scale` applies to the offsets from the centre and not to the stroke, so a small mark needs its
// own `width`. At scale 0.62 the left end moves from -4.2 to about -2.6 units beside the centre.
QPainterPath checkMark(QPointF centre, qreal scale, qreal width) {
    const auto at = [&](qreal x, qreal y) { return centre + QPointF{x * scale, y * scale}; };
    return line({at(-4.2, 0.2), at(-1.2, 3.2), at(4.4, -3.2)}, width);
}

QPainterPath scissors() {
    QPainterPath path;
    path = path.united(ring({5.0, 6.5}, 3.0));
    path = path.united(ring({5.0, 17.5}, 3.0));
    path = path.united(line({{7.6, 8.2}, {21.0, 17.0}}));
    path = path.united(line({{7.6, 15.8}, {21.0, 7.0}}));
    return path.simplified();
}

// Puts a filled disc over a corner of `base`, with `cutOut` left as a hole in it. `cutOut` is
// given in grid coordinates, not relative to the badge's centre.
QPainterPath badgeWith(QPainterPath base, QPointF centre, qreal radius,
                       const QPainterPath& cutOut) {
    // Clears a wider disc first, so that a gap of 1.6 units separates badge and symbol; a radius
    // of 5.0 clears 6.6. Without it both would merge into one blot, as they share one brush.
    base = base.subtracted(disc(centre, radius + 1.6));
    base = base.united(disc(centre, radius).subtracted(cutOut));
    return base;
}

// Returns the glyph in grid units, or an empty path for a name it has no branch for, which glyph()
// and paint() take as nothing to draw.
QPainterPath shape(const QString& name) {
    const QPointF mid{12.0, 12.0};
    if (name == u"circle") {
        return ring(mid, 9.0);
    }
    if (name == u"minus.circle") {
        QPainterPath path = ring(mid, 9.0);
        path = path.united(line({{8.0, 12.0}, {16.0, 12.0}}));
        return path;
    }
    if (name == u"info.circle") {
        QPainterPath path = ring(mid, 9.0);
        path = path.united(disc({12.0, 7.9}, 1.25));
        path = path.united(line({{12.0, 11.0}, {12.0, 16.4}}, 2.0));
        return path;
    }
    if (name == u"play.circle") {
        QPainterPath path = ring(mid, 9.0);
        path = path.united(roundedPolygon({{10.0, 8.2}, {16.2, 12.0}, {10.0, 15.8}}, 1.2));
        return path;
    }
    if (name == u"checkmark.circle.fill") {
        // The mark is a hole rather than a second colour, so whatever lies behind the icon shows
        // through it.
        return disc(mid, 10.0).subtracted(checkMark(mid, 1.0, 2.3));
    }
    if (name == u"exclamationmark.triangle.fill") {
        QPainterPath mark = line({{12.0, 9.0}, {12.0, 13.8}}, 2.3);
        mark = mark.united(disc({12.0, 17.2}, 1.35));
        return roundedPolygon({{12.0, 3.2}, {21.6, 20.0}, {2.4, 20.0}}, 2.6).subtracted(mark);
    }
    if (name == u"play.fill") {
        return roundedPolygon({{7.0, 4.5}, {19.5, 12.0}, {7.0, 19.5}}, 2.0);
    }
    if (name == u"pause.fill") {
        QPainterPath path;
        path.addRoundedRect(QRectF{6.0, 4.5, 4.2, 15.0}, 1.3, 1.3);
        path.addRoundedRect(QRectF{13.8, 4.5, 4.2, 15.0}, 1.3, 1.3);
        return path;
    }
    if (name == u"waveform") {
        QPainterPath path;
        // Each pair is a bar's x and half its height around y = 12. The tallest, 9.0, runs from 3
        // to 21, and its round caps of 1.0 take it from 2 to 22, still inside the grid.
        const std::pair<qreal, qreal> bars[] = {{3.0, 2.5},  {6.6, 6.0},  {10.2, 9.0},
                                                {13.8, 4.5}, {17.4, 7.0}, {21.0, 2.5}};
        for (const auto& [x, half] : bars) {
            path = path.united(line({{x, 12.0 - half}, {x, 12.0 + half}}, 2.0));
        }
        return path.simplified();
    }
    if (name == u"film") {
        QPainterPath frame;
        frame.addRoundedRect(QRectF{2.8, 4.0, 18.4, 16.0}, 2.2, 2.2);
        QPainterPath path = stroked(frame, 1.7);
        path = path.united(line({{7.4, 4.0}, {7.4, 20.0}}, 1.6));
        path = path.united(line({{16.6, 4.0}, {16.6, 20.0}}, 1.6));
        for (qreal y : {8.7, 12.0, 15.3}) {
            path = path.united(line({{2.8, y}, {7.4, y}}, 1.4));
            path = path.united(line({{16.6, y}, {21.2, y}}, 1.4));
        }
        return path.simplified();
    }
    if (name == u"folder") {
        QPainterPath outline;
        outline.addPolygon(QPolygonF{QList<QPointF>{
            {2.8, 5.0}, {9.2, 5.0}, {11.2, 7.2}, {21.2, 7.2}, {21.2, 19.2}, {2.8, 19.2}}});
        outline.closeSubpath();
        QPainterPath path = stroked(outline, 1.7);
        path = path.united(line({{2.8, 10.0}, {21.2, 10.0}}, 1.5));
        return path.simplified();
    }
    if (name == u"clock.badge.checkmark") {
        // The clock sits up and left of the grid's middle to make room for the badge, whose edge
        // reaches 18.2 + 5.0 = 23.2 of 24.
        const QPointF centre{10.5, 11.0};
        QPainterPath clock = ring(centre, 8.5);
        clock = clock.united(line({{10.5, 6.3}, centre, {13.8, 13.0}}, 1.7));
        const QPointF badge{18.2, 18.2};
        return badgeWith(clock.simplified(), badge, 5.0, checkMark(badge, 0.62, 1.6));
    }
    if (name == u"scissors.badge.ellipsis") {
        const QPointF badge{18.4, 18.4};
        QPainterPath dots;
        for (qreal dx : {-2.4, 0.0, 2.4}) {
            dots = dots.united(disc(badge + QPointF{dx, 0.0}, 0.9));
        }
        return badgeWith(scissors(), badge, 5.2, dots);
    }
    if (name == u"square.stack.3d.up") {
        QPainterPath path = line({{12.0, 3.0}, {21.0, 7.8}, {12.0, 12.6}, {3.0, 7.8}, {12.0, 3.0}});
        path = path.united(line({{3.0, 12.0}, {12.0, 16.8}, {21.0, 12.0}}));
        path = path.united(line({{3.0, 16.2}, {12.0, 21.0}, {21.0, 16.2}}));
        return path.simplified();
    }
    return {};
}

// Overlapping parts merged into one outline whose holes (the cut-out marks) stay open.
QPainterPath makeGlyph(const QString& name) {
    return shape(name).simplified();
}

// One row of the symbol table; an empty theme name means that the symbol is painted on every
// desktop.
struct Known {
    const char16_t* symbol;
    const char* theme;
};

// Theme names follow the freedesktop icon naming conventions where one fits.
constexpr Known kKnown[] = {
    {u"checkmark.circle.fill", "emblem-ok-symbolic"},
    {u"circle", ""},
    {u"clock.badge.checkmark", ""},
    {u"exclamationmark.triangle.fill", "dialog-warning"},
    {u"film", "video-x-generic"},
    {u"folder", "folder"},
    {u"info.circle", "dialog-information"},
    {u"minus.circle", "list-remove"},
    {u"pause.fill", "media-playback-pause"},
    {u"play.circle", "media-playback-start"},
    {u"play.fill", "media-playback-start"},
    {u"scissors.badge.ellipsis", "edit-cut"},
    {u"square.stack.3d.up", ""},
    {u"waveform", "audio-x-generic"},
};

// The pointer leads into the static table, so it stays valid and is not owned by the caller; null
// means an unknown name.
const Known* find(const QString& symbol) {
    const auto it = std::find_if(std::begin(kKnown), std::end(kKnown),
                                 [&](const Known& k) { return symbol == k.symbol; });
    return it == std::end(kKnown) ? nullptr : it;
}

// Paints a glyph at any size; without a brush it takes the palette's text colour of the
// mode it is drawn in, with one it fades to 0.4 opacity when disabled.
class GlyphEngine final : public QIconEngine {
public:
    GlyphEngine(QString symbol, std::optional<QBrush> brush)
        : m_symbol{std::move(symbol)}, m_brush{std::move(brush)} {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The painter belongs to the caller, so the hint and the opacity set here must not outlast
        // the call.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QBrush brush;
        if (m_brush) {
            brush = *m_brush;
            if (mode == QIcon::Disabled) {
                // Multiplied rather than set, so a painter already at 0.5 draws the disabled icon
                // at 0.2.
                painter->setOpacity(painter->opacity() * 0.4);
            }
        } else {
            // The palette is read at each paint, so an icon made earlier takes on a changed
            // palette when it is next drawn.
            const auto group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
            brush = QGuiApplication::palette().color(group, QPalette::WindowText);
        }
        // The qualified name is needed: inside the class, plain paint would find the member
        // functions.
        icons::paint(*painter, QRectF{rect}, m_symbol, brush);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // `size` is in logical pixels: 16 × 16 at a scale of 2.0 gives a pixmap of 32 × 32 device
        // pixels.
        QPixmap pixmap{(QSizeF{size} * scale).toSize()};
        // A new pixmap has undefined contents, and the glyph covers just part of it.
        pixmap.fill(Qt::transparent);
        {
            QPainter painter{&pixmap};
            paint(&painter, QRect{QPoint{}, pixmap.size()}, mode, state);
        }
        // Set after painting. With the ratio in place earlier, the painter would count in logical
        // pixels and the rectangle of pixmap.size() would be too large by the factor `scale`.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine* clone() const override { return new GlyphEngine{m_symbol, m_brush}; }
    QString key() const override { return QStringLiteral("sorvane-glyph"); }
    QString iconName() override { return m_symbol; }

private:
    QString m_symbol;
    std::optional<QBrush> m_brush;
};

} // namespace

bool isKnown(const QString& symbol) {
    return find(symbol) != nullptr;
}

QString themeName(const QString& symbol) {
    const Known* known = find(symbol);
    return known ? QString::fromLatin1(known->theme) : QString{};
}

// Prefers the theme's icon but keeps the painted one as the fallback for fromTheme(), so a known
// symbol does not end up without an icon.
QIcon symbol(const QString& symbol) {
    if (!isKnown(symbol)) {
        return {};
    }
    // QIcon takes ownership of the engine.
    QIcon painted{new GlyphEngine{symbol, std::nullopt}};
    const QString theme = themeName(symbol);
    if (theme.isEmpty() || !QIcon::hasThemeIcon(theme)) {
        return painted;
    }
    return QIcon::fromTheme(theme, painted);
}

QIcon tinted(const QString& symbol, const QBrush& brush) {
    if (!isKnown(symbol)) {
        return {};
    }
    return QIcon{new GlyphEngine{symbol, brush}};
}

QPainterPath glyph(const QString& symbol, const QRectF& rect) {
    const QPainterPath path = makeGlyph(symbol);
    if (path.isEmpty() || rect.isEmpty()) {
        return {};
    }
    // The shorter side decides: in a 40 × 24 rectangle at the origin the glyph is 24 wide and
    // starts at x = 8.
    const qreal side = std::min(rect.width(), rect.height());
    QTransform transform;
    // QTransform applies the operation added last to the points first, so the grid is scaled and
    // then moved; in the other order the offset would be scaled as well.
    transform.translate(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0);
    transform.scale(side / kGrid, side / kGrid);
    return transform.map(path);
}

void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QBrush& brush) {
    const QPainterPath path = glyph(symbol, rect);
    if (path.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, brush);
    painter.restore();
}

} // namespace sorvane::ui::icons
