// quorvane-make-icon ICON_FOLDER
// Draws the application icon: three small picture cards fanned out and seen
// through one another. The drawing is written once, as quorvane.svg, and every
// PNG size (quorvane-16.png ... quorvane-256.png) is rendered from that file, so
// the menu, the title bar and the package show one design.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

struct Card {
    int angle, dx, dy;
    const char *top, *bottom, *sun, *hill;
    double opacity;
};

// Dusk, evening and noon; the front card lets the others show through.
const Card Cards[] = {
    {-14, -18, 6, "#2b2d5c", "#f6a58a", "#ffd8a8", "#3e3553", 1.0},
    {10, 18, 4, "#3b1f5a", "#ff8a3c", "#ffb858", "#2e2036", 1.0},
    {-2, 0, -8, "#1f6fd0", "#a8d8ff", "#fffff0", "#3f8a4a", 0.78},
};

// Kept to what Qt's SVG renderer draws (SVG Tiny): no clip paths, so the hill
// follows the picture's rounded corners itself.
QByteArray iconSvg()
{
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" "
                     "baseProfile=\"tiny\" width=\"256\" height=\"256\" "
                     "viewBox=\"0 0 256 256\">\n"
                     "  <title>Quorvane</title>\n  <defs>\n";
    int index = 0;
    for (const Card &card : Cards) {
        svg += QByteArray("    <linearGradient id=\"sky") + QByteArray::number(index) +
               "\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"-60\" x2=\"0\" y2=\"60\">"
               "<stop offset=\"0\" stop-color=\"" +
               card.top + "\"/><stop offset=\"1\" stop-color=\"" + card.bottom +
               "\"/></linearGradient>\n";
        ++index;
    }
    svg += "  </defs>\n";
    index = 0;
    for (const Card &card : Cards) {
        svg += QByteArray("  <g transform=\"translate(") + QByteArray::number(128 + card.dx) + ' ' +
               QByteArray::number(132 + card.dy) + ") rotate(" + QByteArray::number(card.angle) +
               ")\"";
        if (card.opacity < 1)
            svg += " opacity=\"" + QByteArray::number(card.opacity) + '"';
        svg += ">\n";
        svg += "    <rect x=\"-85\" y=\"-65\" width=\"176\" height=\"140\" rx=\"14\" "
               "fill=\"#000000\" fill-opacity=\"0.235\"/>\n"
               "    <rect x=\"-88\" y=\"-70\" width=\"176\" height=\"140\" rx=\"14\" "
               "fill=\"#fbfaf6\"/>\n";
        svg += "    <rect x=\"-78\" y=\"-60\" width=\"156\" height=\"120\" rx=\"7\" "
               "fill=\"url(#sky" +
               QByteArray::number(index) + ")\"/>\n";
        svg +=
            QByteArray("    <circle cx=\"-34\" cy=\"-24\" r=\"16\" fill=\"") + card.sun + "\"/>\n";
        svg += QByteArray("    <path d=\"M -78 20 C -28 -20 12 40 78 5 L 78 53 "
                          "A 7 7 0 0 1 71 60 L -71 60 A 7 7 0 0 1 -78 53 Z\" fill=\"") +
               card.hill + "\"/>\n";
        svg += "  </g>\n";
        ++index;
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quorvane-make-icon ICON_FOLDER\n");
        return 2;
    }
    const QString &folder = args.at(1);
    const QByteArray svg = iconSvg();
    QFile file(folder + QStringLiteral("/quorvane.svg"));
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
        file.write(svg) != svg.size() || !file.flush()) {
        std::fprintf(stderr, "cannot write the icon\n");
        return 1;
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "the icon's SVG does not render\n");
        return 1;
    }
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString name = folder + QStringLiteral("/quorvane-%1.png").arg(size);
        if (!icon.convertToFormat(QImage::Format_ARGB32).save(name, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
