/*
 * Keeps beeps and help requests in two process-wide lists, each entry stamped with the current
 * world's time and also reported as an event, until ResetRecords empties both.
 */
#include "win/records.h"

#include <cstdio>

#include "runtime/registry.h"

namespace hlwin {

namespace {
std::vector<hl::HostWorld::BeepRecord> g_beeps;
std::vector<hl::HostWorld::HelpRecord> g_help;

double Now() {
    hl::World* w = hl::CurrentWorld();
    return w ? w->t : 0.0;
}
std::string Text(const char* s) { return s ? s : ""; }
}  // namespace

void RecordBeep(UINT type, const std::string& dialog) {
    g_beeps.push_back({Now(), type, dialog});
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%X", type);
    hl::Event("beep", std::string(buf) + " " + (dialog.empty() ? "-" : dialog));
}

void RecordHelp(const HELPCONTEXT* help) {
    // Null strings are stored as empty ones, but help itself must not be null.
    hl::HostWorld::HelpRecord r{Now(), Text(help->helpfile), Text(help->topic), Text(help->toc),
                                Text(help->index)};
    // Reported before the record is moved from; the index is left out of the event.
    hl::Event("help", r.file + " " + r.topic + " " + r.toc);
    g_help.push_back(std::move(r));
}

const std::vector<hl::HostWorld::BeepRecord>& Beeps() { return g_beeps; }
const std::vector<hl::HostWorld::HelpRecord>& HelpRequests() { return g_help; }

void ResetRecords() {
    g_beeps.clear();
    g_help.clear();
}

}  // namespace hlwin
