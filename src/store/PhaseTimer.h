/*
 * When KX_PHASES is set, kxPhase prints to stderr the wall time since its first call, the process
 * CPU time and the label.
 */
#pragma once
#include <cstdio>
#include <cstdlib>
#include <ctime>
inline void kxPhase(const char* what)
{
    static const bool on = std::getenv("KX_PHASES") != nullptr;
    if (!on) return;
    timespec m{}, c{};
    clock_gettime(CLOCK_MONOTONIC, &m);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
    static const double m0 = m.tv_sec + m.tv_nsec / 1e9;
    std::fprintf(stderr, "%8.1f ms wall %8.1f ms cpu  %s\n", (m.tv_sec + m.tv_nsec / 1e9 - m0) * 1e3,
                 (c.tv_sec + c.tv_nsec / 1e9) * 1e3, what);
}
