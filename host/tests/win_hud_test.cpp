// Head-up display drawing: the test module's display as an image and a call
// list, its masked picture, snapshots as PNG and text, and the device
// context's raster operations and object rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <future>
#include <vector>

#include "win/gdi.h"
#include "win/runner_hooks.h"
#include "win/wm.h"
#include "win_support.h"

namespace {

namespace fs = std::filesystem;

class WinHud : public ::testing::Test {
protected:
    void SetUp() override {
        world = wt::MakeWorld();
        ASSERT_TRUE(world);
    }
    std::unique_ptr<hl::HostWorld> world;
};

bool AnyPixel(const hl::HostWorld::Image& img, int l, int t, int r, int b, COLORREF c) {
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            if (img.pixel(x, y) == c) return true;
    return false;
}

TEST_F(WinHud, DisplayShowsItsTextsGaugeAndMaskedPicture) {
    const hl::HostWorld::Image img = world->drawHud(640, 480);
    ASSERT_EQ(img.width, 640);
    EXPECT_TRUE(img.result);
    EXPECT_EQ(img.texts(), (std::vector<std::string>{"WIN TEST HUD", "value 100"}));
    EXPECT_EQ(img.objectsBefore, img.objectsAfter);  // the module released what it made
    // Text in the default green, somewhere in its box.
    EXPECT_TRUE(AnyPixel(img, 10, 10, 160, 34, RGB(0, 255, 0)));
    // The gauge bar: (196 * 100) / 500 = 39 px of half green.
    EXPECT_EQ(img.pixel(30, 80), RGB(0, 127, 0));
    EXPECT_EQ(img.pixel(60, 80), RGB(0, 0, 0));
    // The picture at (500, 10), 128 x 96 from 64 x 48, over a blue field: red
    // inside the diamond (mask black), the field unchanged where the mask is white.
    EXPECT_EQ(img.pixel(500 + 64, 10 + 48), RGB(255, 0, 0));
    EXPECT_EQ(img.pixel(500 + 2, 10 + 2), RGB(0, 0, 255));
    EXPECT_EQ(img.pixel(500 + 2, 10 + 48), RGB(0, 0, 255));
    EXPECT_EQ(img.pixel(500 + 125, 10 + 93), RGB(0, 0, 255));
    // The blits name their bitmaps.
    int picture = 0, mask = 0;
    for (const auto& c : img.calls) {
        if (c.op == "stretch" && c.bitmapModule == "HostTestWinPage" && c.bitmapId == IDB_PICTURE) ++picture;
        if (c.op == "stretch" && c.bitmapId == IDB_MASK && c.rop == SRCAND) ++mask;
    }
    EXPECT_EQ(picture, 2);
    EXPECT_EQ(mask, 1);
}

TEST_F(WinHud, TextCallsRecordPositionColourFontAndAlignment) {
    const hl::HostWorld::Image img = world->drawHud(640, 480);
    const auto it =
        std::find_if(img.calls.begin(), img.calls.end(), [](const auto& c) { return c.op == "text"; });
    ASSERT_NE(it, img.calls.end());
    EXPECT_EQ(it->x, 10);
    EXPECT_EQ(it->y, 10);
    EXPECT_EQ(it->colour, RGB(0, 255, 0));
    EXPECT_EQ(it->font, "Arial");
    EXPECT_EQ(it->fontHeight, 20);
    EXPECT_EQ(it->fontWeight, 700);
    EXPECT_EQ(it->bkMode, TRANSPARENT);
    EXPECT_EQ(it->line,
              "text hud 10,10 \"WIN TEST HUD\" colour=#00FF00 font=\"Arial\" 20 700 align=0 transparent");
}

TEST_F(WinHud, SnapshotWritesThePngAndTheSameTextsInItsCallList) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("hl_win_hud_test." + std::to_string(getpid()));  // one folder per run: runs may overlap
    fs::create_directories(dir);
    ASSERT_TRUE(
        hlwin::SnapshotHud(1024, 768, (dir / "hud_1.png").string(), (dir / "hud_1.calls.txt").string()));
    ASSERT_TRUE(fs::exists(dir / "hud_1.png"));
    std::ifstream png(dir / "hud_1.png", std::ios::binary);
    char sig[8] = {};
    png.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    std::ifstream calls(dir / "hud_1.calls.txt");
    std::vector<std::string> texts;
    for (std::string line; std::getline(calls, line);)
        if (line.rfind("text ", 0) == 0)
            texts.push_back(
                line.substr(line.find('"') + 1, line.find('"', line.find('"') + 1) - line.find('"') - 1));
    EXPECT_EQ(texts, world->drawHud(1024, 768).texts());
    if (const char* keep = std::getenv("HL_KEEP_PNG"))
        fs::copy_file(dir / "hud_1.png", fs::path(keep) / "hud_1.png", fs::copy_options::overwrite_existing);
    fs::remove_all(dir);
}

