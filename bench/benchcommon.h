#pragma once

// What the benchmarks share: the process's peak memory and the median of
// repeated measurements.

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <vector>

namespace kasolka::bench {

// The process's peak resident memory in kB (VmHWM), -1 when unknown.
inline long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace kasolka::bench
