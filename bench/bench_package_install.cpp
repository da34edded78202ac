// Installs an update package of 256 MiB and of 512 MiB (many files of mixed sizes and
// compressibility) and compares the installer's unpacking with "unzip -o" of the same archive:
// wall time as a ratio, and the peak resident memory of each, measured per process.
//
//   bench_package_install [--sizes 256,512] [--runs 3] [--work DIR]
//
// The installer's figure includes flushing the unpacked files to disk, which unzip does not do.
//
// Everything generated goes into a temporary folder under /tmp (or DIR) and is deleted at the end.
#include "data/installer/zyn_package_installer.h"
#include "update/package_signature.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

struct Sample
{
    double seconds = 0;
    long peakRssKiB = 0;
    int status = -1;
};

// Runs a program to its end under GNU time, which reports the peak RSS of that one process (a
// process forked from this one would count this one's memory as its own).
Sample run(const std::vector<std::string> &command, const std::string &rssFile)
{
    std::vector<std::string> argv {"/usr/bin/time", "-f", "%M", "-o", rssFile};
    argv.insert(argv.end(), command.begin(), command.end());
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(args[0], args.data());
        _exit(127);
    }
    Sample s;
    int status = 0;
    waitpid(pid, &status, 0);
    s.seconds = double(clock.nsecsElapsed()) / 1e9;
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile f(QString::fromStdString(rssFile));
    if (f.open(QIODevice::ReadOnly))
        s.peakRssKiB = f.readAll().trimmed().split('\n').last().toLong();
    return s;
}

// Text-like content: words from a small vocabulary (compresses well, like sources and QML).
void fillText(QByteArray &out, QRandomGenerator &gen)
{
    static const char *const words[] = {"import", "QtQuick", "property", "string", "function", "return", "width",
        "height", "anchors", "fill", "parent", "color", "signal", "onClicked", "Layout", "model", "delegate", "text",
        "font", "pixelSize", "\n", "{", "}"};
    char *p = out.data();
    char *const end = p + out.size();
    while (p < end) {
        const char *w = words[gen.bounded(int(std::size(words)))];
        const size_t n = std::min<size_t>(std::strlen(w), size_t(end - p));
        std::memcpy(p, w, n);
        p += n;
        if (p < end)
            *p++ = ' ';
    }
}

// Binary-like content: 4 KiB blocks, half random, half repeats of earlier blocks or zeros
// (compresses about 2:1, like shared libraries).
void fillBinary(QByteArray &out, QRandomGenerator &gen)
{
    constexpr qsizetype block = 4096;
    for (qsizetype at = 0; at < out.size(); at += block) {
        const qsizetype n = std::min(block, out.size() - at);
        const int kind = gen.bounded(4);
        if (kind < 2) {
            gen.fillRange(reinterpret_cast<quint32 *>(out.data() + at), n / 4);
        } else if (kind == 2 && at >= block) {
            std::memmove(out.data() + at, out.data() + gen.bounded(at / block) * block, size_t(n));
        } else {
            std::memset(out.data() + at, 0, size_t(n));
        }
    }
}

// A release-like folder of about `total` bytes: a few large libraries, many medium and small files.
int generateTree(const QString &root, qint64 total, quint32 seed)
{
    QRandomGenerator gen(seed);
    qint64 written = 0;
    int index = 0;
    int files = 0;
    auto write = [&](const QString &rel, qint64 size, bool text) {
        QByteArray bytes(size, Qt::Uninitialized);
        text ? fillText(bytes, gen) : fillBinary(bytes, gen);
        const QString path = QDir(root).filePath(rel);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        written += size;
        ++files;
    };
    write(QStringLiteral("zyn.exe"), 24 * kMiB, false);
    while (written < total) {
        const int kind = gen.bounded(1000);
        const QString dir = QStringLiteral("lib%1/sub%2").arg(index % 17).arg(index % 5);
        ++index;
        if (kind < 4)
            write(QStringLiteral("%1/big%2.so").arg(dir).arg(index), (4 + gen.bounded(20)) * kMiB, false);
        else if (kind < 84)
            write(QStringLiteral("%1/mid%2.bin").arg(dir).arg(index), 64 * 1024 + gen.bounded(960 * 1024), kind < 44);
        else
            write(QStringLiteral("%1/small%2.qml").arg(dir).arg(index), 1024 + gen.bounded(63 * 1024), true);
    }
    return files;
}

