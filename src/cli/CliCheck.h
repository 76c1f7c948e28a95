#pragma once
// The configuration check as kestrix-cli shows it (check, and commit before sending).
#include "cli/CliOutput.h"
#include "core/ConfigCheck.h"

namespace CliCheck {
QJsonObject Json(const TConfigCheckResult& r);
QStringList Lines(const TConfigCheckResult& r); // one "error: FILE:LINE: ..." line per problem
} // namespace CliCheck
