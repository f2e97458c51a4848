// The runner's dlg, editor and launchpad script actions.
#include <gtest/gtest.h>

#include <sstream>

#include "win/runner_hooks.h"
#include "win_support.h"

namespace {

// Feeds script lines to the runner's editor, dlg and launchpad handlers and compares the effect
// with the state of the test vessel, the world's events or a dialog's result. W splits each line
// at white space, as the handlers take words, so a title such as "Test page" arrives as two of
// them. A handler returns an empty string when it accepts a line and a message when it does not.
// Item and ModalProc supply a launchpad entry whose modal dialog the last test drives.
std::vector<std::string> W(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

INT_PTR g_lastCommand = 0;
INT_PTR ModalProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_COMMAND) {
        g_lastCommand = LOWORD(wp);
        // The button's id becomes the dialog's result, which is how a test can tell OK from
        // Cancel.
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(dlg, LOWORD(wp));
    }
    return 0;
}

class Item : public LaunchpadItem {
public:
    explicit Item(HINSTANCE inst) : inst_(inst) {}
    char* Name() override { return name_; }
    bool clbkOpen(HWND lp) override {
        // The result is stored in the item because the return value only reports that the open was
        // handled.
        result = OpenDialog(inst_, lp, IDD_PANEL, ModalProc);
        return true;
    }
    INT_PTR result = 0;

private:
    HINSTANCE inst_;
    char name_[16] = "Runner item";
};

TEST(WinRunner, EditorAndDlgLinesDriveThePageAsAPerson) {
    auto world = wt::MakeWorld();
    ASSERT_TRUE(world);
    EXPECT_EQ(hlwin::ScriptEditor(W("open T1")), "");
    EXPECT_EQ(hlwin::ScriptEditor(W("page Test page")), "");
    ASSERT_TRUE(world->findPage("Test page"));
    EXPECT_EQ(hlwin::ScriptDlg(W("Test page type 1010 250")), "");
    EXPECT_EQ(wt::StateOf(*world, "T1").value, 250);
    EXPECT_EQ(hlwin::ScriptDlg(W("Test page spin 1011 up")), "");
    // One spin step adds 5 to the typed 250.
    EXPECT_EQ(wt::StateOf(*world, "T1").value, 255);
    EXPECT_EQ(hlwin::ScriptDlg(W("Test page select 1013 0")), "");
    EXPECT_EQ(wt::StateOf(*world, "T1").mode, 0);
    EXPECT_EQ(hlwin::ScriptDlg(W("Test page check 1012")), "");
    EXPECT_EQ(hlwin::ScriptDlg(W("Test page check 1012")), "");  // stays checked
    EXPECT_EQ(wt::StateOf(*world, "T1").enabled, 1);
    EXPECT_EQ(hlwin::ScriptEditor(W("help")), "");
    EXPECT_EQ(world->helpRequests().size(), 1u);
    EXPECT_EQ(hlwin::ScriptEditor(W("done")), "");
    EXPECT_FALSE(world->findPage("Test page"));
    EXPECT_EQ(hlwin::ScriptEditor(W("close")), "");
}

TEST(WinRunner, MalformedLinesAreScriptErrors) {
    auto world = wt::MakeWorld();
    ASSERT_TRUE(world);
    hlwin::ScriptEditor(W("open T1"));
    // The page is open before the malformed lines run, so their errors come from the wording and
    // not from a missing page.
    hlwin::ScriptEditor(W("page Test page"));
    for (const char* line : {"Test page type", "Test page spin 1011 sideways", "Test page select 1013",
                             "Test page", "Test page click abc"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(hlwin::ScriptDlg(W(line)), "");
    }
    EXPECT_NE(hlwin::ScriptEditor(W("open Nobody")), "");
    EXPECT_NE(hlwin::ScriptEditor(W("fly")), "");
    EXPECT_NE(hlwin::ScriptLaunchpad("No such item", {}), "");
    // A dialog that is not open is recorded, not an error.
    EXPECT_EQ(hlwin::ScriptDlg(W("HostTestWinPage:300 click 1")), "");
    EXPECT_FALSE(world->eventsOf("input-refused").empty());
}

TEST(WinRunner, LaunchpadItemsModalDialogTakesTheFollowingDlgLines) {
    auto world = wt::MakeWorld();
    ASSERT_TRUE(world);
    Item item(wt::ModuleInstance("HostTestWinPage"));
    // The item lives on the stack, so it has to be unregistered before this test returns.
    oapiRegisterLaunchpadItem(&item, oapiFindLaunchpadItem("Vessel configuration"));
    EXPECT_EQ(hlwin::ScriptLaunchpad("Runner item", {W("HostTestWinPage:300 check 1033"), W("x click 1")}),
              "");
    // IDOK is 1, the id clicked by the second queued line.
    EXPECT_EQ(item.result, IDOK);
    EXPECT_EQ(hlwin::ScriptLaunchpad("Runner item", {}), "");
    // With no lines queued nothing presses a button, and the dialog still ends, as cancelled,
    // instead of waiting.
    EXPECT_EQ(item.result, IDCANCEL);
    oapiUnregisterLaunchpadItem(&item);
}

}  // namespace
