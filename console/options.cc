#include "console/options.h"

#include <strings.h>

#include <climits>
#include <cstddef>
#include <cstring>

#include "console/png_thumbnail.h"

namespace {

// A setting taken by an option, with the words used for it in messages.
struct SettingOption {
  const char* name;  // without the leading "--"
  int32_t SwimSettings::*field;
  const char* what;
};

const SettingOption kSettingOptions[] = {
    {"cycles", &SwimSettings::ncycles, "the number of swim cycles"},
    {"frames-per-cycle", &SwimSettings::wavelength, "the frames per swim cycle"},
    {"omit-start", &SwimSettings::startomit, "the quarters of a cycle left off the start"},
    {"omit-end", &SwimSettings::endomit, "the quarters of a cycle left off the end"},
    {"hip-forward", &SwimSettings::downleg, "the angle for extreme forward hip bending"},
    {"hip-backward", &SwimSettings::upleg, "the angle for extreme backward hip bending"},
    {"fin-bend", &SwimSettings::bendfin, "the angle for extreme fin blade bending"},
};

const struct {
  const char* name;
  std::string ConsoleOptions::*field;
} kPathOptions[] = {
    {"left-fin", &ConsoleOptions::left_fin},
    {"right-fin", &ConsoleOptions::right_fin},
    {"plot", &ConsoleOptions::plot},
};

const struct {
  const char* name;
  bool ConsoleOptions::*field;
} kFlagOptions[] = {
    {"png-thumbnails", &ConsoleOptions::png_thumbnails},
    {"dry-run", &ConsoleOptions::dry_run},
    {"help", &ConsoleOptions::help},
    {"version", &ConsoleOptions::version},
};

// True when path ends in ending (a dot and letters), letters compared without regard to case.
bool EndsIn(const std::string& path, const char* ending) {
  const size_t n = std::strlen(ending);
  return path.size() > n && strcasecmp(path.c_str() + path.size() - n, ending) == 0;
}

// Refuses paths that would make one file of the run take another's place.
bool CheckPaths(const ConsoleOptions& o, std::string* err) {
  if (!o.plot.empty() && !EndsIn(o.plot, ".svg")) {
    *err = "--plot takes a file name ending in \".svg\": '" + o.plot + "'";
    return false;
  }
  if (o.png_thumbnails) {
    for (const std::string* fin : {&o.left_fin, &o.right_fin}) {
      if (!fin->empty() && strcasecmp(PngPathFor(*fin).c_str(), fin->c_str()) == 0) {
        *err = "with --png-thumbnails, the PNG thumbnail of '" + *fin +
               "' would replace the pose file itself; give it another ending";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool ParseWholeNumber(const std::string& text, int32_t* value, std::string* why) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i == text.size()) {
    *why = "'" + text + "' is not a whole number";
    return false;
  }
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      *why = "'" + text + "' is not a whole number";
      return false;
    }
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<int64_t>(INT32_MAX) + 1) break;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) {
    *why = "'" + text + "' is out of range: whole numbers from -2147483648 to 2147483647 can be used";
    return false;
  }
  *value = static_cast<int32_t>(v);
  return true;
}

bool ParseArgs(int argc, const char* const* argv, ConsoleOptions* opts, std::string* err) {
  bool only_operands = false;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (only_operands || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (arg.size() >= 2 && arg[0] == '-' && !only_operands) {
        *err = "unknown option '" + arg + "'";
        return false;
      }
      if (!opts->main_path.empty()) {
        *err = "only one main pose file can be given; '" + opts->main_path + "' and '" + arg + "' were";
        return false;
      }
      opts->main_path = arg;
      continue;
    }
    if (arg == "--") {
      only_operands = true;
      continue;
    }
    // --name=VALUE or --name VALUE
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const bool inline_value = eq != std::string::npos;
    auto take_value = [&](std::string* value) {
      if (inline_value) {
        *value = arg.substr(eq + 1);
        return true;
      }
      if (a + 1 >= argc) {
        *err = "option '--" + name + "' needs a value";
        return false;
      }
      *value = argv[++a];  // taken as it stands, so negative numbers work
      return true;
    };

    bool known = false;
    for (const SettingOption& o : kSettingOptions) {
      if (name != o.name) continue;
      known = true;
      std::string value, why;
      if (!take_value(&value)) return false;
      if (!ParseWholeNumber(value, &(opts->settings.*o.field), &why)) {
        *err = "--" + name + " takes " + std::string(o.what) + ", a whole number: " + why;
        return false;
      }
    }
    for (const auto& o : kPathOptions) {
      if (name != o.name) continue;
      known = true;
      if (!take_value(&(opts->*o.field))) return false;
      if ((opts->*o.field).empty()) {
        *err = "option '--" + name + "' needs a file path";
        return false;
      }
    }
    for (const auto& o : kFlagOptions) {
      if (name != o.name) continue;
      known = true;
      if (inline_value) {
        *err = "option '--" + name + "' takes no value";
        return false;
      }
      opts->*o.field = true;
    }
    if (!known) {
      *err = "unknown option '" + arg + "'";
      return false;
    }
  }
  return CheckPaths(*opts, err);
}

std::string UsageText() {
  return "Usage: kickpose [options] MAIN.pz2\n"
         "       kickpose            (asks for everything, when run at a terminal)\n"
         "\n"
         "Writes a set of Poser movie pose files for a frogman swimming with a flutter kick:\n"
         "MAIN.pz2 for the man, MAIN_lFin.pz2 and MAIN_rFin.pz2 for his fins, and beside each\n"
         "a library thumbnail ending in .rsr.  Existing files are replaced.\n"
         "\n"
         "Settings (whole numbers; VALUE may also follow an '='):\n"
         "  --frames-per-cycle N   frames per swim cycle (default 20)\n"
         "  --cycles N             how many swim cycles (default 1)\n"
         "  --omit-start Q         quarters of a cycle left off the start, 0 to 4 (default 0)\n"
         "  --omit-end Q           quarters of a cycle left off the end (default 0)\n"
         "  --hip-forward DEG      angle for extreme forward hip bending (default 25)\n"
         "  --hip-backward DEG     angle for extreme backward hip bending (default 25)\n"
         "  --fin-bend DEG         angle for extreme fin blade bending (default 40)\n"
         "\n"
         "Files and modes:\n"
         "  --left-fin PATH        the left fin's pose file (default MAIN_lFin.pz2)\n"
         "  --right-fin PATH       the right fin's pose file (default MAIN_rFin.pz2)\n"
         "  --png-thumbnails       also write each thumbnail as a PNG beside its pose file\n"
         "                         (MAIN.png, MAIN_lFin.png, MAIN_rFin.png), for newer Poser versions\n"
         "  --plot FILE.svg        also write a chart of the key tracks (frames across, degrees up)\n"
         "  --dry-run              write no pose file; print the eight key tracks and the length\n"
         "                         (and write the chart, with --plot)\n"
         "  --help                 show this text\n"
         "  --version              show the version\n"
         "\n"
         "Exit status: 0 done, 1 a file could not be written or the questions were ended,\n"
         "2 bad input (nothing written).\n";
}
