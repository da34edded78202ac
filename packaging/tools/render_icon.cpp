// Build tool: renders the application's SVG icon into the PNG sizes of the hicolor theme, so the
// PNGs are never stale copies of the SVG.
// Usage: zyn-render-icon ICON.svg OUT_DIR NAME SIZE... -> OUT_DIR/<SIZE>x<SIZE>/apps/NAME.png
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    // Four arguments are the least that works: the SVG, the output folder, the name and one size.
    // Exit status 2 means a bad command line, 1 a file that could not be read or written.
    if (argc < 5) {
        std::fprintf(stderr, "usage: zyn-render-icon ICON.svg OUT_DIR NAME SIZE...\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "zyn-render-icon: cannot read the SVG %s\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        char *end = nullptr;
        const long parsed = std::strtol(argv[i], &end, 10);
        // An argument without digits leaves end at its start, and "48px" leaves it on the "p", so
        // both are refused. An overflowing number comes back from strtol as LONG_MAX or LONG_MIN
        // and fails the range, which also keeps the cast to int lossless.
        if (end == argv[i] || *end != '\0' || parsed < 8 || parsed > 4096) {
            std::fprintf(stderr, "zyn-render-icon: not a size: %s\n", argv[i]);
            return 2;
        }
        const int size = static_cast<int>(parsed);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, and whatever the SVG leaves unpainted would show
        // them.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter);
        }
        // One arg() replaces both %1, so 48 gives 48x48/apps.
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = out.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        // mkpath also succeeds for a folder that already exists. A failure stops the run but
        // leaves the sizes already written in place.
        if (!out.mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "zyn-render-icon: cannot write %s\n", file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
