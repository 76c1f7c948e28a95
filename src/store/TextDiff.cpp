#include "store/TextDiff.h"

#include <QList>
#include <algorithm>
#include <vector>

namespace {

struct TLines {
    // Without their LF; a last line without one carries an LF instead, so
    // that it differs from the same line with its line end.
    QList<QByteArray> Lines;
};

TLines split(const QByteArray& text)
{
    TLines t;
    if (text.isEmpty()) return t;
    t.Lines = text.split('\n');
    if (text.endsWith('\n')) t.Lines.removeLast();
    else t.Lines.last() += '\n';
    return t;
}

enum TOp : char { Same = ' ', Gone = '-', Added = '+' };

// Myers' O(ND) shortest edit script. A difference too large to trace (more
// than MaxD edits) is given as all of a removed and all of b added.
std::vector<TOp> editScript(const QList<QByteArray>& a, const QList<QByteArray>& b)
{
    const int n = int(a.size());
    const int m = int(b.size());
    // Equal lines at both ends need no search.
    int head = 0;
    while (head < n && head < m && a[head] == b[head]) ++head;
    int tail = 0;
    while (tail < n - head && tail < m - head && a[n - 1 - tail] == b[m - 1 - tail]) ++tail;
    const int N = n - head - tail;
    const int M = m - head - tail;
    std::vector<TOp> mid;
    const int maxD = std::min(N + M, 4000);
    const int off = maxD + 1;
    std::vector<int> v(size_t(2 * maxD + 3), 0);
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= maxD && found < 0; ++d) {
        trace.push_back(v);
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[size_t(off + k - 1)] < v[size_t(off + k + 1)])) ? v[size_t(off + k + 1)]
                                                                                            : v[size_t(off + k - 1)] + 1;
            int y = x - k;
            while (x < N && y < M && a[head + x] == b[head + y]) {
                ++x;
                ++y;
            }
            v[size_t(off + k)] = x;
            if (x >= N && y >= M) {
                found = d;
                break;
            }
        }
    }
    if (found < 0) {
        mid.assign(size_t(N), Gone);
        mid.insert(mid.end(), size_t(M), Added);
    } else {
        // Walk back through the saved rows.
        int x = N, y = M;
        for (int d = found; d > 0; --d) {
            const std::vector<int>& pv = trace[size_t(d)];
            const int k = x - y;
            const bool down = k == -d || (k != d && pv[size_t(off + k - 1)] < pv[size_t(off + k + 1)]);
            const int pk = down ? k + 1 : k - 1;
            const int px = pv[size_t(off + pk)];
            const int py = px - pk;
            while (x > px + (down ? 0 : 1) && y > py + (down ? 1 : 0)) {
                mid.push_back(Same);
                --x;
                --y;
            }
            mid.push_back(down ? Added : Gone);
            x = px;
            y = py;
        }
        while (x > 0 && y > 0) {
            mid.push_back(Same);
            --x;
            --y;
        }
        std::reverse(mid.begin(), mid.end());
    }
    std::vector<TOp> ops(size_t(head), Same);
    ops.insert(ops.end(), mid.begin(), mid.end());
    ops.insert(ops.end(), size_t(tail), Same);
    return ops;
}

QByteArray range(int start, int count)
{
    // diff -u: a range of one line is its number alone; an empty one names the line before it.
    if (count == 1) return QByteArray::number(start);
    return QByteArray::number(count == 0 ? start - 1 : start) + ',' + QByteArray::number(count);
}

} // namespace

namespace TextDiff {

QByteArray Unified(const QByteArray& a, const QByteArray& b, const QString& labelA, const QString& labelB, int context)
{
    if (a == b) return {};
    const TLines la = split(a);
    const TLines lb = split(b);
    const std::vector<TOp> ops = editScript(la.Lines, lb.Lines);

    QByteArray out = "--- " + labelA.toUtf8() + "\n+++ " + labelB.toUtf8() + "\n";
    // Positions (in ops) of the changes, grouped into hunks.
    const int total = int(ops.size());
    int i = 0;
    // Line numbers in a and b at each op.
    std::vector<int> posA(size_t(total) + 1), posB(size_t(total) + 1);
    for (int j = 0, x = 0, y = 0; j <= total; ++j) {
        posA[size_t(j)] = x;
        posB[size_t(j)] = y;
        if (j == total) break;
        if (ops[size_t(j)] != Added) ++x;
        if (ops[size_t(j)] != Gone) ++y;
    }
    while (i < total) {
        while (i < total && ops[size_t(i)] == Same) ++i;
        if (i >= total) break;
        const int start = std::max(0, i - context);
        // The hunk goes on while the next change is at most 2 * context equal lines away.
        int end = i;
        for (;;) {
            while (end < total && ops[size_t(end)] != Same) ++end;
            int same = 0;
            while (end + same < total && ops[size_t(end + same)] == Same) ++same;
            if (end + same >= total || same > 2 * context) {
                end = std::min(total, end + std::min(same, context));
                break;
            }
            end += same;
        }
        const int countA = posA[size_t(end)] - posA[size_t(start)];
        const int countB = posB[size_t(end)] - posB[size_t(start)];
        out += "@@ -" + range(posA[size_t(start)] + 1, countA) + " +" + range(posB[size_t(start)] + 1, countB) + " @@\n";
        for (int j = start; j < end; ++j) {
            const TOp op = ops[size_t(j)];
            const QByteArray& line = op == Added ? lb.Lines[posB[size_t(j)]] : la.Lines[posA[size_t(j)]];
            out += char(op);
            out += line;
            if (!line.endsWith('\n')) out += '\n';
            else out += "\\ No newline at end of file\n";
        }
        i = end;
    }
    return out;
}

} // namespace TextDiff
