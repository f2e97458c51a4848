// hostrun's telemetry rows end with the angular rates, after the columns older readers know.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) out.push_back(cell);
    return out;
}

TEST(RunnerTelemetry, RowsEndWithTheAngularRatesInDegreesPerSecond) {
    const fs::path dir = fs::temp_directory_path() / ("hlrates." + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Payload: a class of its own file (PMI 4 4 4), so a spin about any axis stays as it is.
    std::ofstream(dir / "spin.scn")
        << "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n  WORLD empty\nEND_ENVIRONMENT\n"
           "BEGIN_SHIPS\nP:Payload\n  STATUS Orbiting\n  RPOS 0 0 0\n  RVEL 0 0 0\n"
           "  AROT 0 0 0\n  VROT 3 -4 5\nEND\nEND_SHIPS\n";
    const std::string bin = (fs::path(HL_BUILD_ROOT).parent_path() / "bin" / "hostrun").string();
    const std::string cmd = bin + " " + (dir / "spin.scn").string() + " --time 2 --out " +
                            (dir / "out").string() + " >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
    std::ifstream in(dir / "out" / "telemetry.csv");
    std::string header, row, last;
    std::getline(in, header);
    while (std::getline(in, row)) last = row;
    fs::remove_all(dir);

    const std::vector<std::string> h = Split(header), r = Split(last);
    ASSERT_EQ(h.size(), 24u) << header;
    EXPECT_EQ(h[20], "focus");  // the older columns keep their places
    EXPECT_EQ(h[21], "rate_x");
    EXPECT_EQ(h[22], "rate_y");
    EXPECT_EQ(h[23], "rate_z");
    ASSERT_EQ(r.size(), h.size()) << last;
    EXPECT_EQ(r[0], "2.00");
    EXPECT_NEAR(std::stod(r[21]), 3, 1e-9);
    EXPECT_NEAR(std::stod(r[22]), -4, 1e-9);
    EXPECT_NEAR(std::stod(r[23]), 5, 1e-9);
}

}  // namespace
