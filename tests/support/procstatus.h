#pragma once

// This process's memory as the kernel counts it, for tests that bound what an operation costs.

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

namespace phcom::test {

// Whether this build's memory figures are what the code costs. Under AddressSanitizer a freed
// block waits in a quarantine of up to 256 MB before it is used again and every block carries
// guard zones, so a bound on memory is checked in the other builds only.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMemoryMeasured = false;
#else
inline constexpr bool kMemoryMeasured = true;
#endif
#else
inline constexpr bool kMemoryMeasured = true;
#endif

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Whether a file whose path holds `name` (a library: "libmosquitto") is mapped into this
// process.
inline bool mapped(const char* name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// Starts the peak of resident memory (VmHWM) afresh from what is resident now; false when the
// kernel cannot.
inline bool resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace phcom::test
