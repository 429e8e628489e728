#include "swim/settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "swim/tracks.h"

namespace {

TEST(NormalizeAngles, MakesTheThreeAnglesMagnitudesAndNothingElse) {
  SwimSettings s;
  s.downleg = -30;
  s.upleg = 20;
  s.bendfin = -41;
  s.startomit = 7;  // not an angle: kept as typed
  s.ncycles = -2;
  NormalizeAngles(&s);
  EXPECT_EQ(s.downleg, 30);
  EXPECT_EQ(s.upleg, 20);
  EXPECT_EQ(s.bendfin, 41);
  EXPECT_EQ(s.startomit, 7);
  EXPECT_EQ(s.ncycles, -2);

  s.downleg = -INT32_MAX;
  s.upleg = INT32_MIN;  // has no magnitude; the settings check refuses it
  NormalizeAngles(&s);
  EXPECT_EQ(s.downleg, INT32_MAX);
  EXPECT_EQ(s.upleg, INT32_MIN);
}

// One setting changed from the defaults (or from `base`), and whether the check accepts it.
struct CheckCase {
  const char* name;
  SwimSettings s;
  bool accepted;
  const char* message_part;  // a piece of the message when refused
};

SwimSettings With(void (*edit)(SwimSettings*)) {
  SwimSettings s;
  edit(&s);
  return s;
}

TEST(CheckSettings, AcceptsWhatComputesAndRefusesWhatWouldOverflow) {
  const CheckCase cases[] = {
      {"defaults", SwimSettings{}, true, ""},
      {"startomit 0", With([](SwimSettings* s) { s->startomit = 0; }), true, ""},
      {"startomit 4", With([](SwimSettings* s) { s->startomit = 4; }), true, ""},
      {"startomit -1", With([](SwimSettings* s) { s->startomit = -1; }), false,
       "from 0 to 4 (4 leaves off the whole first cycle); -1 is outside"},
      {"startomit 5", With([](SwimSettings* s) { s->startomit = 5; }), false, "left off the start"},
      {"startomit 7", With([](SwimSettings* s) { s->startomit = 7; }), false, "; 7 is outside"},
      {"negative endomit", With([](SwimSettings* s) { s->endomit = -5; }), true, ""},
      {"ncycles 0", With([](SwimSettings* s) { s->ncycles = 0; }), true, ""},
      {"ncycles negative", With([](SwimSettings* s) { s->ncycles = -3; }), true, ""},
      {"W negative", With([](SwimSettings* s) { s->wavelength = -20; }), true, ""},
      {"W 0", With([](SwimSettings* s) { s->wavelength = 0; }), true, ""},
      {"angles most negative but one",
       With([](SwimSettings* s) { s->downleg = s->upleg = s->bendfin = -INT32_MAX; }), true, ""},
      {"downleg INT32_MIN", With([](SwimSettings* s) { s->downleg = INT32_MIN; }), false,
       "forward hip bending must be a whole number from -2147483647 to 2147483647"},
      {"upleg INT32_MIN", With([](SwimSettings* s) { s->upleg = INT32_MIN; }), false,
       "backward hip"},
      {"bendfin INT32_MIN", With([](SwimSettings* s) { s->bendfin = INT32_MIN; }), false,
       "fin blade"},
      // 4*ncycles - startomit and the step after the last pass, 4*(ncycles + 1) - startomit.
      {"ncycles lowest", With([](SwimSettings* s) {
         s->ncycles = -536870912;
         s->endomit = 0;
       }),
       true, ""},
      {"ncycles below lowest", With([](SwimSettings* s) { s->ncycles = -536870913; }), false,
       "number of swim cycles must be a whole number from -536870912 to 536870910"},
      {"ncycles lowest with startomit 1", With([](SwimSettings* s) {
         s->ncycles = -536870911;
         s->startomit = 1;
       }),
       true, ""},
      {"ncycles below lowest with startomit 1", With([](SwimSettings* s) {
         s->ncycles = -536870912;
         s->startomit = 1;
       }),
       false, "from -536870911"},
      {"ncycles highest", With([](SwimSettings* s) {
         s->ncycles = 536870910;
         s->wavelength = 0;
       }),
       true, ""},
      {"ncycles above highest", With([](SwimSettings* s) {
         s->ncycles = 536870911;
         s->wavelength = 0;
       }),
       false, "number of swim cycles"},
      {"ncycles above highest with startomit 4", With([](SwimSettings* s) {
         s->ncycles = 536870911;
         s->wavelength = 0;
         s->startomit = 4;
       }),
       false, "to 536870910"},
      // k = 4*ncycles - startomit - endomit.
      {"endomit lowest", With([](SwimSettings* s) { s->endomit = 4 - INT32_MAX; }), true, ""},
      {"endomit below lowest", With([](SwimSettings* s) { s->endomit = 3 - INT32_MAX; }), false,
       "left off the end must be a whole number from -2147483643 to 2147483647 with 1 cycles"},
      {"endomit highest", With([](SwimSettings* s) { s->endomit = INT32_MAX; }), true, ""},
      {"endomit highest at ncycles lowest", With([](SwimSettings* s) {
         s->ncycles = -536870912;
         s->endomit = 0;
       }),
       true, ""},
      {"endomit above highest at ncycles lowest", With([](SwimSettings* s) {
         s->ncycles = -536870912;
         s->endomit = 1;
       }),
       false, "from -2147483648 to 0"},
      // 3*W.
      {"W highest", With([](SwimSettings* s) { s->wavelength = 715827882; }), true, ""},
      {"W above highest", With([](SwimSettings* s) { s->wavelength = 715827883; }), false,
       "frames per swim cycle must be a whole number from -715827882 to 715827882"},
      {"W lowest", With([](SwimSettings* s) { s->wavelength = -715827882; }), true, ""},
      {"W below lowest", With([](SwimSettings* s) { s->wavelength = -715827883; }), false,
       "frames per"},
      // The last key at frame 3W = 2147483646: the length 2147483647 still fits.
      {"longest animation", With([](SwimSettings* s) {
         s->wavelength = 715827882;
         s->ncycles = 3;
       }),
       true, ""},
      {"one quarter more", With([](SwimSettings* s) {
         s->wavelength = 715827882;
         s->ncycles = 3;
         s->endomit = -1;
       }),
       false, "The animation is too long: 3 cycles of 715827882 frames reach frame 2236962131"},
      {"backwards, longest", With([](SwimSettings* s) {
         s->wavelength = -715827882;
         s->ncycles = 3;
       }),
       true, ""},
      {"backwards, one quarter more", With([](SwimSettings* s) {
         s->wavelength = -715827882;
         s->ncycles = 3;
         s->endomit = -1;
       }),
       false, "too long"},
      // Marks that are never keyed do not count: the last pass keys only quarter 0 here.
      {"only keyed marks count", With([](SwimSettings* s) { s->ncycles = 107374182; }), true, ""},
      {"one cycle more", With([](SwimSettings* s) { s->ncycles = 107374183; }), false, "too long"},
      {"huge W, no key", With([](SwimSettings* s) {
         s->wavelength = 715827882;
         s->ncycles = 100;
         s->endomit = 1000;
       }),
       true, ""},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_EQ(CheckSettings(c.s, &err), c.accepted) << err;
    if (!c.accepted) {
      EXPECT_NE(err.find(c.message_part), std::string::npos) << err;
    }
  }
}

// At the accepted extremes the 32-bit arithmetic gives the exact result (UBSan would catch an
// overflow on the way).
TEST(CheckSettings, AcceptedExtremesComputeExactly) {
  SwimSettings s;
  s.wavelength = 715827882;
  s.ncycles = 3;
  std::string err;
  ASSERT_TRUE(CheckSettings(s, &err)) << err;
  const CycleMarks c = MakeCycleMarks(s);
  EXPECT_EQ(AnimationLength(s, c), INT32_MAX);

  s.wavelength = -715827882;
  const CycleMarks back = MakeCycleMarks(s);
  const KeyTrack t = FinBladeTrack(s, back, 20);
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back().frame, -2147483646);

  // Passes without keys compute no frame, however far they would reach.
  s.wavelength = 715827882;
  s.ncycles = 100;
  s.endomit = 1000;
  ASSERT_TRUE(CheckSettings(s, &err)) << err;
  EXPECT_TRUE(FinBladeTrack(s, MakeCycleMarks(s), 20).empty());
  EXPECT_EQ(AnimationLength(s, MakeCycleMarks(s)), std::nullopt);
}

}  // namespace
