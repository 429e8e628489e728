// What a keystroke in the settings costs the core: the work the Windows program's settings dialog
// and the page do each time a field changes, for runs from the defaults to the longest accepted.
//
//   keystroke [ROUNDS]
//
// For each run it prints the median time of each step (the seven fields read as whole numbers and
// the settings checked and normalised; the animation's length the page shows; the side view's
// keys the dialog's pane plays; the animated preview the page shows) and of the whole keystroke,
// and the whole keystroke's ratio to the defaults'.  Built by bench/keystroke.py against the tree
// it is in and against an earlier one; asserts nothing about time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/preview.h"
#include "pictures/sideview.h"
#include "swim/marks.h"
#include "swim/settings.h"
#include "swim/tracks.h"
#include "text/wholenumber.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  const char* name;
  int32_t wavelength, ncycles;
};

// Seconds taken by f, the median of rounds calls (fewer where one call takes over a second).
template <typename F>
double Median(int rounds, F&& f) {
  std::vector<double> t;
  double spent = 0;
  for (int i = 0; i < rounds && (i < 3 || spent < 1.0); ++i) {
    const auto start = Clock::now();
    f();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    t.push_back(s);
    spent += s;
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

volatile size_t sink_bytes;  // keeps the results from being optimised away

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 51;
  const Run runs[] = {{"defaults (20 x 1)", 20, 1},
                      {"20 frames x 10 cycles", 20, 10},
                      {"20 frames x 100,000,000 cycles", 20, 100000000},
                      {"1 frame x 536,870,910 cycles", 1, 536870910},
                      {"0 frames x 536,870,910 cycles", 0, 536870910}};
  std::printf("%-32s %12s %12s %12s %12s %12s %8s\n", "run (microseconds)", "read+check", "length",
              "side view", "preview", "keystroke", "x dflt");
  double base = 0;
  for (const Run& r : runs) {
    SwimSettings typed;
    typed.wavelength = r.wavelength;
    typed.ncycles = r.ncycles;
    // The fields as the user typed them.
    std::vector<std::string> texts;
    for (const SettingPrompt& p : kSettingPrompts) texts.push_back(std::to_string(typed.*p.field));
    SwimSettings s;
    auto read = [&] {
      for (size_t i = 0; i < texts.size(); ++i)
        s.*kSettingPrompts[i].field = ReadWholeNumber(texts[i]).value;
      std::string err;
      if (!CheckSettings(s, &err)) std::abort();
      NormalizeAngles(&s);
    };
    read();
    auto length = [&] { sink_bytes = static_cast<size_t>(*AnimationLength(s, MakeCycleMarks(s))); };
    auto side = [&] { sink_bytes = SideViewKeys(s).played[0].size(); };
    auto preview = [&] { sink_bytes = PreviewSvg(s).size(); };
    const double t_read = Median(rounds, read), t_length = Median(rounds, length);
    const double t_side = Median(rounds, side), t_preview = Median(rounds, preview);
    const double t_all = Median(rounds, [&] {
      read();
      length();
      side();
      preview();
    });
    if (base == 0) base = t_all;
    std::printf("%-32s %12.2f %12.2f %12.2f %12.2f %12.2f %7.2fx\n", r.name, t_read * 1e6,
                t_length * 1e6, t_side * 1e6, t_preview * 1e6, t_all * 1e6, t_all / base);
  }
  return 0;
}