// The ZIP part of a package, as its own file, for unzip.
bool extractZipPart(const QString &package, const QString &zipPath)
{
    QFile in(package);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = in.size();
    in.seek(length - 20);
    const QByteArray trailer = in.read(20);
    qint32 n = 0;
    qint64 z = 0;
    std::memcpy(&n, trailer.constData(), 4);
    std::memcpy(&z, trailer.constData() + 4, 8);
    QFile out(zipPath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    in.seek(z);
    qint64 left = length - 20 - n - z;
    while (left > 0) {
        const QByteArray piece = in.read(std::min<qint64>(left, 4 * kMiB));
        if (piece.isEmpty())
            return false;
        out.write(piece);
        left -= piece.size();
    }
    return true;
}

// Child mode: what the installer does with a package, in a process of its own.
int childInstall(const QString &package, const QString &staging, const QString &publicKey)
{
    const QByteArray key = QByteArray::fromHex(publicKey.toLatin1());
    QCoro::waitFor(zyn::ZynPackageInstaller::_wipeDir(staging));
    QDir().mkpath(staging);
    auto task = [&]() -> QCoro::Task<int> {
        try {
            co_await zyn::ZynPackageInstaller::_extractPackage(staging, {}, package, key, 0);
        } catch (const zyn::PackageInstallError &e) {
            std::fprintf(stderr, "install failed: %s\n", e.what());
            co_return 1;
        }
        co_return 0;
    };
    return QCoro::waitFor(task());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args.at(1) == u"--child-install")
        return childInstall(args.at(2), args.at(3), args.at(4));

    QList<int> sizes {256, 512};
    int runs = 3;
    QString work = QStringLiteral("/tmp");
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == u"--sizes") {
            sizes.clear();
            for (const QString &s : args.at(i + 1).split(QLatin1Char(',')))
                sizes << s.toInt();
        } else if (args.at(i) == u"--runs") {
            runs = std::max(1, args.at(i + 1).toInt());
        } else if (args.at(i) == u"--work") {
            work = args.at(i + 1);
        }
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    // The packaging tool is built beside the application, in the build folder's bin/.
    const std::string makePackage = QDir(QCoreApplication::applicationDirPath())
                                        .filePath(QStringLiteral("../bin/zyn-make-package"))
                                        .toStdString();

    std::printf("%-8s %7s %7s %11s %11s %7s %13s %13s\n", "package", "files", "zip MiB", "install s", "unzip s",
        "ratio", "install RSS", "unzip RSS");
    for (const int mib : sizes) {
        QTemporaryDir dir(QDir(work).filePath(QStringLiteral("zyn-bench-XXXXXX")));
        const QString tree = dir.filePath(QStringLiteral("tree"));
        const int files = generateTree(tree, mib * kMiB, quint32(mib));
        const QString package = dir.filePath(QStringLiteral("package.exe"));
        const std::string rss = dir.filePath(QStringLiteral("rss.txt")).toStdString();
        // Signed as a release is: the installer checks every file against the signed manifest.
        const zyn::update::KeyPair key = zyn::update::generateKeyPair();
        const QString secretFile = dir.filePath(QStringLiteral("publisher.key"));
        {
            QFile f(secretFile);
            if (!f.open(QIODevice::WriteOnly) || f.write(key.secretKey.toHex()) != 128)
                return 1;
        }
        const std::string publicKey = key.publicKey.toHex().toStdString();
        const Sample built
            = run({makePackage, "build", "--input", tree.toStdString(), "--output", package.toStdString(), "--stamp",
                      "bench", "--sign-key", secretFile.toStdString(), "--version-code", "20502"},
                rss);
        const QString zip = dir.filePath(QStringLiteral("payload.zip"));
        if (built.status != 0 || !extractZipPart(package, zip)) {
            std::fprintf(stderr, "cannot build the %d MiB package\n", mib);
            return 1;
        }
        QDir(tree).removeRecursively(); // only the package and its ZIP stay

        const std::string staging = dir.filePath(QStringLiteral("runtime_staging")).toStdString();
        const std::string unzipped = dir.filePath(QStringLiteral("unzipped")).toStdString();
        std::vector<double> installTimes, unzipTimes;
        long installRss = 0, unzipRss = 0;
        for (int r = 0; r < runs; ++r) {
            // Both start without an output folder, with their input in the page cache and no dirty
            // pages left by the other (the installer flushes its files to disk; that flush must not
            // carry unzip's output too).
            QDir(QString::fromStdString(staging)).removeRecursively();
            QDir(QString::fromStdString(unzipped)).removeRecursively();
            ::sync();
            const Sample a = run({self, "--child-install", package.toStdString(), staging, publicKey}, rss);
            ::sync();
            const Sample b = run({"/usr/bin/unzip", "-o", "-q", zip.toStdString(), "-d", unzipped}, rss);
            if (a.status != 0 || b.status != 0) {
                std::fprintf(stderr, "a run failed (install %d, unzip %d)\n", a.status, b.status);
                return 1;
            }
            installTimes.push_back(a.seconds);
            unzipTimes.push_back(b.seconds);
            installRss = std::max(installRss, a.peakRssKiB);
            unzipRss = std::max(unzipRss, b.peakRssKiB);
        }
        const double ti = median(installTimes), tu = median(unzipTimes);
        std::printf("%4d MiB %7lld %7.1f %11.3f %11.3f %7.2f %9.1f MiB %9.1f MiB\n", mib, qlonglong(files),
            double(QFileInfo(zip).size()) / kMiB, ti, tu, ti / tu, installRss / 1024.0, unzipRss / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
