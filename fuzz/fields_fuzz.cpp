// Numbers typed into page and dialog fields, through the page protocol's reader and the modules that take
// them. One line of input per field: its first byte picks the vessel's editor page or open dialog and the
// edit field on it, the rest is typed. The flight is then stepped, drawn, saved and loaded again.
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_world.h"
#include "toolkit/page_protocol.h"

namespace {
const char* const kVessels[] = {"L1", "P1", "T1"};

std::vector<int> Edits(HWND window) {
    std::vector<int> ids;
    for (const auto& c : fuzz::Host().controls(window))
        if (c.kind == "edit" && c.enabled && c.visible) ids.push_back(c.id);
    return ids;
}

void Type(unsigned char pick, const std::string& text) {
    hl::HostWorld& h = fuzz::Host();
    (void)ParseDecimal(text.c_str());
    const std::vector<HWND> dialogs = h.openDialogs();
    const std::string vessel = kVessels[pick % 3];
    pick /= 3;
    if (pick % 2 == 0 && !dialogs.empty()) {
        pick /= 2;
        HWND dlg = dialogs[pick % dialogs.size()];
        const auto ids = Edits(dlg);
        if (ids.empty()) return;
        h.typeText(dlg, ids[(pick / dialogs.size()) % ids.size()], text);
        return;
    }
    pick /= 2;
    if (!h.openEditor(vessel)) return;
    const auto pages = h.editorPages();
    if (pages.empty()) return h.closeEditor();
    HWND page = h.openEditorPage(pages[pick % pages.size()]);
    if (page) {
        const auto ids = Edits(page);
        if (!ids.empty()) h.typeText(page, ids[(pick / pages.size()) % ids.size()], text);
        h.editorDone();
    }
    h.closeEditor();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string scenario = fuzz::ReadText(fuzz::Root() + "/Scenarios/Launch.scn");
    if (!fuzz::Load(scenario)) fuzz::Fail("the launch scenario does not load: " + fuzz::Host().lastError());
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    int fields = 0;
    while (std::getline(in, line) && fields++ < 8) {
        if (line.empty()) continue;
        Type(static_cast<unsigned char>(line[0]), line.substr(1));
        fuzz::Host().step(1);
    }
    fuzz::Host().step(3);
    (void)fuzz::Host().drawHud(320, 240);
    fuzz::CheckSaveIsFixedPoint(fuzz::Host().saveScenario());
    return 0;
}
