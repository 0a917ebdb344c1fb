// quorvane-make-samples SAMPLES_FOLDER
// Draws the example images shipped in "Samples" (one lake scene at five times of
// day, so that overlaid they show the sun's arc and the boat's path at once).
// Every pixel comes from the drawing code below, and the output is the same on
// every run, so the committed files can be regenerated.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The canvas is 480 by 360 pixels. Rows 0 to 230 are sky and rows 230 to 360 are water; the sky
// fill, the water fill and every mirror transform use Horizon as their dividing line.
constexpr int Width = 480;
constexpr int Height = 360;
constexpr qreal Horizon = 230;

// One time of day: the colours of the light and where things are.
struct Light {
    // Used for the output path inside the samples folder and for the error message in main.
    const char *fileName;
    const char *format; // "BMP", "JPEG" or "GIF"
    QColor skyTop, skyHorizon;
    QColor sun;
    QPointF sunCentre;
    qreal sunRadius;
    // Selects the night branches: a different star seed, count and brightness, craters on the
    // disc, and a different glitter seed. sunCentre and sunRadius then place the moon.
    bool moon;
    QColor farHills, nearLand;
    QColor waterTop, waterBottom;
    QColor tint; // multiplies the colours of lit objects
    // X of the mast. The hull spans boatX - 26 to boatX + 28 and the sails reach 24 pixels to the
    // left and 30 to the right.
    qreal boatX;
    // Each flag turns one layer on or off. lampOn also keeps the lantern's colour out of the tint.
    bool stars, clouds, birds, lampOn;
};

// Entries are initialised by position, so their order must match the fields of Light. The array
// order is also the order in which main writes the files.
const Light Lights[] = {
    {"Lake at Dawn.bmp",
     "BMP",
     QColor(0x2b, 0x2d, 0x5c),
     QColor(0xf6, 0xa5, 0x8a),
     QColor(0xff, 0xd8, 0xa8),
     {262, 170},
     20,
     false,
     QColor(0x6b, 0x5a, 0x80),
     QColor(0x3e, 0x35, 0x53),
     QColor(0xe9, 0xa0, 0x8f),
     QColor(0x2b, 0x2d, 0x5c),
     QColor(0xd8, 0xa8, 0xb8),
     50,
     true,
     false,
     false,
     true},
    {"Lake in the Morning.jpg",
     "JPEG",
     QColor(0x5f, 0xa8, 0xe8),
     QColor(0xff, 0xf0, 0xc8),
     QColor(0xff, 0xf6, 0xd8),
     {150, 112},
     17,
     false,
     QColor(0x7d, 0x9f, 0xb8),
     QColor(0x4f, 0x7d, 0x5a),
     QColor(0xbf, 0xe0, 0xf0),
     QColor(0x2f, 0x6f, 0x9f),
     QColor(0xf4, 0xec, 0xdc),
     130,
     false,
     true,
     true,
     false},
    {"Lake at Noon.gif",
     "GIF",
     QColor(0x1f, 0x6f, 0xd0),
     QColor(0xa8, 0xd8, 0xff),
     QColor(0xff, 0xff, 0xf0),
     {250, 50},
     18,
     false,
     QColor(0x6f, 0x94, 0xb0),
     QColor(0x3f, 0x8a, 0x4a),
     QColor(0x8c, 0xc8, 0xf0),
     QColor(0x1b, 0x4f, 0x8f),
     QColor(0xff, 0xff, 0xff),
     210,
     false,
     true,
     false,
     false},
    {"Lake at Dusk.jpg",
     "JPEG",
     QColor(0x3b, 0x1f, 0x5a),
     QColor(0xff, 0x8a, 0x3c),
     QColor(0xff, 0xb8, 0x58),
     {350, 196},
     23,
     false,
     QColor(0x5a, 0x3a, 0x5a),
     QColor(0x2e, 0x20, 0x36),
     QColor(0xff, 0x9a, 0x5a),
     QColor(0x2a, 0x1a, 0x40),
     QColor(0xff, 0xb4, 0x88),
     290,
     false,
     false,
     true,
     true},
    {"Lake at Night.gif",
     "GIF",
     QColor(0x05, 0x0a, 0x1e),
     QColor(0x1c, 0x2c, 0x5a),
     QColor(0xf0, 0xf0, 0xe0),
     {110, 70},
     15,
     true,
     QColor(0x1a, 0x24, 0x40),
     QColor(0x0c, 0x12, 0x24),
     QColor(0x1a, 0x28, 0x50),
     QColor(0x03, 0x06, 0x0f),
     QColor(0x60, 0x70, 0xa0),
     370,
     true,
     false,
     false,
     true},
};

