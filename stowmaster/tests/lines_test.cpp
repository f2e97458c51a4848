// Stowmaster without a host world: arithmetic, settings and its scenario lines on a buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "stowmaster/stowmaster.h"
#include "tests/support/refused_fields.h"

namespace {

// Tests the parts of Stowmaster that need no carrier: vector and angle helpers, settings limits,
// and the reading and writing of scenario lines. Detached builds a Stowmaster on a null carrier
// and makes inherited state readable to the tests. Text goes in through ParseScenarioLine and
// comes out through Save, which runs WriteState on a BufferWriter and returns its lines. Feeding
// those lines to a second Detached and saving again shows whether a record survives the round
// trip. Expected lines are compared as whole strings, so a change of number format, order or
// spacing fails here.
struct BufferWriter : StowmasterLineWriter {
    std::vector<std::string> lines;
    void WriteString(const char* key, const char* text) override {
        // Key and text are joined by one blank, the form ParseScenarioLine takes, so a collected
        // line can be fed straight back in.
        lines.push_back(std::string(key) + " " + text);
    }
};

// A Stowmaster on no carrier: records are read and written, nothing is attached.
struct Detached : Stowmaster {
    Detached() : Stowmaster(nullptr) {}
    using Stowmaster::connected;
    using Stowmaster::jettisonActive;
    using Stowmaster::releasedOnce;
};

// Each call fills a new buffer, so one object can be saved repeatedly and the results compared.
std::vector<std::string> Save(Stowmaster& s) {
    BufferWriter w;
    s.WriteState(w);
    return w.lines;
}

// The comparison is strict, so a tolerance of 0 would reject even equal vectors. A NaN component
// makes its comparison false, so it fails the check instead of slipping through.
bool Near(const VECTOR3& a, const VECTOR3& b, double tol = 1e-12) {
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol && std::fabs(a.z - b.z) < tol;
}

}  // namespace

