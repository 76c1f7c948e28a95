#pragma once
// The check before a commit: the working directory is assembled as the
// engine's preprocessor would assemble it on the server, parsed, and looked
// through for what would break calls or registrations. Errors stop a commit
// unless the administrator insists; warnings are shown.
#include <QJsonObject>
#include <QString>
#include <vector>

struct TConfigProblem {
    enum TSeverity { Error, Warning };
    TSeverity Severity = Error;
    QString File;    // relative to the working directory, "/" separated
    int Line = 0;    // 0: the file as a whole
    QString Record;  // the record file the generated file came from (relative); empty when none
    QString Message; // one sentence for the administrator

    bool IsError() const { return Severity == Error; }
    QString SeverityText() const; // "error" / "warning"
    QString Location() const;     // "FILE:LINE"
    QString Text() const;         // "error: FILE:LINE: MESSAGE (record RECORD)"
    QJsonObject ToJson() const;
};

struct TConfigCheckResult {
    std::vector<TConfigProblem> Problems; // errors first, then warnings, each in file order
    int Errors = 0;
    int Warnings = 0;
    int FilesRead = 0;
    qint64 Milliseconds = 0;

    bool HasErrors() const { return Errors > 0; }
    QString Summary() const; // "2 errors, 1 warning in 53 files"
};

namespace ConfigCheck {
// Checks the configuration in workingDir (its freeswitch.xml when there is
// one, else the parts a stock freeswitch.xml includes).
TConfigCheckResult Run(const QString& workingDir);
// The record file beside a generated file (same name, a record extension), or "".
QString RecordFileOf(const QString& absoluteXmlFile);
} // namespace ConfigCheck