// Multiplies each channel by tint/255 with integer division and keeps alpha. For example, red 0x7a
// (122) under the night tint red 0x60 (96) gives 122*96/255 = 45. A white tint, as at noon, leaves
// colours unchanged.
QColor lit(QColor base, const Light &light)
{
    return QColor(base.red() * light.tint.red() / 255, base.green() * light.tint.green() / 255,
                  base.blue() * light.tint.blue() / 255, base.alpha());
}

// The colour is a by-value copy, so the caller's colour keeps its alpha.
QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// A small fixed pseudo-random sequence, so stars and ripples never move.
class Sequence {
public:
    // The same seed always yields the same numbers, which keeps stars, trees, glitter and ripples
    // in the same places on every run.
    explicit Sequence(quint32 seed) : m_state(seed) {}
    qreal next()
    {
        // A linear congruential step. Unsigned overflow wraps, so the arithmetic is modulo 2^32.
        m_state = m_state * 1664525u + 1013904223u;
        // The top 24 of the 32 state bits are divided by 2^24, giving a value in [0, 1).
        return (m_state >> 8) / qreal(1 << 24);
    }

private:
    quint32 m_state;
};

// Three sines of different periods around row 178. Their amplitudes add to 31, so the ridge stays
// between rows 147 and 209, above the horizon. At x = 0: 178 + 13.5 + 4.8 + 0 ≈ 196.
qreal farHillHeight(qreal x)
{
    return 178 + 16 * std::sin(x / 53 + 1) + 10 * std::sin(x / 23 + 0.5) + 5 * std::sin(x / 11);
}

QPainterPath farHills()
{
    // The outline starts on the horizon and samples the ridge every 4 pixels from 0 to 480
    // inclusive. It then drops back to the horizon at the right edge and closes.
    QPainterPath path(QPointF(0, Horizon));
    for (int x = 0; x <= Width; x += 4)
        path.lineTo(x, farHillHeight(x));
    path.lineTo(Width, Horizon);
    path.closeSubpath();
    return path;
}

// Rises from (0, 168) along one curve to the shore at x = 215. Its bottom edge lies 2 pixels below
// the horizon, a strip the water drawn later covers.
QPainterPath nearLand()
{
    QPainterPath path(QPointF(0, 168));
    path.cubicTo(70, 160, 130, 200, 215, Horizon + 2);
    path.lineTo(0, Horizon + 2);
    path.closeSubpath();
    return path;
}

// A low mound from x = 392 to the right edge, peaking near row 204. The lighthouse base at row 208
// stands on it.
QPainterPath island()
{
    QPainterPath path(QPointF(392, Horizon + 6));
    path.cubicTo(400, 212, 420, 204, 440, 206);
    path.cubicTo(458, 206, 474, 216, 480, 222);
    path.lineTo(480, Horizon + 8);
    path.closeSubpath();
    return path;
}

