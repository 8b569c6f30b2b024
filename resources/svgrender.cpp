// Renders one SVG to a 1x and a 2x PNG. The SVG's own width and height are the
// 1x size in pixels.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: svgrender in.svg out.png out@2x.png\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svgrender: cannot read %s\n", argv[1]);
        return 1;
    }
    const QSize base = renderer.defaultSize();
    for (int scale = 1; scale <= 2; ++scale) {
        QImage img(base * scale, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
        p.end();
        if (!img.save(QString::fromLocal8Bit(argv[1 + scale]), "PNG")) {
            std::fprintf(stderr, "svgrender: cannot write %s\n", argv[1 + scale]);
            return 1;
        }
    }
    return 0;
}