TEST(StowmasterMath, MatrixHelpers) {
    // The determinant is 25, so the inverse exists. Inverse times matrix must be the identity: the
    // first check takes the diagonal, the next two the six other elements.
    const MATRIX3 m = _M(2, 1, 0, 0, 3, 1, 1, 0, 4);
    const MATRIX3 p = Mat3Multiply(Mat3Inverse(m), m);
    EXPECT_TRUE(Near(_V(p.m11, p.m22, p.m33), _V(1, 1, 1)));
    EXPECT_TRUE(Near(_V(p.m12, p.m13, p.m21), _V(0, 0, 0)));
    EXPECT_TRUE(Near(_V(p.m23, p.m31, p.m32), _V(0, 0, 0)));

    // The second row is twice the first, so the determinant is 0. Mat3Inverse then hands back its
    // input instead of dividing by zero, which the unchanged elements 2 and 6 show.
    const MATRIX3 singular = _M(1, 2, 3, 2, 4, 6, 0, 0, 1);
    const MATRIX3 same = Mat3Inverse(singular);
    EXPECT_EQ(same.m12, 2);
    EXPECT_EQ(same.m23, 6);

    // Columns (a, b, c), (d, e, f), (g, h, i).
    const MATRIX3 c = Mat3FromColumns(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_TRUE(Near(_V(c.m11, c.m12, c.m13), _V(1, 4, 7)));
    EXPECT_TRUE(Near(_V(c.m21, c.m31, c.m32), _V(2, 3, 6)));
    // Applying the matrix to the x unit vector picks out its first column, which ties the column
    // order to the way Mat3Apply multiplies.
    EXPECT_TRUE(Near(Mat3Apply(c, _V(1, 0, 0)), _V(1, 2, 3)));
}

TEST(StowmasterMath, ThrustTorqueIsForceCrossPoint) {
    // The first argument crossed with the second: (0,1,0) x (2,0,20) = (1*20 - 0*0, 0*2 - 0*20,
    // 0*0 - 1*2) = (20, 0, -2). Swapping the operands would flip every sign.
    EXPECT_TRUE(Near(ThrustTorque(_V(0, 1, 0), _V(2, 0, 20)), _V(20, 0, -2)));
    EXPECT_TRUE(Near(ThrustTorque(_V(0, 0, 5000), _V(0, 0, 0)), _V(0, 0, 0)));
}

TEST(StowmasterMath, WrapAndRound) {
    // At most one turn of 360 is added or taken away, and only beyond 180 either way: 181 becomes
    // -179, but 900 becomes 540, not 180. Both 180 and -180 stay as they are, so a half turn keeps
    // its sign.
    const struct {
        int in, out;
    } wraps[] = {{0, 0},     {180, 180}, {-180, -180}, {181, -179}, {270, -90},
                 {-270, 90}, {540, 180}, {900, 540},   {-900, -540}};
    for (const auto& c : wraps) EXPECT_EQ(WrapDegrees(c.in), c.out) << c.in;

    // Halves go towards plus infinity, not away from zero: -0.5 gives 0 and -89.5 gives -89, where
    // std::round would give -1 and -90.
    const struct {
        double in, out;
    } rounds[] = {{0.5, 1}, {0.49, 0}, {-0.5, 0}, {-0.51, -1}, {2.0, 2}, {-89.5, -89}};
    for (const auto& c : rounds) EXPECT_EQ(RoundHalfUp(c.in), c.out) << c.in;
}

TEST(StowmasterMath, AnglesRoundTripThroughRotation) {
    const VECTOR3 cases[] = {_V(0, 0, 0),   _V(30, -20, 45), _V(-170, 10, 120), _V(0, 90, 0),
                             _V(0, -90, 0), _V(90, 0, 0),    _V(0, 0, -90)};
    for (const VECTOR3& deg : cases) {
        // Angles go in as radians and come back as degrees. The checks below use exact equality,
        // so the rounding left by the sines and cosines must not show in the result.
        const VECTOR3 back = AnglesFromMatrix(RotationFromAngles(deg * RAD));
        EXPECT_EQ(back.y, deg.y) << deg.x << " " << deg.y << " " << deg.z;
        EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.z));
        // At a y angle of 90 or -90 the x and z turns act about the same axis, and many pairs give
        // the same matrix. There only y can be compared; x and z need only be finite.
        if (std::fabs(deg.y) < 90) {
            EXPECT_EQ(back.x, deg.x);
            EXPECT_EQ(back.z, deg.z);
        }
    }
}

TEST(StowmasterMath, SineJustPastOneStillGivesQuarterTurn) {
    MATRIX3 m = RotationFromAngles(_V(0, -90, 0) * RAD);
    // Rounding can leave an element slightly beyond 1, where an arcsine gives NaN. The value has
    // to be held to the range first. The sign is reversed: m13 near 1 means y = -90, near -1 means
    // 90.
    m.m13 = 1.0 + 4e-16;
    EXPECT_EQ(AnglesFromMatrix(m).y, -90);
    m.m13 = -1.0 - 4e-16;
    EXPECT_EQ(AnglesFromMatrix(m).y, 90);
}

TEST(StowmasterSettings, JettisonBounds) {
    // Both settings are held at 0 from below, but their upper limits differ: 100 for the speed, 60
    // for the interval. The input 61 tells them apart, as the speed keeps 61 while the interval
    // stops at 60.
    const struct {
        double in, speed, interval;
    } cases[] = {{-1, 0, 0},   {0, 0, 0},      {7.5, 7.5, 7.5}, {60, 60, 60},
                 {61, 61, 60}, {100, 100, 60}, {250, 100, 60}};
    for (const auto& c : cases) {
        Detached s;
        s.SetJettisonSpeed(c.in);
        s.SetJettisonInterval(c.in);
        EXPECT_EQ(s.GetJettisonSpeed(), c.speed) << c.in;
        EXPECT_EQ(s.GetJettisonInterval(), c.interval) << c.in;
    }
    // A fresh object shows the defaults, since those in the loop have had both settings
    // overwritten.
    Detached d;
    EXPECT_EQ(d.GetJettisonSpeed(), 1.0);
    EXPECT_EQ(d.GetJettisonInterval(), 5.0);
}