// Later layers paint over earlier ones in this order: gradient, stars, glow, disc, craters,
// clouds, birds.
void drawSky(QPainter &p, const Light &light)
{
    QLinearGradient sky(0, 0, 0, Horizon);
    sky.setColorAt(0, light.skyTop);
    sky.setColorAt(1, light.skyHorizon);
    p.fillRect(QRectF(0, 0, Width, Horizon), sky);

    if (light.stars) {
        // Dawn (no moon) gets 40 dim stars from seed 11. Night gets 120 bright stars from seed 7.
        Sequence random(light.moon ? 7 : 11);
        const int count = light.moon ? 120 : 40;
        const int brightness = light.moon ? 230 : 140;
        for (int i = 0; i < count; ++i) {
            // Stars only fall in rows 0 to 160, so none sit in the hazy band just above the hills.
            const QPointF at(random.next() * Width, random.next() * (Horizon - 70));
            const qreal size = 0.6 + random.next() * 1.2;
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(QColor(255, 255, 240),
                                 std::min(255, int(brightness * (0.4 + random.next())))));
            p.drawEllipse(at, size, size);
        }
    }

    // Glow first, then the disc.
    QRadialGradient glow(light.sunCentre, light.sunRadius * 5);
    glow.setColorAt(0, withAlpha(light.sun, 170));
    glow.setColorAt(0.3, withAlpha(light.sun, 60));
    glow.setColorAt(1, withAlpha(light.sun, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(light.sunCentre, light.sunRadius * 5, light.sunRadius * 5);
    p.setBrush(light.sun);
    p.drawEllipse(light.sunCentre, light.sunRadius, light.sunRadius);
    if (light.moon) {
        // Three fixed-size spots offset from the centre. They fit inside the night radius of 15.
        p.setBrush(withAlpha(QColor(0xb8, 0xb8, 0xa8), 150));
        p.drawEllipse(light.sunCentre + QPointF(-5, -3), 4, 3.5);
        p.drawEllipse(light.sunCentre + QPointF(4, 5), 3, 2.5);
        p.drawEllipse(light.sunCentre + QPointF(6, -6), 2, 2);
    }

    if (light.clouds) {
        // White multiplied by the tint equals the tint itself, so the clouds take the morning's
        // warm cast.
        const QColor cloud = withAlpha(lit(QColor(255, 255, 255), light), 215);
        p.setBrush(cloud);
        // Each cloud is three overlapping ellipses around one centre.
        for (const QPointF &c : {QPointF(70, 60), QPointF(360, 90), QPointF(420, 40)}) {
            p.drawEllipse(c, 34, 11);
            p.drawEllipse(c + QPointF(-16, -6), 18, 12);
            p.drawEllipse(c + QPointF(10, -9), 20, 14);
        }
    }

    if (light.birds) {
        QPen pen(lit(QColor(40, 40, 50), light), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (const QPointF &b :
             {QPointF(200, 80), QPointF(218, 90), QPointF(232, 74), QPointF(250, 96)}) {
            // Each bird is two quadratic curves meeting at b. The brush is cleared so they are
            // stroked and not filled.
            QPainterPath wing(b + QPointF(-7, -3));
            wing.quadTo(b + QPointF(-3, -5), b);
            wing.quadTo(b + QPointF(3, -5), b + QPointF(7, -3));
            p.drawPath(wing);
        }
    }
}

void drawLand(QPainter &p, const Light &light)
{
    // The hills fade from their own colour at row 150 to the average of that colour and the sky's
    // horizon colour. For dawn red: (107 + 246) / 2 ≈ 176.
    QLinearGradient haze(0, 150, 0, Horizon);
    haze.setColorAt(0, light.farHills);
    haze.setColorAt(1, QColor::fromRgbF((light.farHills.redF() + light.skyHorizon.redF()) / 2,
                                        (light.farHills.greenF() + light.skyHorizon.greenF()) / 2,
                                        (light.farHills.blueF() + light.skyHorizon.blueF()) / 2));
    p.setPen(Qt::NoPen);
    p.setBrush(haze);
    p.drawPath(farHills());

    p.setBrush(light.nearLand);
    p.drawPath(nearLand());

    // Pines on the near shore.
    const QColor pine = light.nearLand.darker(135);
    p.setBrush(pine);
    Sequence random(3);
    for (int i = 0; i < 9; ++i) {
        const qreal x = 12 + i * 19 + random.next() * 8;
        // Follows the near shore's slope so each trunk sits on the land. At x = 50 the base is
        // 184; at x = 150 it is 170 + 42 + 6 = 218.
        const qreal base = 170 + x * 0.28 + (x > 120 ? (x - 120) * 0.2 : 0);
        const qreal h = 30 + random.next() * 18;
        QPolygonF tree;
        tree << QPointF(x, base - h) << QPointF(x + 9, base) << QPointF(x - 9, base);
        p.drawPolygon(tree);
        // Trunk, 5 pixels tall, below the triangle, in a still darker shade.
        p.fillRect(QRectF(x - 1.5, base, 3, 5), pine.darker(130));
    }
}

void drawWater(QPainter &p, const Light &light)
{
    QLinearGradient water(0, Horizon, 0, Height);
    water.setColorAt(0, light.waterTop);
    water.setColorAt(1, light.waterBottom);
    p.fillRect(QRectF(0, Horizon, Width, Height - Horizon), water);

    // Hills mirrored in the water, faint.
    p.save();
    // The mirror maps the land's lower edge at 232 to row 228, which is sky. The clip keeps that
    // sliver and everything else out of the sky.
    p.setClipRect(QRectF(0, Horizon, Width, Height - Horizon));
    // Together with scale(1, -1), this maps y to 2 × Horizon − y, a reflection about the horizon.
    // Hills at row 178 land at row 282.
    p.translate(0, 2 * Horizon);
    p.scale(1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(light.farHills, 90));
    p.drawPath(farHills());
    p.setBrush(withAlpha(light.nearLand, 120));
    p.drawPath(nearLand());
    p.restore();

    // Glitter below the sun or moon.
    Sequence random(light.moon ? 5 : 17);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 38; ++i) {
        // depth in [0, 1) places the streak between rows 234 and 354. Deeper streaks scatter wider
        // (6 to 32 pixels either side), grow longer and fade from alpha 150 to 45.
        const qreal depth = random.next();
        const qreal y = Horizon + 4 + depth * (Height - Horizon - 10);
        const qreal spread = 6 + depth * 26;
        // The streaks centre on the sun's or moon's x, so the glitter follows the light source
        // across the samples.
        const qreal x = light.sunCentre.x() + (random.next() - 0.5) * 2 * spread;
        p.setBrush(withAlpha(light.sun, int(150 * (1 - depth * 0.7))));
        p.drawRoundedRect(QRectF(x - 5 - depth * 6, y, 10 + depth * 12, 1.6), 0.8, 0.8);
    }

    // Ripples.
    QPen ripple(withAlpha(light.waterTop.lighter(115), 70), 1);
    p.setPen(ripple);
    for (int i = 0; i < 30; ++i) {
        // Ripples lie between rows 240 and 356 and are 14 to 34 pixels long.
        const qreal y = Horizon + 10 + random.next() * (Height - Horizon - 14);
        const qreal x = random.next() * Width;
        p.drawLine(QPointF(x, y), QPointF(x + 14 + random.next() * 20, y));
    }
}

void drawLighthouse(QPainter &p, const Light &light)
{
    p.setPen(Qt::NoPen);
    p.setBrush(lit(QColor(0x5a, 0x50, 0x48), light));
    p.drawPath(island());

    // The tower tapers from 12 pixels wide at row 140 to 22 at its base on row 208.
    const qreal cx = 440, top = 140, base = 208;
    QPolygonF tower;
    tower << QPointF(cx - 6, top) << QPointF(cx + 6, top) << QPointF(cx + 11, base)
          << QPointF(cx - 11, base);
    p.setBrush(lit(QColor(0xf4, 0xf0, 0xe8), light));
    p.drawPolygon(tower);
    p.setBrush(lit(QColor(0xc8, 0x28, 0x28), light));
    for (int band = 0; band < 3; ++band) {
        const qreal y0 = top + 10 + band * 20, y1 = y0 + 9;
        // Half-widths are interpolated along the tower's slant so each stripe matches the tower's
        // edges. Band 0 spans rows 150 to 159 with half-widths 6.74 to 7.40.
        const qreal w0 = 6 + 5 * (y0 - top) / (base - top), w1 = 6 + 5 * (y1 - top) / (base - top);
        QPolygonF stripe;
        stripe << QPointF(cx - w0, y0) << QPointF(cx + w0, y0) << QPointF(cx + w1, y1)
               << QPointF(cx - w1, y1);
        p.drawPolygon(stripe);
    }
    // Lantern room and roof.
    p.setBrush(lit(QColor(0x30, 0x30, 0x38), light));
    // The gallery runs across rows 138 to 141, the lantern across rows 128 to 138, and the roof
    // apex is at row 120.
    p.drawRect(QRectF(cx - 8, top - 2, 16, 3));
    const QColor lamp =
        light.lampOn ? QColor(0xff, 0xe8, 0x90) : lit(QColor(0x90, 0xa8, 0xb0), light);
    p.setBrush(lamp);
    p.drawRect(QRectF(cx - 5, top - 12, 10, 10));
    p.setBrush(lit(QColor(0xc8, 0x28, 0x28), light));
    QPolygonF roof;
    roof << QPointF(cx - 7, top - 12) << QPointF(cx, top - 20) << QPointF(cx + 7, top - 12);
    p.drawPolygon(roof);

    if (light.lampOn) {
        // The gradient runs leftward along x and fades to zero 200 pixels out. The cone reaches
        // 220 pixels, so its tip is fully transparent.
        QLinearGradient beam(cx, 0, cx - 200, 0);
        beam.setColorAt(0, QColor(0xff, 0xf0, 0xa0, 120));
        beam.setColorAt(1, QColor(0xff, 0xf0, 0xa0, 0));
        p.setBrush(beam);
        QPolygonF cone;
        cone << QPointF(cx - 4, top - 8) << QPointF(cx - 220, top - 40)
             << QPointF(cx - 220, top + 12);
        p.drawPolygon(cone);
        QRadialGradient glow(QPointF(cx, top - 7), 22);
        glow.setColorAt(0, QColor(0xff, 0xf0, 0xa0, 200));
        glow.setColorAt(1, QColor(0xff, 0xf0, 0xa0, 0));
        p.setBrush(glow);
        p.drawEllipse(QPointF(cx, top - 7), 22, 22);
    }
}

void drawBoat(QPainter &p, const Light &light)
{
    // Row 286 is the waterline. The lambda captures x and light so the same drawing serves both
    // the boat and its reflection.
    const qreal x = light.boatX, water = 286;
    auto boat = [&](QPainter &q) {
        QPolygonF hull;
        hull << QPointF(x - 26, water - 9) << QPointF(x + 28, water - 9) << QPointF(x + 18, water)
             << QPointF(x - 20, water);
        q.setBrush(lit(QColor(0x7a, 0x3e, 0x22), light));
        q.drawPolygon(hull);
        q.setBrush(lit(QColor(0x4a, 0x2a, 0x1a), light));
        q.drawRect(QRectF(x - 1, water - 62, 2.4, 53));
        QPolygonF main;
        main << QPointF(x + 3, water - 60) << QPointF(x + 3, water - 13)
             << QPointF(x + 30, water - 13);
        q.setBrush(lit(QColor(0xfa, 0xf6, 0xee), light));
        q.drawPolygon(main);
        QPolygonF jib;
        jib << QPointF(x - 3, water - 54) << QPointF(x - 3, water - 13)
            << QPointF(x - 24, water - 13);
        q.setBrush(lit(QColor(0xf0, 0xc8, 0x40), light));
        q.drawPolygon(jib);
    };
    p.setPen(Qt::NoPen);
    boat(p);
    // Its reflection, upside down and faint.
    p.save();
    p.setOpacity(0.3);
    // Mirrors about the waterline: y becomes 572 − y.
    p.translate(0, 2 * water);
    p.scale(1, -1);
    // This clip is given in the mirrored coordinates, so rows 216 to 286 map to device rows 286 to
    // 356. The reflection stays below the waterline, and the 62-pixel mast fits inside it.
    p.setClipRect(QRectF(0, water - 70, Width, 70));
    boat(p);
    p.restore();
}

QImage drawScene(const Light &light)
{
    // The image is never cleared. The sky and water rectangles together cover every pixel, rows 0
    // to 230 and 230 to 360.
    QImage image(Width, Height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawSky(p, light);
    drawLand(p, light);
    drawWater(p, light);
    drawLighthouse(p, light);
    drawBoat(p, light);
    p.end();
    return image;
}

// Median cut: splits the colour box with the widest channel at its median until
// there are enough boxes, then averages each box.
QList<QRgb> medianCutPalette(const QImage &image, int size)
{
    // A box holds the pixel colours that one palette entry will stand for; duplicates count,
    // weighting the average.
    struct Box {
        std::vector<QRgb> colours;
    };
    std::vector<QRgb> all;
    // Every pixel is collected, 172,800 for a full scene.
    all.reserve(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        all.insert(all.end(), line, line + image.width());
    }
    std::vector<Box> boxes{Box{std::move(all)}};
    // Spread of one channel in a box. Shifts 16, 8 and 0 select red, green and blue.
    auto range = [](const Box &box, int shift) {
        int lo = 255, hi = 0;
        for (QRgb c : box.colours) {
            const int v = int((c >> shift) & 0xff);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return hi - lo;
    };
    // Each pass finds the box and channel with the largest spread.
    while (int(boxes.size()) < size) {
        int best = -1, bestShift = 0, bestRange = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            for (int shift : {16, 8, 0}) {
                const int r = range(boxes[size_t(i)], shift);
                if (r > bestRange) {
                    best = i;
                    bestShift = shift;
                    bestRange = r;
                }
            }
        }
        // Every box is a single colour, so the palette ends with fewer than size entries.
        if (best < 0)
            break;
        std::vector<QRgb> &colours = boxes[size_t(best)].colours;
        std::sort(colours.begin(), colours.end(), [bestShift](QRgb a, QRgb b) {
            return ((a >> bestShift) & 0xff) < ((b >> bestShift) & 0xff);
        });
        // After sorting on that channel, the upper half moves to a new box. A box is only split
        // when its spread is above zero, so it holds at least two colours and neither half is
        // empty. That invariant keeps n nonzero in the averaging below.
        const auto middle = colours.begin() + std::ptrdiff_t(colours.size() / 2);
        boxes.push_back(Box{std::vector<QRgb>(middle, colours.end())});
        boxes[size_t(best)].colours.erase(middle, boxes[size_t(best)].colours.end());
    }
    QList<QRgb> palette;
    for (const Box &box : boxes) {
        qint64 r = 0, g = 0, b = 0;
        for (QRgb c : box.colours) {
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
        }
        const qint64 n = qint64(box.colours.size());
        // Rounded averages: adding n/2 before dividing rounds to nearest.
        palette << qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n));
    }
    return palette;
}

