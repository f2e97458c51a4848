// Beeps and help requests the stand-in records for tests and the runner.
#pragma once

#include <string>
#include <vector>

#include "hl/hostworld.h"

namespace hlwin {

void RecordBeep(UINT type, const std::string& dialog);
void RecordHelp(const HELPCONTEXT* help);
const std::vector<hl::HostWorld::BeepRecord>& Beeps();
const std::vector<hl::HostWorld::HelpRecord>& HelpRequests();
void ResetRecords();

}  // namespace hlwin