TEST(StowmasterLines, KeysAreMatchedWithoutCaseAndInOrder) {
    Detached s;
    // The key's ending picks the mode: none for OwnAttachment, _1 for PayloadAttachmentById with
    // an identifier after the name, _2 for ExplicitChildAttachment. In the last, the first three
    // numbers fill payloadAttachPoint.
    EXPECT_TRUE(s.ParseScenarioLine("pl_description A 1 2 3"));
    EXPECT_TRUE(s.ParseScenarioLine("PL_DESCRIPTION_1 B DOCK"));
    EXPECT_TRUE(s.ParseScenarioLine("Pl_Description_2 C 0 0 -2 0 0 -1 0 1 0"));
    EXPECT_TRUE(s.ParseScenarioLine("in_jettison 1 0"));
    EXPECT_TRUE(s.ParseScenarioLine("J_MARKER 2.5"));
    // False means that the key is not one of Stowmaster's. A key must match in full, so the
    // shortened PL_DESC is turned away and adds no record.
    EXPECT_FALSE(s.ParseScenarioLine("PL_DESC A"));
    EXPECT_FALSE(s.ParseScenarioLine("STATUS Orbiting Earth"));
    EXPECT_FALSE(s.ParseScenarioLine(""));
    ASSERT_EQ(s.GetRecordsInUse(), 3);
    EXPECT_STREQ(s.GetSlot(0).name, "A");
    EXPECT_EQ(s.GetSlot(0).mode, OwnAttachment);
    EXPECT_TRUE(Near(s.GetSlot(0).position, _V(1, 2, 3)));
    // Numbers the line lacks keep the fresh record's values.
    EXPECT_TRUE(Near(s.GetSlot(0).direction, _V(0, 0, -1)));
    EXPECT_TRUE(Near(s.GetSlot(0).rotation, _V(0, 1, 0)));
    EXPECT_EQ(s.GetSlot(1).mode, PayloadAttachmentById);
    EXPECT_STREQ(s.GetSlot(1).attachmentId, "DOCK");
    EXPECT_EQ(s.GetSlot(2).mode, ExplicitChildAttachment);
    EXPECT_TRUE(Near(s.GetSlot(2).payloadAttachPoint, _V(0, 0, -2)));
    EXPECT_TRUE(s.jettisonActive);
    EXPECT_FALSE(s.releasedOnce);
    EXPECT_EQ(s.GetJettisonTimer(), 2.5);
}

// Numbers that are not finite count as missing: the record keeps its fresh values, the timer and the settings
// what they held.
TEST(StowmasterLines, NonFiniteNumbersCountAsMissing) {
    Detached s;
    // A refused number still takes up its place in the line, so the 2 after nan lands in y. Each
    // component falls back on its own, giving position (0, 2, 0).
    EXPECT_TRUE(s.ParseScenarioLine("PL_DESCRIPTION A nan 2 inf nan nan nan nan nan nan"));
    EXPECT_TRUE(s.ParseScenarioLine("PL_DESCRIPTION_2 C nan -inf -2 0 0 nan 0 nan 0"));
    // A known timer value is set first, so the next line can show that nan leaves it alone rather
    // than resetting it to 0.
    EXPECT_TRUE(s.ParseScenarioLine("J_MARKER 2.5"));
    EXPECT_TRUE(s.ParseScenarioLine("J_MARKER nan"));
    ASSERT_EQ(s.GetRecordsInUse(), 2);
    EXPECT_TRUE(Near(s.GetSlot(0).position, _V(0, 2, 0)));
    EXPECT_TRUE(Near(s.GetSlot(0).direction, _V(0, 0, -1)));
    EXPECT_TRUE(Near(s.GetSlot(0).rotation, _V(0, 1, 0)));
    EXPECT_TRUE(Near(s.GetSlot(1).payloadAttachPoint, _V(0, 0, -2)));
    EXPECT_TRUE(Near(s.GetSlot(1).direction, _V(0, 0, -1)));
    EXPECT_EQ(s.GetJettisonTimer(), 2.5);
    s.SetJettisonSpeed(2);
    s.SetJettisonInterval(7);
    s.SetJettisonSpeed(std::nan(""));
    // Minus infinity is ignored, not clamped to 0 as -1 would be, so the interval stays 7.
    s.SetJettisonInterval(-INFINITY);
    EXPECT_EQ(s.GetJettisonSpeed(), 2);
    EXPECT_EQ(s.GetJettisonInterval(), 7);
}

