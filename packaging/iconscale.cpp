// Build-time helper: writes the program icon at one hicolor size, so the installed icons
// always follow the one drawn in resources/icon and no image tool is needed to build.
#include <QImage>
#include <QTextStream>
#include <QString>

int main(int argc, char* argv[])
{
    QTextStream err(stderr);
    if (argc != 4) {
        err << "usage: vorabell-iconscale SOURCE.png SIZE OUTPUT.png\n";
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    bool ok = false;
    const int size = QString::fromLatin1(argv[2]).toInt(&ok);
    if (source.isNull() || !ok || size < 1) {
        err << "vorabell-iconscale: cannot read " << argv[1] << " or bad size " << argv[2] << "\n";
        return 1;
    }
    // Premultiplied alpha keeps the transparent corners from bleeding dark fringes into the
    // disc when the icon is shrunk.
    const QImage scaled = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    if (!scaled.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        err << "vorabell-iconscale: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
