#pragma once
// Call-outs from the runtime to the Windows stand-in (host/src/win/), which fills them in at start-up.
// Each may be null: the runtime then skips it.
#include <string>
#include <vector>

#include "hl/types.h"

namespace hl {

struct WinHooks {
    // End of run (C26): close every open dialog (WM_DESTROY) / clbkWriteConfig of every Launchpad item.
    void (*closeAllDialogs)() = nullptr;
    void (*writeLaunchpadConfig)() = nullptr;
    // Forget every window, dialog, item and record: called when a world ends and when one starts.
    void (*worldEnded)() = nullptr;
    // Runner script actions served by the Windows stand-in: "dlg", "editor", "launchpad". Returns false
    // with err for a script error. `following` holds the lines after this one with the same time, for
    // a modal dialog to take; the hook sets `consumed` to how many it took.
    bool (*runnerAction)(const std::string& action, const std::vector<std::string>& args,
                         const std::vector<std::string>& following, size_t& consumed,
                         std::string& err) = nullptr;
    // Runner snapshots into the output folder: the focus vessel's head-up display (hud_<tag>.png and
    // hud_<tag>.calls.txt at width x height) and every open dialog (dlg_<module>_<template>_<tag>.png).
    // The display's hook gives the file it could not write (none: empty); the pictures' failures come from
    // the PNG writer's queue.
    std::string (*hudSnapshot)(const std::string& outDir, const std::string& tag, int width,
                               int height) = nullptr;
    void (*dialogSnapshots)(const std::string& outDir, const std::string& tag) = nullptr;
};

WinHooks& winHooks();

}  // namespace hl
