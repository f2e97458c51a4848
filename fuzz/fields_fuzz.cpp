// Numbers typed into page and dialog fields, through the page protocol's reader and the modules that take
// them. One line of input per field: its first three bytes pick the vessel's editor page or open dialog and
// the edit field on it, the rest is typed. The flight is then stepped, drawn, saved and loaded again. The
// world holds a vessel of every class with pages: the cargo launch (the core, its container, the container's
// tugs), the docked station pair and the probe, so that every page of the family is reached (the Stowmaster
// pages of the core, the container and the tug among them).
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_world.h"
#include "toolkit/page_protocol.h"

namespace {
const char* const kVessels[] = {"L1", "K1", "Q1", "S1", "V1", "PR1", "T1"};
constexpr unsigned kVesselCount = sizeof kVessels / sizeof kVessels[0];

// The ships of a scenario file, between its BEGIN_SHIPS and END_SHIPS lines.
std::string Ships(const std::string& scenario) {
    const size_t begin = scenario.find("BEGIN_SHIPS\n"), end = scenario.find("END_SHIPS");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        fuzz::Fail("a scenario without ships:\n" + scenario);
    return scenario.substr(begin + 12, end - begin - 12);
}

std::string EveryPageScenario() {
    auto file = [](const char* name) { return fuzz::ReadText(fuzz::Root() + "/Scenarios/" + name); };
    std::string text = file("LaunchCargo.scn");
    const size_t end = text.find("END_SHIPS");
    if (end == std::string::npos) fuzz::Fail("the cargo launch has no ships");
    text.insert(end, Ships(file("DockingDocked.scn")) + Ships(file("ProbeTurn.scn")));
    return text;
}

// The controls a person sets on a page or dialog: edit fields, boxes, radio buttons, lists and buttons (but
// the page's "<< Done", which ends every input's visit to the page anyway).
std::vector<hl::HostWorld::ControlInfo> Inputs(HWND window) {
    std::vector<hl::HostWorld::ControlInfo> inputs;
    for (const auto& c : fuzz::Host().controls(window))
        if (c.enabled && c.visible &&
            (c.kind == "edit" || c.kind == "check" || c.kind == "radio" || c.kind == "combo" ||
             c.kind == "list" || (c.kind == "button" && c.text != "<< Done")))
            inputs.push_back(c);
    return inputs;
}

// Types the text into an edit field, clicks a box or a button, or picks the list item the text's length
// names.
void Set(HWND window, unsigned pick, const std::string& text, const std::string& where) {
    const auto inputs = Inputs(window);
    if (inputs.empty()) return;
    const auto& c = inputs[pick % inputs.size()];
    hl::HostWorld& h = fuzz::Host();
    if (c.kind == "edit")
        h.typeText(window, c.id, text);
    else if (c.kind == "combo" || c.kind == "list")
        h.selectItem(window, c.id, c.items.empty() ? 0 : static_cast<int>(text.size() % c.items.size()));
    else
        h.click(window, c.id);
    fuzz::Reached(where + " " + c.kind + " " + std::to_string(pick % inputs.size()));
}

// The line's first byte picks the vessel and whether a dialog or one of the vessel's editor pages, the second
// the dialog or page, the third the control on it; the rest is typed.
void Type(const std::string& line) {
    if (line.size() < 3) return;
    hl::HostWorld& h = fuzz::Host();
    const unsigned who = static_cast<unsigned char>(line[0]), which = static_cast<unsigned char>(line[1]),
                   field = static_cast<unsigned char>(line[2]);
    const std::string text = line.substr(3);
    (void)ParseDecimal(text.c_str());
    const std::vector<HWND> dialogs = h.openDialogs();
    if ((who / kVesselCount) % 2 == 0 && !dialogs.empty()) {
        HWND dlg = dialogs[which % dialogs.size()];
        return Set(dlg, field, text, "dialog " + h.dialogCaption(dlg));
    }
    const std::string vessel = kVessels[who % kVesselCount];
    if (!h.openEditor(vessel)) return;
    const auto pages = h.editorPages();
    if (pages.empty()) return h.closeEditor();
    const std::string& label = pages[which % pages.size()];
    HWND page = h.openEditorPage(label);
    if (page) {
        fuzz::Reached("page " + vessel + " " + label);
        Set(page, field, text, "page " + vessel + " " + label);
        h.editorDone();
    }
    h.closeEditor();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string scenario = EveryPageScenario();
    if (!fuzz::Load(scenario)) fuzz::Fail("the scenario does not load: " + fuzz::Host().lastError());
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    int fields = 0;
    while (std::getline(in, line) && fields++ < 8) {
        Type(line);
        fuzz::Host().step(1);
    }
    fuzz::Host().step(3);
    (void)fuzz::Host().drawHud(320, 240);
    fuzz::CheckSaveIsFixedPoint(fuzz::Host().saveScenario());
    return 0;
}