// The image mapped to at most 256 colours: each pixel takes its nearest palette
// entry and passes the difference on to its neighbours (Floyd-Steinberg), so the
// gradients of the sky keep no visible bands.
QImage quantise(const QImage &image)
{
    // The palette has at most 256 entries, so every index fits in a uchar.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QList<QRgb> palette = medianCutPalette(rgb, 256);
    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    indexed.setColorTable(palette);
    const int w = rgb.width();
    // Each row stores w + 2 pixels of three channels, shifted by one pixel. Pixel x sits at slot x
    // + 1, so its left neighbour x − 1 has a valid slot 0.
    std::vector<int> error(size_t(w + 2) * 3 * 2, 0); // two rows of errors, in 1/16
    QHash<QRgb, uchar> nearest;
    // Results are cached per clamped colour. Repeated colours, common in flat areas, skip the scan
    // over the palette.
    auto nearestIndex = [&](int r, int g, int b) {
        const QRgb key = qRgb(r, g, b);
        auto found = nearest.constFind(key);
        if (found != nearest.constEnd())
            return *found;
        int best = 0, bestDistance = INT_MAX;
        for (int i = 0; i < palette.size(); ++i) {
            const int dr = r - qRed(palette[i]), dg = g - qGreen(palette[i]),
                      db = b - qBlue(palette[i]);
            // Squared distance weighted 3:4:2 for red, green and blue, so green differences count
            // most.
            const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        return *nearest.insert(key, uchar(best));
    };
    for (int y = 0; y < rgb.height(); ++y) {
        // The two rows alternate by parity of y. current already holds the errors pushed down from
        // the previous row.
        int *current = error.data() + size_t(y % 2) * size_t(w + 2) * 3;
        int *below = error.data() + size_t((y + 1) % 2) * size_t(w + 2) * 3;
        // below must start at zero because it still holds the row from two lines up.
        std::fill(below, below + size_t(w + 2) * 3, 0);
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < w; ++x) {
            int *e = current + size_t(x + 1) * 3;
            // Accumulated errors are in sixteenths; integer division truncates toward zero.
            const int want[3] = {qRed(line[x]) + e[0] / 16, qGreen(line[x]) + e[1] / 16,
                                 qBlue(line[x]) + e[2] / 16};
            const int r = std::clamp(want[0], 0, 255), g = std::clamp(want[1], 0, 255),
                      b = std::clamp(want[2], 0, 255);
            const uchar index = nearestIndex(r, g, b);
            out[x] = index;
            const int got[3] = {qRed(palette[index]), qGreen(palette[index]),
                                qBlue(palette[index])};
            for (int c = 0; c < 3; ++c) {
                const int d = std::clamp(want[c], 0, 255) - got[c];
                // Floyd–Steinberg weights: 7/16 to the right, and 3, 5 and 1 sixteenths to the
                // lower-left, below and lower-right. Given the one-pixel shift, below[x*3] is
                // pixel x − 1 and below[(x+2)*3] is pixel x + 1. At the last column the rightward
                // share lands in the padding slot.
                e[3 + c] += d * 7;
                below[x * 3 + c] += d * 3;
                below[(x + 1) * 3 + c] += d * 5;
                below[(x + 2) * 3 + c] += d;
            }
        }
    }
    return indexed;
}

