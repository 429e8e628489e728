// kickpose: the console front end.  Writes a pose set from the command line, or asks for everything
// at a terminal, through the same make command as the Windows program.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/makeposes.h"
#include "console/options.h"
#include "naming/naming.h"
#include "pictures/plot.h"
#include "pictures/preview.h"
#include "swim/marks.h"
#include "swim/settings.h"
#include "swim/tracks.h"
#include "version.h"

namespace {

// The process-wide records of this front end.
SwimSettings settings;
char file[kPathBufferSize];
char fileL[kPathBufferSize];
char fileR[kPathBufferSize];
// The files of the run being written, so that a signal can remove the temporary ones.
FileSet run_set;

// Writes text to standard error with async-signal-safe calls only.
void SayFromHandler(const char* text) {
  const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void SayUnremoved(const char* path) {
  SayFromHandler("kickpose: could not remove ");
  SayFromHandler(path);
  SayFromHandler("\n");
}

// Every signal that ends a run (RunEndingSignals: Ctrl-C, Ctrl-\, a hang-up, kill's, the timers'
// ...): the run's temporary files are removed (one that cannot be is named), then the signal ends
// the process as it would have without this handler.  The signal is held back while the set is
// being put in place, so it arrives after the new set is in and on the disk (or after a failure put
// the old one back); it then says so.  Where the signal's default action does nothing (SIGTERM to
// a container's first process), the run still ends, with the status a shell gives for the signal.
// A fault of the program itself (SIGSEGV, SIGBUS ... raised by the system, not sent) ends it at
// once, as without this handler: its memory may not be trusted to name the files.
void OnSignal(int sig, siginfo_t* info, void*) {
  if (IsFaultSignal(sig) && !(info && SentByAProcess(info->si_code))) {
    signal(sig, SIG_DFL);
    return;  // the faulting instruction runs again and ends the process
  }
  FileSetRemoveTemps(&run_set, SayUnremoved);
  if (run_set.in_place == kSetInPlace) {
    SayFromHandler("kickpose: stopped by a signal; the new set was already in place\n");
  } else if (run_set.in_place == kSetMixed) {
    SayFromHandler(
        "kickpose: stopped by a signal after the new set could not be put in place whole; the old "
        "files are kept beside them as .kickpose-replaced-*.tmp\n");
  }
  signal(sig, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void CatchSignals() {
  const std::vector<int>& ending = RunEndingSignals();
  struct sigaction sa = {};
  sa.sa_sigaction = OnSignal;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int sig : ending) sigaddset(&sa.sa_mask, sig);
  for (int sig : ending) {
    // A signal the caller ignores (nohup, a background job of some shells) stays ignored.
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
        old.sa_handler == SIG_IGN)
      continue;
    sigaction(sig, &sa, nullptr);
  }
  // A file size limit is then an ordinary write error, reported with the file's name; a closed
  // pipe on standard output, a failed write to it (exit status 3 once the set is in).
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

// True when everything printed to standard output so far has arrived; otherwise a warning on
// standard error.
bool StdoutOk() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "kickpose: could not write to standard output: %s\n", std::strerror(errno));
  return false;
}

void Warn(const char* text, const char* caption) {
  std::fprintf(stderr, "kickpose: %s: %s\n", caption, text);
}

void ShowWarning(void*, const char* text, const char* caption) { Warn(text, caption); }
void ShowMessage(void*, const char* text, const char*) { std::printf("%s\n", text); }
void RepaintHelp(void*) {}
void Notice(void*, const char* text) { std::fprintf(stderr, "kickpose: %s\n", text); }

// Copies path into a path buffer; false (and a message) when it does not fit.
bool CopyPath(const std::string& path, char* buf) {
  if (path.size() >= kPathBufferSize) {
    std::fprintf(stderr,
                 "kickpose: the path is too long (%zu characters; at most %zu can be used): %s\n",
                 path.size(), kPathBufferSize - 1, path.c_str());
    return false;
  }
  std::memcpy(buf, path.c_str(), path.size() + 1);
  return true;
}

// The path given for the path question number asked (0 main, 1 left fin, 2 right fin; later ones
// as the right fin's); "" for none.
const std::string& GivenPath(const ConsoleOptions& o, int asked) {
  const std::string* given[] = {&o.main_path, &o.left_fin, &o.right_fin};
  return *given[std::min(asked, 2)];
}

// ---- From the command line: every answer is given already.

struct Scripted {
  const ConsoleOptions* opts;
  int asked = 0;
  bool bad_path = false;
};

int ScriptedPath(void* ctx, char* path, const char*) {
  Scripted* s = static_cast<Scripted*>(ctx);
  const std::string& answer = GivenPath(*s->opts, s->asked++);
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
  const ConsoleOptions* opts;  // the options given are the proposed answers
  int asked = 0;               // path questions so far
  bool ended = false;          // end of input: the command is cancelled
  bool declined = false;       // the last yes/no question was answered no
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
bool Ask(Terminal* t, const std::string& question, const std::string& proposed,
         std::string* answer) {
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

// A yes/no question, "n" proposed, asked again until the answer is one or the other; 0 for no and
// at end of input (t->ended then tells them apart).
int TerminalYesNo(void* ctx, const char* text, const char*) {
  Terminal* t = static_cast<Terminal*>(ctx);
  for (;;) {
    std::string answer;
    if (!Ask(t, std::string(text) + " (y/n)", "n", &answer)) return 0;
    for (char& c : answer) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (answer == "y" || answer == "yes" || answer == "n" || answer == "no") {
      t->declined = answer[0] == 'n';
      return !t->declined;
    }
    std::printf("  please answer y or n\n");
  }
}

int TerminalPath(void* ctx, char* path, const char* title) {
  Terminal* t = static_cast<Terminal*>(ctx);
  const bool main_pose = t->asked == 0;
  const std::string& option = GivenPath(*t->opts, t->asked++);
  if (!option.empty() && option.size() < kPathBufferSize)
    std::memcpy(path, option.c_str(), option.size() + 1);
  for (;;) {
    std::string answer;
    if (!Ask(t, title, path, &answer)) return 0;
    std::string why;
    if (!CheckPathAnswer(answer, kPathBufferSize, &why)) {
      std::printf("  %s\n", why.c_str());
      continue;
    }
    // The main pose's name carries the fins' and the thumbnails' names: asked again until it ends
    // in .pz2, as the make command would refuse it.
    if (main_pose && !EndsInPz2(answer.c_str())) {
      std::printf("  the file name should end in \".pz2\"\n");
      continue;
    }
    if (access(answer.c_str(), F_OK) == 0 &&
        !TerminalYesNo(t, (answer + " already exists. Do you want to replace it?").c_str(),
                       nullptr)) {
      if (t->ended) return 0;
      continue;
    }
    std::memcpy(path, answer.c_str(), answer.size() + 1);
    return 1;
  }
}

int TerminalSettings(void* ctx, SwimSettings* s) {
  Terminal* t = static_cast<Terminal*>(ctx);
  std::printf("%s\n%s\n", kSettingsHeading, kSettingsNote);
  SwimSettings typed = *s;  // stored only when every answer is in
  for (const SettingPrompt& f : kSettingPrompts) {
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

// ---- The progress bar, on standard error when it is a terminal and the set is large.

constexpr uint64_t kProgressBarBytes = uint64_t{200} << 20;  // about a second's writing or more

// The percentage the bar shows; it is drawn again only when that changes.
int shown_percent = -1;

void ShowProgress(void*, uint64_t done, uint64_t total, bool finished) {
  if (total < kProgressBarBytes) return;
  if (finished) {
    std::fputs("\r\033[K", stderr);  // the bar goes; the message follows
    shown_percent = -1;
    return;
  }
  const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
  if (percent == shown_percent) return;
  shown_percent = percent;
  constexpr int kWidth = 40;
  const int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\rwriting [%.*s%*s] %3d%%  %llu of %llu MB", filled,
               "========================================", kWidth - filled, "", percent,
               static_cast<unsigned long long>(done / 1000000),
               static_cast<unsigned long long>(total / 1000000));
}

// ---- --plot and --preview.

// The pictures' context: the run's motion settings.
const MotionSettings& MotionOf(void* ctx) { return *static_cast<const MotionSettings*>(ctx); }

uint64_t ChartBytes(void* ctx, const SwimSettings& s) { return PlotBytes(s, MotionOf(ctx)); }
bool WriteChart(void* ctx, const SwimSettings& s, Sink sink, std::string*) {
  return WritePlot(sink, s, MotionOf(ctx));
}

uint64_t PreviewFileBytes(void* ctx, const SwimSettings& s) {
  return PreviewBytes(s, MotionOf(ctx));
}
bool WritePreviewFile(void* ctx, const SwimSettings& s, Sink sink, std::string*) {
  return WritePreview(sink, s, MotionOf(ctx));
}

// The chart and the preview asked for, in that order.
std::vector<ExtraFile> Pictures(const ConsoleOptions& o) {
  std::vector<ExtraFile> pictures;
  void* motion = const_cast<MotionSettings*>(&o.motion);
  if (!o.plot.empty()) pictures.push_back(ExtraFile{o.plot, motion, ChartBytes, WriteChart});
  if (!o.preview.empty())
    pictures.push_back(ExtraFile{o.preview, motion, PreviewFileBytes, WritePreviewFile});
  return pictures;
}

int ExitStatus(MakeOutcome outcome) {
  switch (outcome) {
    case MakeOutcome::kMade:
      return 0;
    case MakeOutcome::kMadeWithWarning:
      return 3;
    case MakeOutcome::kRefusedPath:
    case MakeOutcome::kRefusedTargets:
    case MakeOutcome::kRefusedSettings:
      return 2;
    case MakeOutcome::kNoRoom:
    case MakeOutcome::kWriteFailed:
    case MakeOutcome::kCancelled:
      return 1;
  }
  return 1;
}

// ---- --dry-run: the tracks as text, key by key, none held.

void PrintTrack(const NamedTrack& t, const SwimSettings& s, const CycleMarks& c) {
  std::fputs(t.name, stdout);
  std::fputc(':', stdout);
  ProduceChannelKeys(s, c, t.play, [](Key k) {
    std::printf(" (%d, %d)", static_cast<int>(k.frame), static_cast<int>(k.angle));
  });
  std::fputc('\n', stdout);
}

int DryRun(SwimSettings s, const ConsoleOptions& o) {
  std::string err;
  if (!CheckSettings(s, &err)) {
    Warn(err.c_str(), kSettingsRefusedCaption);
    return 2;
  }
  NormalizeAngles(&s);
  const CycleMarks c = MakeCycleMarks(s);
  for (const NamedTrack& t : RunTracks(s, o.motion)) PrintTrack(t, s, c);
  const std::optional<int32_t> length = AnimationLength(s, c);
  if (length) {
    std::printf("length: %d frames\n", static_cast<int>(*length));
  } else {
    std::printf("length: none (no keyframes)\n");
  }
  if (!StdoutOk()) return 1;
  // The pictures on their own, checked and put in place as a set of the make command's.
  const std::vector<ExtraFile> pictures = Pictures(o);
  if (pictures.empty()) return 0;
  PoseSetUi ui{nullptr, nullptr, nullptr, ShowWarning, ShowMessage, RepaintHelp};
  ui.notice = Notice;
  return ExitStatus(MakeExtraFiles(pictures, s, ui, &run_set));
}

}  // namespace

int main(int argc, char** argv) {
  CatchSignals();
  ConsoleOptions opts;
  std::string err;
  if (!ParseArgs(argc, argv, &opts, &err)) {
    std::fprintf(stderr, "kickpose: %s\nTry 'kickpose --help' for more information.\n",
                 err.c_str());
    return 2;
  }
  if (opts.help) {
    std::fputs(UsageText().c_str(), stdout);
    return StdoutOk() ? 0 : 1;
  }
  if (opts.version) {
    std::printf("kickpose %s\n", KICKPOSE_VERSION);
    return StdoutOk() ? 0 : 1;
  }
  if (opts.dry_run) return DryRun(opts.settings, opts);

  // The optional files, the chart and the preview are part of the set: checked, written and put
  // in place with it.
  FrontEndFiles files;
  files.extras = Pictures(opts);
  files.choices = opts.choices;
  files.set = &run_set;
  // Standard output failing after the set went in is no failure of the set: exit status 3.
  auto finish = [&](MakeOutcome outcome) {
    if (!StdoutOk()) return outcome == MakeOutcome::kMade ? 3 : ExitStatus(outcome);
    return ExitStatus(outcome);
  };

  const PoseSetRecords records{&settings, file, fileL, fileR, &opts.motion};
  if (opts.main_path.empty()) {
    if (!isatty(STDIN_FILENO)) {
      std::fputs(UsageText().c_str(), stderr);
      return 2;
    }
    // The settings given are the ones the questions propose.
    settings = opts.settings;
    Terminal terminal{&opts};
    PoseSetUi ui{&terminal, TerminalPath, TerminalSettings, ShowWarning, ShowMessage, RepaintHelp};
    ui.ask_yes_no = TerminalYesNo;
    ui.notice = Notice;
    if (isatty(STDERR_FILENO)) ui.progress = ShowProgress;
    const MakeOutcome outcome = MakePoseSet(records, ui, &files);
    if (terminal.ended) {
      std::fprintf(stderr, "kickpose: input ended; nothing was written\n");
    } else if (outcome == MakeOutcome::kCancelled && terminal.declined) {
      std::fprintf(stderr, "kickpose: you chose not to write the set; nothing was written\n");
    }
    return finish(outcome);
  }

  // From the command line the user has answered already; a large set is written without a question.
  Scripted scripted{&opts};
  PoseSetUi ui{&scripted, ScriptedPath, ScriptedSettings, ShowWarning, ShowMessage, RepaintHelp};
  ui.notice = Notice;
  if (isatty(STDERR_FILENO)) ui.progress = ShowProgress;
  const MakeOutcome outcome = MakePoseSet(records, ui, &files);
  if (scripted.bad_path) return 2;
  return finish(outcome);
}