TEST_F(WinHud, DialogSnapshotsShowEveryOpenDialog) {
    ASSERT_TRUE(world->openEditor("T1"));
    HWND page = world->openEditorPage("Test page");
    ASSERT_TRUE(page);
    const hl::HostWorld::Image img = world->dialogSnapshot(page);
    EXPECT_EQ(img.width, 395);   // 263 dialog units at 1.5 px
    EXPECT_EQ(img.height, 382);  // 235 at 1.625 px
    const fs::path dir =
        fs::temp_directory_path() /
        ("hl_win_dlg_test." + std::to_string(getpid()));  // one folder per run: runs may overlap
    fs::create_directories(dir);
    const auto files = hlwin::SnapshotDialogs(dir.string(), "2");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).filename(), "dlg_HostTestWinPage_100_2.png");
    if (const char* keep = std::getenv("HL_KEEP_PNG"))
        fs::copy_file(files[0], fs::path(keep) / "dlg_page.png", fs::copy_options::overwrite_existing);
    fs::remove_all(dir);
}

// Deferred, a dialog's picture is drawn on the worker from what the dialog showed when the snapshot was
// taken: its controls changed and the dialog closed before the worker gets to it change nothing in the file.
TEST_F(WinHud, DeferredDialogSnapshotShowsTheDialogAsItWas) {
    ASSERT_TRUE(world->openEditor("T1"));
    HWND page = world->openEditorPage("Test page");
    ASSERT_TRUE(page);
    const hl::HostWorld::Image want = world->dialogSnapshot(page);
    const fs::path dir = fs::temp_directory_path() / ("hl_win_dlg_later." + std::to_string(getpid()));
    fs::create_directories(dir);
    hlwin::DeferPngWrites();
    // The worker held until the dialog has changed.
    std::promise<void> go;
    std::shared_future<void> held = go.get_future().share();
    ASSERT_TRUE(hlwin::QueueWork([held](int) { return held.wait(), true; }, (dir / "held").string()));
    const auto files = hlwin::SnapshotDialogs(dir.string(), "3");
    ASSERT_EQ(files.size(), 1u);
    const hlwin::Window* w = hlwin::Find(page);
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->children.empty());
    for (HWND c : std::vector<HWND>(w->children))
        if (hlwin::Window* cw = hlwin::Find(c)) cw->text = "changed", cw->visible = !cw->visible;
    hlwin::Destroy(page);
    go.set_value();
    EXPECT_TRUE(hlwin::FinishPngWrites().empty());
    int width = 0, height = 0;
    EXPECT_TRUE(wt::ReadRgb(files[0], width, height) == want.rgb);
    EXPECT_EQ(width, want.width);
    fs::remove_all(dir);
}

// Raster operations on small bitmaps made through the context calls.
TEST(WinGdi, RasterOperationsCombineSourceAndDestination) {
    hl::HostWorld world;
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(nullptr, 2, 1);
    SelectObject(screen, colour);
    struct Case {
        DWORD rop;
        COLORREF dst, src, expect;
    };
    const Case cases[] = {
        {SRCCOPY, RGB(10, 20, 30), RGB(1, 2, 3), RGB(1, 2, 3)},
        {SRCINVERT, RGB(0xF0, 0x0F, 0xFF), RGB(0xFF, 0xFF, 0x0F), RGB(0x0F, 0xF0, 0xF0)},
        {SRCAND, RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0x3C, 0x3C), RGB(0x30, 0x0C, 0x3C)},
        {SRCPAINT, RGB(0xF0, 0x00, 0x01), RGB(0x0F, 0x00, 0x02), RGB(0xFF, 0x00, 0x03)},
        {NOTSRCCOPY, RGB(5, 5, 5), RGB(0, 255, 16), RGB(255, 0, 239)},
        {BLACKNESS, RGB(5, 5, 5), 0, RGB(0, 0, 0)},
        {WHITENESS, RGB(5, 5, 5), 0, RGB(255, 255, 255)},
    };
    HDC src = CreateCompatibleDC(nullptr);
    HBITMAP srcBmp = CreateCompatibleBitmap(screen, 1, 1);
    SelectObject(src, srcBmp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop);
        HBRUSH d = CreateSolidBrush(c.dst), s = CreateSolidBrush(c.src);
        RECT one{0, 0, 1, 1};
        FillRect(screen, &one, d);
        FillRect(src, &one, s);
        BitBlt(screen, 0, 0, 1, 1, src, 0, 0, c.rop);
        DeleteObject(d);
        DeleteObject(s);
        EXPECT_EQ(hlwin::PixelAt(screen, 0, 0), c.expect);
    }
    DeleteDC(src);
    DeleteDC(screen);
    EXPECT_TRUE(DeleteObject(srcBmp));
    EXPECT_TRUE(DeleteObject(colour));
}