// A GIF89a file of one 8-bit indexed image, LZW-compressed.
QByteArray gifFile(const QImage &indexed)
{
    // Header, then the logical screen's width and height as 16-bit little-endian words.
    QByteArray out("GIF89a");
    auto word = [&out](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    word(indexed.width());
    word(indexed.height());
    out.append(char(0xf7)); // global colour table of 256 entries, 8 bits a channel
    // Background colour index 0 and pixel aspect ratio 0.
    out.append(char(0));
    out.append(char(0));
    for (int i = 0; i < 256; ++i) {
        // Entries past the palette's size are written as black so the table always has 256
        // entries.
        const QRgb c = i < indexed.colorCount() ? indexed.color(i) : 0;
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    // Image descriptor: separator 0x2c, position (0, 0), full size, and flags 0 (no local table,
    // not interlaced).
    out.append(char(0x2c));
    word(0);
    word(0);
    word(indexed.width());
    word(indexed.height());
    out.append(char(0));
    out.append(char(8)); // minimum code size

    QByteArray data;
    quint32 bits = 0;
    int bitCount = 0;
    // With a minimum code size of 8, codes start 9 bits wide. 256 is Clear and 257 is End.
    int codeSize = 9;
    auto put = [&](int code) {
        // Codes are packed least-significant-bit first. At most 7 leftover bits plus a 12-bit code
        // fit in the 32-bit accumulator.
        bits |= quint32(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            data.append(char(bits & 0xff));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    constexpr int Clear = 256, End = 257;
    // Maps a prefix code and next index, packed as prefix × 256 + k, to the code of that string.
    QHash<int, int> table;
    int nextCode = End + 1;
    put(Clear);
    int prefix = -1;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar *line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            const int k = line[x];
            if (prefix < 0) {
                prefix = k;
                continue;
            }
            // When prefix plus k is already known, the string grows and nothing is emitted yet.
            const int key = (prefix << 8) | k;
            const auto found = table.constFind(key);
            if (found != table.constEnd()) {
                prefix = *found;
                continue;
            }
            put(prefix);
            table.insert(key, nextCode++);
            // Widens once the newest code no longer fits. After code 512 is added, codes are
            // written with 10 bits.
            if (nextCode - 1 >= (1 << codeSize) && codeSize < 12)
                ++codeSize;
            // With the 12-bit table full, a Clear code is written at the current width, and the
            // dictionary and width restart.
            if (nextCode == 4096) {
                put(Clear);
                table.clear();
                nextCode = End + 1;
                codeSize = 9;
            }
            prefix = k;
        }
    }
    // Emits the pending string, then End. The partial final byte is padded with zeros.
    put(prefix);
    put(End);
    if (bitCount > 0)
        data.append(char(bits & 0xff));

    // Image data goes out in sub-blocks of at most 255 bytes, each preceded by its length. A
    // zero-length block and the trailer 0x3b end the file.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - at);
        out.append(char(n));
        out.append(data.mid(at, n));
    }
    out.append(char(0));
    out.append(char(0x3b));
    return out;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Fails if the file cannot be opened or fewer bytes than requested are written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool writeSample(const QString &folder, const Light &light)
{
    const QImage scene = drawScene(light);
    const QString path = folder + u'/' + QLatin1String(light.fileName);
    const QByteArray format(light.format);
    if (format == "GIF") {
        const QImage indexed = quantise(scene);
        if (!writeBytes(path, gifFile(indexed)))
            return false;
        // The encoder is ours: read the file back and insist on every pixel.
        const QImage back = QImage(path).convertToFormat(QImage::Format_RGB32);
        return back == indexed.convertToFormat(QImage::Format_RGB32);
    }
    // Formats other than GIF are saved from a 24-bit copy: JPEG at quality 90, anything else as
    // BMP.
    const QImage rgb = scene.convertToFormat(QImage::Format_RGB888);
    return format == "JPEG" ? rgb.save(path, "JPEG", 90) : rgb.save(path, "BMP");
}

} // namespace

int main(int argc, char *argv[])
{
    // Defaults to the offscreen platform unless one is set, so the tool runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quorvane-make-samples SAMPLES_FOLDER\n");
        return 2;
    }
    const QString &samples = args.at(1);
    if (!QDir().mkpath(samples)) {
        std::fprintf(stderr, "cannot create the output folder\n");
        return 1;
    }
    for (const Light &light : Lights) {
        // Stops at the first failed sample; files written before it stay in the folder.
        if (!writeSample(samples, light)) {
            std::fprintf(stderr, "cannot write %s\n", light.fileName);
            return 1;
        }
    }
    return 0;
}
