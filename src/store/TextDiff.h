#pragma once
// Line differences between two texts, written as a unified diff in the form
// `diff -u` writes (hunks of three lines of context, "\ No newline at end of
// file" where a text lacks its last line end). Lines are compared byte for
// byte, a CR before the LF included.
#include <QByteArray>
#include <QString>

namespace TextDiff {

// Empty when the texts are equal. The header lines name labelA ("---") and
// labelB ("+++") as given.
QByteArray Unified(const QByteArray& a, const QByteArray& b, const QString& labelA, const QString& labelB,
                   int context = 3);

} // namespace TextDiff
