// The dialog manager with a procedure of the test's own on the test module's
// panel template: opening, messages and notifications, controls, closing,
// modal dialogs through the Launchpad.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "win_support.h"

namespace {

// Drives dialogs whose messages end up in PanelProc, which logs them in g_seen before acting on
// them. The tests provoke traffic through API calls, through the world's imitation of a person, or
// through actions queued for a modal dialog, then compare the log with the dialogs, events and
// faults the world reports. PanelProc is a plain function without an object, so its log and its
// settings are globals shared by the tests. The fixture resets them before each test, and a test
// sets what it needs before it triggers the message.
struct Seen {
    UINT msg;
    int id;
    int code;
};
// Entries stand in order of arrival. Only messages with a case of their own in PanelProc get here,
// so a count of 0 for another message proves nothing.
std::vector<Seen> g_seen;
// The lParam of the latest WM_INITDIALOG: the context pointer for oapiOpenDialogEx, the item's own
// address for a Launchpad dialog.
LPARAM g_initParam = 0;
int g_rewrites = 0;  // how often the procedure rewrites its own edit on EN_UPDATE
INT_PTR g_okResult = 1;

// Each case logs before it acts, so an outer notification stands ahead of those it causes.
INT_PTR PanelProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        g_initParam = lp;
        g_seen.push_back({msg, 0, 0});
        return 0;
    case WM_DESTROY:
        g_seen.push_back({msg, 0, 0});
        return 0;
    case WM_COMMAND:
        g_seen.push_back({msg, LOWORD(wp), HIWORD(wp)});
        // The tests run left to right, so g_rewrites drops only on an EN_UPDATE of this edit. It
        // drops before the nested set, which sends EN_UPDATE again and re-enters this procedure;
        // that ends the recursion.
        if (LOWORD(wp) == IDC_STATE && HIWORD(wp) == EN_UPDATE && g_rewrites-- > 0)
            SetDlgItemTextA(dlg, IDC_STATE, "again");
        if (LOWORD(wp) == IDCANCEL) {
            // A parent marks the modal case, opened over the Launchpad window, which has to end
            // through EndDialog to hand back a result. Without one the dialog came from
            // oapiOpenDialogEx and is closed by its counterpart.
            if (GetParent(dlg))
                EndDialog(dlg, IDCANCEL);
            else
                oapiCloseDialog(dlg);
            return 1;
        }
        if (LOWORD(wp) == IDOK) EndDialog(dlg, g_okResult);
        return 0;
    // Keeps wParam as the id, so a test can tell which send arrived. The answer 42 differs from
    // the 0 of unhandled messages.
    case 0x8001:
        g_seen.push_back({msg, int(wp), 0});
        return 42;
    default:
        return 0;
    }
}

class WinDialog : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        g_initParam = 0;
        g_rewrites = 0;
        g_okResult = 1;
        world = wt::MakeWorld();
        // A fatal failure in SetUp makes the framework skip the test body, so the tests use world
        // and inst unchecked.
        ASSERT_TRUE(world);
        inst = wt::ModuleInstance("HostTestWinPage");
        ASSERT_TRUE(inst);
    }
    // A negative id or code matches everything. Zero cannot serve as the wildcard, since
    // BN_CLICKED is 0 and is counted as a code.
    int count(UINT msg, int id = -1, int code = -1) const {
        int n = 0;
        for (const Seen& s : g_seen)
            if (s.msg == msg && (id < 0 || s.id == id) && (code < 0 || s.code == code)) ++n;
        return n;
    }
    std::unique_ptr<hl::HostWorld> world;
    HINSTANCE inst = nullptr;
    // Only its address is used, as a recognisable context pointer.
    int context = 7;
};

