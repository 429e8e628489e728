// kickpose: the console front end.  Writes a pose set from the command line, or asks for everything
// at a terminal, through the same make command as the Windows program.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/makeposes.h"
#include "console/options.h"
#include "console/plot.h"
#include "console/png_thumbnail.h"
#include "swim/marks.h"
#include "swim/tracks.h"

namespace {

// The process-wide records of this front end.
SwimSettings settings;
char file[kPathBufferSize];
char fileL[kPathBufferSize];
char fileR[kPathBufferSize];

void Warn(const char* text, const char* caption) { std::fprintf(stderr, "kickpose: %s: %s\n", caption, text); }

void ShowWarning(void*, const char* text, const char* caption) { Warn(text, caption); }
void ShowMessage(void*, const char* text, const char*) { std::printf("%s\n", text); }
void RepaintHelp(void*) {}

// Copies path into a path buffer; false (and a message) when it does not fit.
bool CopyPath(const std::string& path, char* buf) {
  if (path.size() >= kPathBufferSize) {
    std::fprintf(stderr, "kickpose: the path is too long (%zu characters; at most %zu can be used): %s\n",
                 path.size(), kPathBufferSize - 1, path.c_str());
    return false;
  }
  std::memcpy(buf, path.c_str(), path.size() + 1);
  return true;
}

// ---- From the command line: every answer is given already.

struct Scripted {
  const ConsoleOptions* opts;
  int asked = 0;
  bool bad_path = false;
};

int ScriptedPath(void* ctx, char* path, const char*) {
  Scripted* s = static_cast<Scripted*>(ctx);
  const std::string* given[] = {&s->opts->main_path, &s->opts->left_fin, &s->opts->right_fin};
  const std::string& answer = *given[s->asked++];
  if (answer.empty()) return 1;  // keep the proposed default
  if (!CopyPath(answer, path)) {
    s->bad_path = true;
    return 0;
  }
  return 1;
}

int ScriptedSettings(void* ctx, SwimSettings* s) {
  *s = static_cast<Scripted*>(ctx)->opts->settings;
  return 1;
}

// ---- At a terminal: the same questions as the window asks.

struct Terminal {
  bool ended = false;  // end of input: the command is cancelled
};

// Reads one line from standard input without its line end; false at end of input.
bool ReadLine(std::string* line) {
  line->clear();
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') line->push_back(static_cast<char>(c));
  if (c == EOF && line->empty()) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// Asks question until an answer comes; an empty answer keeps proposed (when there is one).
bool Ask(Terminal* t, const std::string& question, const std::string& proposed, std::string* answer) {
  for (;;) {
    std::printf("%s %s", question.c_str(), proposed.empty() ? "" : ("[" + proposed + "] ").c_str());
    std::fflush(stdout);
    std::string line;
    if (!ReadLine(&line)) {
      std::printf("\n");
      t->ended = true;
      return false;
    }
    if (line.empty()) line = proposed;
    if (!line.empty()) {
      *answer = line;
      return true;
    }
    std::printf("  a file name is needed\n");
  }
}

int TerminalPath(void* ctx, char* path, const char* title) {
  Terminal* t = static_cast<Terminal*>(ctx);
  for (;;) {
    std::string answer;
    if (!Ask(t, title, path, &answer)) return 0;
    if (answer.size() >= kPathBufferSize) {
      std::printf("  that path is too long: at most %zu characters can be used\n", kPathBufferSize - 1);
      continue;
    }
    if (access(answer.c_str(), F_OK) == 0) {
      std::string yes;
      if (!Ask(t, answer + " already exists. Do you want to replace it? (y/n)", "n", &yes)) return 0;
      if (yes != "y" && yes != "Y" && yes != "yes") continue;
    }
    std::memcpy(path, answer.c_str(), answer.size() + 1);
    return 1;
  }
}

int TerminalSettings(void* ctx, SwimSettings* s) {
  Terminal* t = static_cast<Terminal*>(ctx);
  const struct {
    const char* prompt;
    int32_t SwimSettings::*field;
  } fields[] = {
      {"frames per swim cycle?", &SwimSettings::wavelength},
      {"how many swim cycles?", &SwimSettings::ncycles},
      {"how many quarters of a cycle do you want left off the start? (0 to 3)", &SwimSettings::startomit},
      {"how many quarters of a cycle do you want left off the end? (0 to 3)", &SwimSettings::endomit},
      {"angle for extreme forward hip bending? (degrees)", &SwimSettings::downleg},
      {"angle for extreme backward hip bending? (degrees)", &SwimSettings::upleg},
      {"angle for extreme fin blade bending? (degrees)", &SwimSettings::bendfin},
  };
  std::printf("I need this information. All the numbers must be integers.\n"
              "At the start of a swim cycle, the left leg is at farthest forward.\n");
  SwimSettings typed = *s;  // stored only when every answer is in
  for (const auto& f : fields) {
    for (;;) {
      std::string answer, why;
      if (!Ask(t, f.prompt, std::to_string(typed.*f.field), &answer)) return 0;
      if (ParseWholeNumber(answer, &(typed.*f.field), &why)) break;
      std::printf("  %s; please type a whole number such as 20 or -5\n", why.c_str());
    }
  }
  *s = typed;
  return 1;
}

// ---- --plot and --png-thumbnails.

// Writes the chart of a run with settings checked and normalised; false (and a warning) when it fails.
bool Plot(const std::string& path, const SwimSettings& s) {
  std::string err;
  if (WritePlot(path, s, &err)) return true;
  Warn(("I could not write the file " + err + ".").c_str(), kFileNotWrittenCaption);
  return false;
}

bool WritePng(void*, const char* pose_path, std::string* err) { return WritePngThumbnailFor(pose_path, err); }

// ---- --dry-run: the tracks as text, key by key, none held.

void PrintTrack(const NamedTrack& t, const SwimSettings& s, const CycleMarks& c) {
  std::fputs(t.name, stdout);
  std::fputc(':', stdout);
  ProduceKeys(s, c, t.recipe, [](Key k) { std::printf(" (%d, %d)", static_cast<int>(k.frame), static_cast<int>(k.angle)); });
  std::fputc('\n', stdout);
}

int DryRun(SwimSettings s, const std::string& plot) {
  std::string err;
  if (!CheckSettings(s, &err)) {
    Warn(err.c_str(), kSettingsRefusedCaption);
    return 2;
  }
  NormalizeAngles(&s);
  const CycleMarks c = MakeCycleMarks(s);
  for (const NamedTrack& t : RunTracks(s)) PrintTrack(t, s, c);
  const std::optional<int32_t> length = AnimationLength(s, c);
  if (length) {
    std::printf("length: %d frames\n", static_cast<int>(*length));
  } else {
    std::printf("length: none (no keyframes)\n");
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
  return plot.empty() || Plot(plot, s) ? 0 : 1;
}

int ExitStatus(MakeOutcome outcome) {
  switch (outcome) {
    case MakeOutcome::kMade: return 0;
    case MakeOutcome::kRefusedPath:
    case MakeOutcome::kRefusedSettings: return 2;
    case MakeOutcome::kWriteFailed:
    case MakeOutcome::kCancelled: return 1;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleOptions opts;
  std::string err;
  if (!ParseArgs(argc, argv, &opts, &err)) {
    std::fprintf(stderr, "kickpose: %s\nTry 'kickpose --help' for more information.\n", err.c_str());
    return 2;
  }
  if (opts.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (opts.version) {
    std::printf("kickpose %s\n", KICKPOSE_VERSION);
    return 0;
  }
  if (opts.dry_run) return DryRun(opts.settings, opts.plot);

  // The chart follows a complete set, with the settings the set was made with.
  const CompanionWriter png{nullptr, WritePng};
  const CompanionWriter* companion = opts.png_thumbnails ? &png : nullptr;
  auto finish = [&](MakeOutcome outcome) {
    if (outcome == MakeOutcome::kMade && !opts.plot.empty() && !Plot(opts.plot, settings)) return 1;
    return ExitStatus(outcome);
  };

  const PoseSetRecords records{&settings, file, fileL, fileR};
  if (opts.main_path.empty()) {
    if (!isatty(STDIN_FILENO)) {
      std::fputs(UsageText().c_str(), stderr);
      return 2;
    }
    Terminal terminal;
    const PoseSetUi ui{&terminal, TerminalPath, TerminalSettings, ShowWarning, ShowMessage, RepaintHelp};
    const MakeOutcome outcome = MakePoseSet(records, ui, companion);
    if (terminal.ended) std::fprintf(stderr, "kickpose: input ended; nothing was written\n");
    return finish(outcome);
  }

  Scripted scripted{&opts};
  const PoseSetUi ui{&scripted, ScriptedPath, ScriptedSettings, ShowWarning, ShowMessage, RepaintHelp};
  const MakeOutcome outcome = MakePoseSet(records, ui, companion);
  if (scripted.bad_path) return 2;
  return finish(outcome);
}