// Numbers no payload place can take count as missing, as a non-finite one does: a point more than 10 km out,
// a component beyond that, a timer below 0 or beyond any flight. Each value refused is reported once by its
// field; a number the line lacks is not refused, nor is a jettison state other than 0 and 1.
TEST(StowmasterLines, PlacesAndTimersBeyondAnyVesselCountAsMissing) {
    // Points are checked by component and then by length: 9000 on each axis passes the first
    // check, but the length is about 15588, so the whole point is refused and reported without an
    // axis. Directions are checked by component only, so (0, 1e4, 1) stands. The limits
    // themselves, 1e4 and 1e9, are still accepted.
    const struct {
        const char* line;
        VECTOR3 place, direction;
        double timer;
        std::vector<std::string> refused;
    } cases[] = {
        {"PL_DESCRIPTION A 1e308 2 -1e5 1 0 -1e308 0 1 0",
         {0, 2, 0},
         {1, 0, -1},
         0,
         {"payload position x", "payload position z", "payload direction z"}},
        {"PL_DESCRIPTION A 9000 9000 9000 1 0 0", {0, 0, 0}, {1, 0, 0}, 0, {"payload position"}},
        {"PL_DESCRIPTION A 10000 0 0 0 1e4 1", {10000, 0, 0}, {0, 1e4, 1}, 0, {}},
        {"PL_DESCRIPTION A 0 1e4 0 -1.0000000000000002e4",
         {0, 1e4, 0},
         {0, 0, -1},
         0,
         {"payload direction x"}},
        {"PL_DESCRIPTION_2 A 0 -10000.001 0 0 0 1", {0, 0, 0}, {0, 0, 1}, 0, {"payload attachment point y"}},
        {"PL_DESCRIPTION_2 A 6000 6000 6000", {0, 0, 0}, {0, 0, -1}, 0, {"payload attachment point"}},
        {"PL_DESCRIPTION A 1 2 3", {1, 2, 3}, {0, 0, -1}, 0, {}},
        {"PL_DESCRIPTION A 0 0 1 nan 0 0 0 inf 0",
         {0, 0, 1},
         {0, 0, 0},
         0,
         {"payload direction x", "payload rotation y"}},
        // Text that is no number ends the line: it is reported, the numbers after it are not read.
        {"PL_DESCRIPTION A 1 x 3 0 0 1", {1, 0, 0}, {0, 0, -1}, 0, {"payload position y"}},
        {"J_MARKER -1e-300", {0, 0, 0}, {0, 0, -1}, 0, {"jettison timer"}},
        {"J_MARKER 1e9", {0, 0, 0}, {0, 0, -1}, 1e9, {}},
        {"J_MARKER 1.0000001e9", {0, 0, 0}, {0, 0, -1}, 0, {"jettison timer"}},
        {"J_MARKER 0", {0, 0, 0}, {0, 0, -1}, 0, {}},
        {"J_MARKER", {0, 0, 0}, {0, 0, -1}, 0, {"jettison timer"}},
        {"IN_JETTISON 2147483648 -7", {0, 0, 0}, {0, 0, -1}, 0, {}},
        {"IN_JETTISON 1", {0, 0, 0}, {0, 0, -1}, 0, {}},
        {"IN_JETTISON on 1", {0, 0, 0}, {0, 0, -1}, 0, {"jettison running"}},
        {"IN_JETTISON 1 nan", {0, 0, 0}, {0, 0, -1}, 0, {"released once"}},
    };
    for (const auto& c : cases) {
        // A new world for each row keeps the refusals of earlier rows out of the comparison.
        hl::HostWorld world;  // records the refusals
        Detached s;
        ASSERT_TRUE(s.ParseScenarioLine(c.line));
        const PayloadSlot& r = s.GetSlot(0);
        // The J_MARKER and IN_JETTISON rows make no record, so their place and direction columns
        // are not compared.
        if (s.GetRecordsInUse() > 0) {
            const VECTOR3 place = r.mode == ExplicitChildAttachment ? r.payloadAttachPoint : r.position;
            EXPECT_TRUE(Near(place, c.place)) << c.line;
            EXPECT_TRUE(Near(r.direction, c.direction)) << c.line;
        }
        EXPECT_EQ(s.GetJettisonTimer(), c.timer) << c.line;
        // A Stowmaster on no carrier has no name to give.
        EXPECT_EQ(scntest::RefusedFields(world, ""), c.refused) << c.line;
        // Each report must quote the complete scenario line, so that a user can find it in the
        // file.
        for (const hl::LogEntry& e : world.eventsOf("scenario-refused"))
            EXPECT_NE(e.text.find(std::string(" in scenario line \"") + c.line + "\" not usable, "),
                      std::string::npos)
                << e.text;
    }
}

