#pragma once

// Peak resident memory of this process, for tests that check a reader stays within its cap while a
// server sends far more. Linux only (/proc).
#include <QFile>
#include <QtGlobal>

namespace peak_memory {

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"); 0 when it cannot be read.
inline qint64 statusField(const char *name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Starts a new peak at the current resident size, so a peak reached by earlier cases does not hide
// this one's. Returns false when the kernel refuses (the peak then only ever grows, which can only
// make a growth check stricter).
inline bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// How far the peak rose above `baseline` (a VmRSS reading taken after resetPeak()).
inline qint64 growthSince(qint64 baseline)
{
    return statusField("VmHWM") - baseline;
}

} // namespace peak_memory