TEST(WinGdi, MonochromeSourcesTakeTheDestinationsColoursAndSelectedObjectsStay) {
    hl::HostWorld world;
    HDC dst = CreateCompatibleDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(nullptr, 2, 1);
    SelectObject(dst, colour);
    HDC monoDc = CreateCompatibleDC(nullptr);  // starts with a 1 x 1 monochrome bitmap
    HBITMAP mono = CreateCompatibleBitmap(monoDc, 2, 1);
    SelectObject(monoDc, mono);
    RECT right{1, 0, 2, 1};
    FillRect(monoDc, &right,
             static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));  // pixel 0 black, pixel 1 white
    SetTextColor(dst, RGB(200, 0, 0));
    SetBkColor(dst, RGB(0, 0, 200));
    BitBlt(dst, 0, 0, 2, 1, monoDc, 0, 0, SRCCOPY);
    EXPECT_EQ(hlwin::PixelAt(dst, 0, 0), RGB(200, 0, 0));  // 0 bits: text colour
    EXPECT_EQ(hlwin::PixelAt(dst, 1, 0), RGB(0, 0, 200));  // 1 bits: background colour

    // A context whose bitmap could not be loaded keeps its empty default: it draws nothing.
    HDC none = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(none, nullptr), nullptr);
    EXPECT_TRUE(StretchBlt(dst, 0, 0, 2, 1, none, 0, 0, 340, 255, SRCCOPY));
    EXPECT_EQ(hlwin::PixelAt(dst, 0, 0), RGB(200, 0, 0));
    DeleteDC(none);

    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(dst, pen);
    EXPECT_FALSE(DeleteObject(pen));
    ASSERT_FALSE(world.faults().empty());
    EXPECT_EQ(world.faults().back().kind, "gdi-delete-selected");
    SelectObject(dst, old);
    EXPECT_TRUE(DeleteObject(pen));
    DeleteDC(monoDc);
    DeleteDC(dst);
    EXPECT_TRUE(DeleteObject(mono));
    EXPECT_TRUE(DeleteObject(colour));
}

// Scaled colour blits take the nearest source pixel at or before each destination pixel's place, combine it
// with the destination, and leave out what falls outside either image.
TEST(WinGdi, ScaledBlitsSampleTheSourceAndClipBothImages) {
    hl::HostWorld world;
    HDC src = CreateCompatibleDC(nullptr);
    HBITMAP srcBmp = CreateCompatibleBitmap(nullptr, 4, 2);
    SelectObject(src, srcBmp);
    auto srcColour = [](int x, int y) { return RGB(16 * x + 1, 64 * y + 2, 7 * x + 3 * y); };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            HBRUSH b = CreateSolidBrush(srcColour(x, y));
            RECT r{x, y, x + 1, y + 1};
            FillRect(src, &r, b);
            DeleteObject(b);
        }
    HDC dst = CreateCompatibleDC(nullptr);
    HBITMAP dstBmp = CreateCompatibleBitmap(nullptr, 6, 5);
    SelectObject(dst, dstBmp);
    const COLORREF ground = RGB(0x55, 0xAA, 0x0F);
    HBRUSH g = CreateSolidBrush(ground);
    RECT all{0, 0, 6, 5};
    FillRect(dst, &all, g);
    DeleteObject(g);
    // 9 x 5 destination pixels from 3 x 3 source pixels at (1, 0): two columns left of the image, and the
    // source's third row lies below the bitmap.
    EXPECT_TRUE(StretchBlt(dst, -2, 1, 9, 5, src, 1, 0, 3, 3, SRCINVERT));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const int i = x + 2, j = y - 1;
            const int sx = 1 + i * 3 / 9, sy = j * 3 / 5;
            COLORREF want = ground;
            if (j >= 0 && sy < 2) want = ground ^ srcColour(sx, sy);
            EXPECT_EQ(hlwin::PixelAt(dst, x, y), want);
        }
    DeleteDC(src);
    DeleteDC(dst);
    EXPECT_TRUE(DeleteObject(srcBmp));
    EXPECT_TRUE(DeleteObject(dstBmp));
}

}  // namespace