// The usual decimals where they read back the same, else every digit a reloaded record needs; saved again,
// the text is the same.
TEST(StowmasterLines, PlacesAndTheTimerAreWrittenToReadBackExactly) {
    Detached s;
    ASSERT_TRUE(
        s.ParseScenarioLine("PL_DESCRIPTION_2 A 0.1 -2.25 1e-7 0 0.70710678118654757 -0.70710678118654757"));
    ASSERT_TRUE(s.ParseScenarioLine("J_MARKER 0.12000000000000001"));
    const std::vector<std::string> saved = Save(s);
    // Three decimals suffice for 0.1, but 1e-7 would become 0.000, so it is written as 1e-07. The
    // line read stops after six numbers; the last three written are the fresh record's rotation.
    EXPECT_EQ(
        saved[0],
        "PL_DESCRIPTION_2 A 0.100 -2.250 1e-07 0.000 0.7071067811865476 -0.7071067811865476 0.000 1.000 "
        "0.000");
    // The usual six decimals would give 0.120000, which reads back as a neighbouring double, so
    // the timer needs all 17 digits. It is the last line written.
    EXPECT_EQ(saved.back(), "J_MARKER 0.12000000000000001");
    Detached again;
    for (const std::string& l : saved) ASSERT_TRUE(again.ParseScenarioLine(l.c_str()));
    EXPECT_EQ(again.GetSlot(0).payloadAttachPoint.z, 1e-7);
    EXPECT_EQ(again.GetSlot(0).direction.y, 0.70710678118654757);
    EXPECT_EQ(again.GetJettisonTimer(), 0.12000000000000001);
    EXPECT_EQ(Save(again), saved);
}

