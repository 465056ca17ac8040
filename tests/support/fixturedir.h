#ifndef FIXTUREDIR_H
#define FIXTUREDIR_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A temporary folder for the files a test makes for itself, removed with the test object.
class FixtureDir
{
public:
    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }
    QString filePath(const QString& name) const { return dir.filePath(name); }

    // Writes content to the named file, replacing it, and returns its path. A fixture
    // that cannot be written leaves nothing to test: the test program stops.
    QString write(const QByteArray& content, const QString& name = QStringLiteral("t.scl")) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write fixture %s", qPrintable(path));
        file.write(content);
        return path;
    }

private:
    QTemporaryDir dir;
};

#endif // FIXTUREDIR_H
