// The configuration check before a commit.
#include "core/DBInterface.h"

TConfigCheckResult TDBInterface::CheckConfiguration() const
{
    return ConfigCheck::Run(WorkingDir());
}