TEST(StowmasterLines, JettisonStateNumbers) {
    // Any nonzero first number, such as 7, means active. A missing or unreadable number leaves its
    // flag false, and an unreadable second one does not undo the first.
    const struct {
        const char* line;
        bool active, once;
    } cases[] = {{"IN_JETTISON 1 1", true, true}, {"IN_JETTISON 0 1", false, true},
                 {"IN_JETTISON 7", true, false},  {"IN_JETTISON", false, false},
                 {"IN_JETTISON x", false, false}, {"IN_JETTISON 1 x", true, false}};
    for (const auto& c : cases) {
        Detached s;
        EXPECT_TRUE(s.ParseScenarioLine(c.line));
        EXPECT_EQ(s.jettisonActive, c.active) << c.line;
        EXPECT_EQ(s.releasedOnce, c.once) << c.line;
    }
}

TEST(StowmasterLines, SixthSlotLineIsConsumedAndIgnored) {
    Detached s;
    for (int i = 0; i < 6; ++i) {
        const std::string line = "PL_DESCRIPTION P" + std::to_string(i) + " 0 0 " + std::to_string(i);
        EXPECT_TRUE(s.ParseScenarioLine(line.c_str()));
    }
    // P0 to P4 fill the five records. P5 returned true all the same, and P4 in the last slot shows
    // that it overwrote nothing.
    EXPECT_EQ(s.GetRecordsInUse(), 5);
    EXPECT_STREQ(s.GetSlot(4).name, "P4");
}

TEST(StowmasterLines, SaveBeforeTheFirstStepWritesTheRecordsAsRead) {
    // The block is in the order WriteState uses: records by slot, then the jettison state, then
    // the timer. Places have three decimals, the timer six, and a record that attaches by
    // identifier has no numbers.
    const std::vector<std::string> block = {
        "PL_DESCRIPTION A 1.000 -2.500 3.250 0.000 0.000 -1.000 0.000 1.000 0.000",
        "PL_DESCRIPTION_1 B DOCK",
        "PL_DESCRIPTION_2 C 0.000 0.000 -2.000 0.000 0.000 -1.000 1.000 0.000 0.000",
        "IN_JETTISON 1 1",
        "J_MARKER 3.000000",
    };
    Detached s;
    for (const std::string& l : block) ASSERT_TRUE(s.ParseScenarioLine(l.c_str()));
    EXPECT_EQ(Save(s), block);

    Detached again;
    for (const std::string& l : Save(s)) ASSERT_TRUE(again.ParseScenarioLine(l.c_str()));
    EXPECT_EQ(Save(again), block);
}

TEST(StowmasterLines, RecordsWithoutNameAreNotWritten) {
    Detached s;
    EXPECT_TRUE(s.ParseScenarioLine("PL_DESCRIPTION"));
    EXPECT_TRUE(s.ParseScenarioLine("PL_DESCRIPTION_1   "));
    EXPECT_EQ(s.GetRecordsInUse(), 2);
    EXPECT_STREQ(s.GetSlot(0).name, "");
    // A bare key and a key followed by blanks each use up a record, yet only the two state lines
    // are written.
    EXPECT_EQ(Save(s), (std::vector<std::string>{"IN_JETTISON 0 0", "J_MARKER 0.000000"}));
}