TEST_F(WinDialog, OpenDialogExInitialisesOnceAndReturnsTheOpenDialogAgain) {
    HWND a = oapiOpenDialogEx(inst, IDD_PANEL, PanelProc, DLG_CAPTIONCLOSE, &context);
    ASSERT_TRUE(a);
    EXPECT_EQ(g_initParam, reinterpret_cast<LPARAM>(&context));
    EXPECT_EQ(oapiGetDialogContext(a), &context);
    EXPECT_EQ(world->findDialog("HostTestWinPage", IDD_PANEL), a);
    EXPECT_EQ(world->dialogCaption(a), "Test panel");
    // Without DLG_ALLOWMULTI a second open yields the existing window and sends no new
    // WM_INITDIALOG.
    EXPECT_EQ(oapiOpenDialogEx(inst, IDD_PANEL, PanelProc, DLG_CAPTIONCLOSE, &context), a);
    EXPECT_EQ(count(WM_INITDIALOG), 1);
    HWND b = oapiOpenDialogEx(inst, IDD_PANEL, PanelProc, DLG_ALLOWMULTI, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(world->openDialogs().size(), 2u);
    // Three open calls, but two events: the repeated open is not recorded as one.
    EXPECT_EQ(world->eventsOf("dialog-open").size(), 2u);
}

TEST_F(WinDialog, CaptionCloseSendsCancelAndTheDialogGoesWithDestroy) {
    HWND a = oapiOpenDialogEx(inst, IDD_PANEL, PanelProc, DLG_CAPTIONCLOSE, nullptr);
    EXPECT_FALSE(world->pressHelp(a));  // no help button without the flag
    // The whole chain runs before this returns: IDCANCEL reaches PanelProc, which calls
    // oapiCloseDialog, which sends WM_DESTROY.
    ASSERT_TRUE(world->pressClose(a));
    EXPECT_EQ(count(WM_COMMAND, IDCANCEL), 1);
    EXPECT_EQ(count(WM_DESTROY), 1);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(world->findDialog("HostTestWinPage", IDD_PANEL), nullptr);
    EXPECT_EQ(SendMessageA(a, 0x8001, 0, 0), 0);  // gone: ignored
    EXPECT_FALSE(oapiCloseDialog(a));
    EXPECT_EQ(world->eventsOf("dialog-close").size(), 1u);
}

TEST_F(WinDialog, CustomMessagesReachTheProcedureSynchronously) {
    HWND a = oapiOpenDialogEx(inst, IDD_PANEL, PanelProc, 0, nullptr);
    EXPECT_EQ(SendMessageA(a, 0x8001, 5, 0), 42);
    EXPECT_EQ(count(0x8001, 5), 1);
    SendMessageA(a, WM_CLOSE, 0, 0);  // unhandled: becomes IDCANCEL
    EXPECT_EQ(count(WM_COMMAND, IDCANCEL), 1);
    EXPECT_FALSE(IsWindow(a));
}

TEST_F(WinDialog, ProgramSetsOfAnEditNotifyAtOnceEvenWhenUnchanged) {
    HWND a = oapiOpenDialogEx(inst, IDD_PANEL, PanelProc, 0, nullptr);
    SetDlgItemTextA(a, IDC_STATE, "line 1\r\nline 2");
    EXPECT_EQ(count(WM_COMMAND, IDC_STATE, EN_UPDATE), 1);
    EXPECT_EQ(count(WM_COMMAND, IDC_STATE, EN_CHANGE), 1);
    // The same text again, this time through the control's handle: it still counts as an update.
    SetWindowTextA(GetDlgItem(a, IDC_STATE), "line 1\r\nline 2");
    EXPECT_EQ(count(WM_COMMAND, IDC_STATE, EN_UPDATE), 2);
    char buf[8];
    EXPECT_EQ(GetDlgItemTextA(a, IDC_STATE, buf, sizeof buf), 7u);  // cut at size - 1
    EXPECT_STREQ(buf, "line 1\r");
    // A person cannot type into the read-only status.
    EXPECT_FALSE(world->typeText(a, IDC_STATE, "x"));
}

TEST_F(WinDialog, NotificationsNestAndAreCutOffBeyondSixteen) {
    HWND a = oapiOpenDialogEx(inst, IDD_PANEL, PanelProc, 0, nullptr);
    // The first set plus three rewrites make 1 + 3 = 4 updates, well within the nesting limit.
    g_rewrites = 3;
    SetDlgItemTextA(a, IDC_STATE, "x");
    EXPECT_EQ(count(WM_COMMAND, IDC_STATE, EN_UPDATE), 4);
    EXPECT_TRUE(world->faults().empty());
    g_seen.clear();
    // Unlimited, this would give 101 updates. Each level rewrites once, so sixteen are delivered,
    // one per level, and the next is dropped and recorded as a fault.
    g_rewrites = 100;
    SetDlgItemTextA(a, IDC_STATE, "x");
    EXPECT_EQ(count(WM_COMMAND, IDC_STATE, EN_UPDATE), 16);
    ASSERT_FALSE(world->faults().empty());
    EXPECT_EQ(world->faults().back().kind, "notify-nesting");
}

TEST_F(WinDialog, RadioButtonsOfAGroupExcludeEachOtherAndBitmapsSwap) {
    HWND a = oapiOpenDialogEx(inst, IDD_PANEL, PanelProc, 0, nullptr);
    ASSERT_TRUE(world->click(a, IDC_RADIO2));
    EXPECT_EQ(IsDlgButtonChecked(a, IDC_RADIO2), 1u);
    // Acts as the person's choice: it clears the other button of the group and sends BN_CLICKED.
    world->check(a, IDC_RADIO3);
    EXPECT_EQ(IsDlgButtonChecked(a, IDC_RADIO2), 0u);
    EXPECT_EQ(IsDlgButtonChecked(a, IDC_RADIO3), 1u);
    EXPECT_EQ(count(WM_COMMAND, IDC_RADIO3, BN_CLICKED), 1);
    CheckRadioButton(a, IDC_RADIO1, IDC_RADIO3, IDC_RADIO1);
    EXPECT_EQ(IsDlgButtonChecked(a, IDC_RADIO1), 1u);
    EXPECT_EQ(IsDlgButtonChecked(a, IDC_RADIO3), 0u);

    HBITMAP pic = LoadBitmapA(inst, MAKEINTRESOURCE(IDB_PICTURE));
    HBITMAP grad = LoadBitmapA(inst, MAKEINTRESOURCE(IDB_GRADIENT));
    // BM_SETIMAGE returns the image it replaces: nothing the first time, the first bitmap the
    // second time.
    EXPECT_EQ(SendDlgItemMessageA(a, IDC_GO, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(pic)), 0);
    EXPECT_EQ(SendDlgItemMessageA(a, IDC_GO, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(grad)),
              reinterpret_cast<LRESULT>(pic));
    const auto go = world->control(a, IDC_GO);
    EXPECT_EQ(go.imageModule, "HostTestWinPage");
    EXPECT_EQ(go.imageId, IDB_GRADIENT);
    world->click(a, IDC_GO);
    EXPECT_EQ(count(WM_COMMAND, IDC_GO, BN_CLICKED), 1);
}

TEST_F(WinDialog, ListsKeepTheirItemsAndAProgramSelectionDoesNotNotify) {
    ASSERT_TRUE(world->openEditor("T1"));
    HWND page = world->openEditorPage("Test page");
    ASSERT_TRUE(page);
    const int before = wt::StateOf(*world, "T1").mode;
    // CB_SETCURSEL returns the new index, here 0. Had it notified, the page would have passed the
    // new mode to the vessel.
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_MODE, CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(wt::StateOf(*world, "T1").mode, before);  // no CBN_SELCHANGE
    // The list has three items, so index 7 fails and also clears the selection, as the next query
    // shows.
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_MODE, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_MODE, CB_GETCURSEL, 0, 0), CB_ERR);
    char item[16];
    // Returns the length without the terminator: 4 for "High", and below 6 for "Medium".
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_MODE, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item)), 4);
    EXPECT_STREQ(item, "High");
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_MODE, CB_GETLBTEXTLEN, 1, 0), 6);
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_ITEMS, LB_GETCOUNT, 0, 0), 2);
    EXPECT_TRUE(world->selectItem(page, IDC_ITEMS, 1));
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_ITEMS, LB_GETCURSEL, 0, 0), 1);
}

