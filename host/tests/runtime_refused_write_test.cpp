// The refused-write hook: configuration writes and file copies onto a refused path fail and change nothing.
#include <gtest/gtest.h>

#include "hl/hostapi.h"
#include "hl/hostworld.h"

// Refuses one configuration file and one mesh, then tries the same operation on a path that is not
// refused, so that a failure can only come from the refusal.
TEST(RefusedWrite, ConfigurationWriteAndCopyFailOnTheRefusedPathOnly) {
    hl::HostWorld world;
    world.writeFile("Config/a.cfg", "X = 1\n");
    world.writeFile("Config/b.cfg", "X = 1\n");
    world.writeFile("Meshes/src.msh", "new\n");
    world.writeFile("Meshes/dst.msh", "old\n");
    world.refuseWrite("Config/a.cfg");
    world.refuseWrite("Meshes/dst.msh");

    EXPECT_EQ(oapiOpenFile("a.cfg", FILE_OUT, CONFIG), nullptr);
    // The old text survives, so the refused open did not empty the file first.
    EXPECT_EQ(world.readFile("Config/a.cfg"), "X = 1\n");
    FILEHANDLE b = oapiOpenFile("b.cfg", FILE_OUT, CONFIG);
    ASSERT_NE(b, nullptr);
    oapiWriteItem_int(b, "X", 2);
    oapiCloseFile(b, FILE_OUT);
    EXPECT_EQ(world.readFile("Config/b.cfg"), "X = 2\n");
    // Reading is not refused.
    FILEHANDLE a = oapiOpenFile("a.cfg", FILE_IN, CONFIG);
    int x = 0;
    EXPECT_TRUE(oapiReadItem_int(a, "X", x));
    oapiCloseFile(a, FILE_IN);

    // The refusal was given with a forward slash and still matches the backslash path.
    EXPECT_FALSE(CopyFileA("Meshes\\src.msh", "Meshes\\dst.msh", FALSE));
    EXPECT_EQ(world.readFile("Meshes/dst.msh"), "old\n");
    EXPECT_TRUE(CopyFileA("Meshes\\src.msh", "Meshes\\other.msh", FALSE));
    const auto copies = world.eventsOf("copy");
    // Failed copies are recorded too, in call order.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].text, "Meshes\\src.msh -> Meshes\\dst.msh failed");
    EXPECT_EQ(world.eventsOf("config-write").at(0).text, "a.cfg refused");
}
