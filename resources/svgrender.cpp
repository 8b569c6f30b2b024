// Renders one SVG to a 1x and a 2x PNG. The SVG's own width and height are the
// 1x size in pixels.
//
//   svgrender in.svg out.png out@2x.png
//   svgrender --frame DEGREES in.svg out.png
//
// The second form makes one frame of an animation: a single PNG at twice the
// SVG's size (frames are drawn at half their pixel size on every screen), turned
// clockwise by DEGREES about its centre.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstring>

namespace {

QImage render(QSvgRenderer& renderer, int scale, double degrees)
{
    const QSize base = renderer.defaultSize();
    QImage img(base * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (degrees != 0) {
        p.translate(img.width() / 2.0, img.height() / 2.0);
        p.rotate(degrees);
        p.translate(-img.width() / 2.0, -img.height() / 2.0);
    }
    renderer.render(&p);
    p.end();
    return img;
}

bool save(const QImage& img, const char* path)
{
    if (img.save(QString::fromLocal8Bit(path), "PNG")) return true;
    std::fprintf(stderr, "svgrender: cannot write %s\n", path);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool frame = argc == 5 && std::strcmp(argv[1], "--frame") == 0;
    if (argc != 4 && !frame) {
        std::fprintf(stderr,
                     "usage: svgrender in.svg out.png out@2x.png\n"
                     "       svgrender --frame DEGREES in.svg out.png\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const char* in = frame ? argv[3] : argv[1];
    QSvgRenderer renderer(QString::fromLocal8Bit(in));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svgrender: cannot read %s\n", in);
        return 1;
    }
    if (frame) return save(render(renderer, 2, QString::fromLocal8Bit(argv[2]).toDouble()), argv[4]) ? 0 : 1;
    for (int scale = 1; scale <= 2; ++scale)
        if (!save(render(renderer, scale, 0), argv[1 + scale])) return 1;
    return 0;
}