// Opens the panel modally from the Launchpad and keeps what EndDialog passed, so a test can read
// it after the dialog is gone.
class TestItem : public LaunchpadItem {
public:
    explicit TestItem(HINSTANCE inst) : inst_(inst) {}
    char* Name() override { return name_; }
    bool clbkOpen(HWND launchpad) override {
        result = OpenDialog(inst_, launchpad, IDD_PANEL, PanelProc);
        return true;
    }
    // Differs from the results the tests expect, so a dialog that never ran shows up.
    INT_PTR result = -99;

private:
    HINSTANCE inst_;
    // Name() hands out a non-const pointer, so the text is a writable member that lives as long as
    // the item.
    char name_[16] = "Test item";
};

TEST_F(WinDialog, LaunchpadItemsRegisterUnderAnEntryAndOpenAModalDialog) {
    LAUNCHPADITEM_HANDLE parent = oapiFindLaunchpadItem("Vessel configuration");
    ASSERT_TRUE(parent);
    // The registry holds this object's own address, as the lookup below shows, so the item must
    // stay alive until it is unregistered at the end.
    TestItem item(inst);
    oapiRegisterLaunchpadItem(&item, parent);
    EXPECT_EQ(oapiFindLaunchpadItem("Test item", parent), &item);
    EXPECT_EQ(oapiFindLaunchpadItem("Test item"), nullptr);  // not at the top level
    const auto items = world->launchpadItems();
    EXPECT_NE(std::find(items.begin(), items.end(), "Vessel configuration/Test item"), items.end());

    // The queued actions play the user; OK ends the dialog with its result.
    g_okResult = 5;
    // The actions run in order while the dialog is open: the radio button first, then OK, which
    // ends it with g_okResult.
    ASSERT_TRUE(world->openLaunchpadItem(
        "Test item", {[&](HWND d) { world->check(d, IDC_RADIO2); }, [&](HWND d) { world->click(d, IDOK); }}));
    EXPECT_EQ(item.result, 5);
    // The dialog passes the item as its base class, hence the cast before the addresses are
    // compared.
    EXPECT_EQ(g_initParam, reinterpret_cast<LPARAM>(static_cast<LaunchpadItem*>(&item)));
    EXPECT_EQ(count(WM_COMMAND, IDC_RADIO2, BN_CLICKED), 1);
    EXPECT_EQ(count(WM_COMMAND, IDCANCEL), 0);

    // Left open by its actions, the dialog gets IDCANCEL.
    g_seen.clear();
    // With no actions queued, PanelProc receives IDCANCEL, finds a parent and ends the dialog with
    // IDCANCEL as the result.
    ASSERT_TRUE(world->openLaunchpadItem("Test item"));
    EXPECT_EQ(item.result, IDCANCEL);
    EXPECT_EQ(count(WM_COMMAND, IDCANCEL), 1);
    EXPECT_EQ(count(WM_DESTROY), 1);
    EXPECT_TRUE(world->openDialogs().empty());

    EXPECT_TRUE(oapiUnregisterLaunchpadItem(&item));
    // A second removal finds nothing and reports false, and the item can no longer be opened.
    EXPECT_FALSE(oapiUnregisterLaunchpadItem(&item));
    EXPECT_FALSE(world->openLaunchpadItem("Test item"));
}

}  // namespace