TEST(StowmasterLines, LongNamesAndIdentifiers) {
    const std::string name256(256, 'n');
    Detached s;
    ASSERT_TRUE(s.ParseScenarioLine(("PL_DESCRIPTION " + name256 + " 1 2 3").c_str()));
    EXPECT_EQ(std::string(s.GetSlot(0).name), name256);
    EXPECT_TRUE(Near(s.GetSlot(0).position, _V(1, 2, 3)));
    Detached back;
    for (const std::string& l : Save(s)) back.ParseScenarioLine(l.c_str());
    EXPECT_EQ(std::string(back.GetSlot(0).name), name256);

    // A 300-character word is cut at 256; the rest of it is no number, so the record keeps its defaults.
    Detached cut;
    ASSERT_TRUE(cut.ParseScenarioLine(("PL_DESCRIPTION " + std::string(300, 'w') + " 1 2 3").c_str()));
    // A second record after the cut name shows that the long word did not spill into its
    // neighbour.
    ASSERT_TRUE(cut.ParseScenarioLine("PL_DESCRIPTION next 4 5 6"));
    EXPECT_EQ(std::string(cut.GetSlot(0).name), std::string(256, 'w'));
    EXPECT_TRUE(Near(cut.GetSlot(0).position, _V(0, 0, 0)));
    EXPECT_TRUE(Near(cut.GetSlot(0).direction, _V(0, 0, -1)));
    EXPECT_EQ(cut.GetSlot(0).mode, OwnAttachment);
    EXPECT_STREQ(cut.GetSlot(1).name, "next");
    EXPECT_TRUE(Near(cut.GetSlot(1).position, _V(4, 5, 6)));

    Detached id;
    ASSERT_TRUE(id.ParseScenarioLine(("PL_DESCRIPTION_1 " + name256 + " ABCDEFGHIJKL").c_str()));
    // Identifiers keep eight characters, so IJKL is dropped. The 256-character name before it
    // shows that the identifier is still found after the longest name.
    EXPECT_STREQ(id.GetSlot(0).attachmentId, "ABCDEFGH");
    EXPECT_EQ(id.GetSlot(0).mode, PayloadAttachmentById);
}

TEST(StowmasterJettison, WithoutPayloadEndsAtTheFirstStep) {
    Detached s;
    s.StartJettison();
    EXPECT_TRUE(s.IsJettisonActive());
    // StartJettison turns active even with nothing aboard; the step finds no payload and ends it.
    // The step's 0.1 is still added to the timer.
    s.JettisonStep(0.1);
    EXPECT_FALSE(s.IsJettisonActive());
    EXPECT_DOUBLE_EQ(s.GetJettisonTimer(), 0.1);
}

TEST(StowmasterAccessors, EmptyAndInvalidSlots) {
    Detached s;
    s.ParseScenarioLine("PL_DESCRIPTION A 1 2 3");
    // A record with a name is not yet a payload: nothing is attached, so the carrier counts as
    // empty although one record is in use.
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetLastSlotIndex(), 0);
    EXPECT_EQ(s.CountPayloads(), 0);
    // These are a negative index, a record without an attached vessel, an index past the records
    // in use and one past the five slots. Slot 0 gives a zero position although its record holds 1
    // 2 3.
    for (int slot : {-3, 0, 1, 7}) {
        EXPECT_TRUE(Near(s.GetPayloadPosition(slot), _V(0, 0, 0))) << slot;
        EXPECT_EQ(s.GetPayloadMass(slot), 0.0) << slot;
    }
    char text[64];
    s.GetVersionText(text, sizeof text);
    EXPECT_STREQ(text, "1.0.0.3");
    // The size includes the terminating null, so 4 leaves room for three characters.
    s.GetVersionText(text, 4);
    EXPECT_STREQ(text, "1.0");
}

TEST(StowmasterPageRecords, EditSlotAppendsOneRecordPerCall) {
    Detached s;
    s.ParseScenarioLine("PL_DESCRIPTION A");
    s.ParseScenarioLine("PL_DESCRIPTION B");
    // With two records in use, asking for slot 4 appends just one and returns slot 2. Reaching
    // slot 4 from here takes three calls, so a caller must not assume that it got the index it
    // asked for.
    PayloadSlot& r = s.EditSlot(4);
    EXPECT_EQ(&r, &s.GetSlot(2));
    EXPECT_EQ(s.GetRecordsInUse(), 3);
    // A negative index gives the first record, and an index already in use gives that record;
    // neither appends.
    EXPECT_EQ(&s.EditSlot(-2), &s.GetSlot(0));
    EXPECT_EQ(&s.EditSlot(1), &s.GetSlot(1));
    EXPECT_EQ(s.GetRecordsInUse(), 3);
    // Appended records have no name and are not saved.
    EXPECT_EQ(Save(s).size(), 4u);
}
