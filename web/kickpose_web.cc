// The page's front end in C++: the seven settings read and checked as the other front ends read
// them, the pictures of the settings, and the set's files, each filled by its format straight into
// the page's sink (the worker's zip or its files for a folder): no file system, nothing read back.
//
// The script passes every field as the text typed; the reading of a whole number, the settings
// check and its messages, the prompts and the files are all the core's.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <optional>
#include <string>
#include <iterator>
#include <vector>

#include "app/poseset.h"  // the set's files, and the captions of its messages
#include "naming/naming.h"
#include "pictures/plot.h"
#include "pictures/preview.h"
#include "pictures/sideview.h"
#include "sink/sink.h"
#include "swim/marks.h"
#include "swim/motion.h"
#include "swim/settings.h"
#include "swim/tracks.h"
#include "text/wholenumber.h"
#include "version.h"
#include "web/names.h"

using emscripten::val;

namespace {

// The motion settings the page asks for: the dialog's four, then the fin blades and the speed.
std::vector<MotionField> PageMotionFields() {
  std::vector<MotionField> out(std::begin(kMotionFields), std::end(kMotionFields));
  out.insert(out.end(), std::begin(kMoreMotionFields), std::end(kMoreMotionFields));
  return out;
}

}  // namespace

namespace {

/// The largest set the page makes (bytes): saved into a folder, its files are held in the browser's
/// memory until they are written (a zip holds them deflated, as they are made).
constexpr uint64_t kPageSetBytes = 250000000;

/// The largest chart the page draws (bytes): a picture of a longer run takes too long to show at
/// every change.
constexpr uint64_t kPageChartBytes = 2000000;

/// The most frames the 3D view plays: a run's motion file is cut there (a minute at 30 a second).
constexpr int64_t kPageMotionFrames = 1800;

/// The page's name of each setting (its input's name), by the field it fills.
const char* NameOf(int32_t SwimSettings::*field) { return SettingOf(field).name; }

/// The settings read from the page's texts: each field's text as the whole-number reader takes it,
/// then the settings check over them all.
struct Reading {
  SwimSettings settings;
  MotionSettings
      motion;  ///< the "More" fields: kick, knee, ankle, curve (the defaults when absent)
  bool ok = true;
  /// For each refused field (by its page name) the message to show beside it, in prompt order.
  std::vector<std::pair<std::string, std::string>> problems;
};

/// The settings no other setting's range depends on: a problem found in one of them is shown and
/// the check goes on with its default in its place, to find the problems of the others.
bool OthersDependOn(int32_t SwimSettings::*field) {
  return field != &SwimSettings::downleg && field != &SwimSettings::upleg &&
         field != &SwimSettings::bendfin;
}

Reading ReadSettings(const val& texts) {
  Reading r;
  // Each field's text read; one that is no number is said beside it, and stands for its default
  // in the check below only where no other field's range depends on it.
  const SwimSettings defaults;
  bool check = true;
  for (const SettingPrompt& p : kSettingPrompts) {
    const char* name = NameOf(p.field);
    const val v = texts[name];
    const std::string text = v.isString() ? v.as<std::string>() : "";
    const WholeNumber n = ReadWholeNumber(text);
    if (n.kind == WholeNumberKind::kValue) {
      r.settings.*p.field = n.value;
    } else {
      r.ok = false;
      r.problems.emplace_back(name, WholeNumberProblem(text, n.kind));
      r.settings.*p.field = defaults.*p.field;
      if (OthersDependOn(p.field)) check = false;
    }
  }
  // The motion settings, each read and checked by the core, its message beside its field.
  for (const MotionField& f : PageMotionFields()) {
    const val v = texts[f.name];
    if (!v.isString()) continue;
    std::string why;
    if (!SetMotionField(&r.motion, f.id, v.as<std::string>(), &why)) {
      r.ok = false;
      r.problems.emplace_back(f.name, why);
    }
  }
  // The check says one problem at a time.  Its message is shown beside each field it is about:
  // the fields that, set back to their defaults, make the check say something else (or pass).
  // Those fields then take their defaults, and the check goes on while they are ones no other
  // field's range depends on.
  SwimSettings s = r.settings;
  std::string err;
  while (check && !CheckSettings(s, &err)) {
    r.ok = false;
    std::vector<int32_t SwimSettings::*> at_fault;
    for (const SettingPrompt& p : kSettingPrompts) {
      SwimSettings other = s;
      other.*p.field = defaults.*p.field;
      std::string other_err;
      if (!CheckSettings(other, &other_err) && other_err == err) continue;
      at_fault.push_back(p.field);
    }
    if (at_fault.empty()) at_fault.push_back(kSettingPrompts[0].field);
    for (int32_t SwimSettings::*field : at_fault) {
      r.problems.emplace_back(NameOf(field), err);
      s.*field = defaults.*field;
      if (OthersDependOn(field)) check = false;
    }
  }
  return r;
}

val Problems(const Reading& r) {
  val list = val::array();
  for (const auto& [name, message] : r.problems) {
    val p = val::object();
    p.set("name", name);
    p.set("message", message);
    list.call<void>("push", p);
  }
  return list;
}

/// The seven settings in the order the user is asked for them: {name, prompt, value} with the
/// default as its text; and the heading and note of the questions.
val SettingFields() {
  val fields = val::array();
  const SwimSettings defaults;
  for (const SettingPrompt& p : kSettingPrompts) {
    val f = val::object();
    f.set("name", std::string(NameOf(p.field)));
    f.set("prompt", std::string(p.prompt));
    f.set("value", std::to_string(defaults.*p.field));
    fields.call<void>("push", f);
  }
  val out = val::object();
  out.set("fields", fields);
  // The motion settings: {name, prompt, value, words} (words empty for a number), the defaults.
  val motion = val::array();
  for (const MotionField& f : PageMotionFields()) {
    val m = val::object();
    m.set("name", std::string(f.name));
    m.set("prompt", MotionPrompt(f));
    m.set("value", MotionFieldText(MotionSettings{}, f.id));
    val words = val::array();
    // A choice whose empty answer is the kick's own lists that first.
    if (!f.words.empty() && MotionFieldText(MotionSettings{}, f.id).empty()) {
      words.call<void>("push", std::string());
    }
    for (const char* w : f.words) words.call<void>("push", std::string(w));
    m.set("words", words);
    motion.call<void>("push", m);
  }
  out.set("motion", motion);
  // The ready-made swims: {name, about, values} with the text of each field the swim sets (the
  // frames per cycle and the motion settings), by the field's page name.
  val swims = val::array();
  for (const ReadySwim& rs : kReadySwims) {
    SwimSettings s;
    MotionSettings m;
    std::string unused;
    SetReadySwim(rs.name, &s, &m, &unused);
    val values = val::object();
    values.set(NameOf(&SwimSettings::wavelength), std::to_string(s.wavelength));
    for (const MotionField& f : PageMotionFields()) {
      if (f.id != MotionFieldId::kSpeed) values.set(f.name, MotionFieldText(m, f.id));
    }
    val w = val::object();
    w.set("name", std::string(rs.name));
    w.set("about", std::string(rs.about) + ", " + KickRateText(rs.wavelength));
    w.set("values", values);
    swims.call<void>("push", w);
  }
  out.set("swims", swims);
  out.set("cycleField", std::string(NameOf(&SwimSettings::wavelength)));
  // The optional files the page offers: {flag, label, download} ("" for none) of each that has an
  // "Also" box or a download of its own; the others its sets always hold.
  val optional = val::array();
  for (const OptionalFile& o : OptionalFiles()) {
    if (!o.label && !o.download) continue;
    val f = val::object();
    f.set("flag", std::string(o.flag));
    f.set("label", std::string(o.label ? o.label : ""));
    f.set("download", std::string(o.download ? o.download : ""));
    optional.call<void>("push", f);
  }
  out.set("optional", optional);
  out.set("heading", std::string(kSettingsHeading));
  out.set("note", std::string(kSettingsNote));
  out.set("version", std::string(KICKPOSE_VERSION));
  out.set("previewCycles", kPreviewCycles);
  out.set("poseLibrary", std::string(kPoseLibraryPath));
  return out;
}

/// The settings typed as the page shows them: {ok, problems: [{name, message}], length: frames or
/// null, lengthText}.
val Review(val texts) {
  const Reading r = ReadSettings(texts);
  val out = val::object();
  out.set("ok", r.ok);
  out.set("problems", Problems(r));
  out.set("length", val::null());
  out.set("lengthText", std::string());
  out.set("kickRate", std::string());
  if (!r.ok) return out;
  out.set("kickRate", KickRateText(r.settings.wavelength));
  SwimSettings s = r.settings;
  NormalizeAngles(&s);
  const std::optional<int32_t> length = AnimationLength(s, MakeCycleMarks(s));
  if (length) {
    out.set("length", *length);
    out.set("lengthText", std::to_string(*length) + (*length == 1 ? " frame" : " frames"));
  } else {
    out.set("lengthText", std::string("none (no keyframes)"));
  }
  return out;
}

/// The animated side view of the settings typed, as SVG text; "" when they are refused.
std::string Preview(val texts) {
  Reading r = ReadSettings(texts);
  if (!r.ok) return "";
  NormalizeAngles(&r.settings);
  return PreviewSvg(r.settings, r.motion);
}

/// A chart being drawn for the page: its text, up to kPageChartBytes.
struct ChartCut {
  std::string text;
};

/// Takes the chart's bytes while they stay within kPageChartBytes; refuses the rest.
bool TakeChart(void* ctx, const void* data, size_t len) {
  ChartCut* c = static_cast<ChartCut*>(ctx);
  if (c->text.size() + len > kPageChartBytes) return false;
  c->text.append(static_cast<const char*>(data), len);
  return true;
}

/// The chart of the key tracks of the settings typed: {svg, bytes}, svg "" when they are refused or
/// when the chart would be larger than kPageChartBytes (bytes then says how large).
val Plot(val texts) {
  Reading r = ReadSettings(texts);
  val out = val::object();
  out.set("svg", std::string());
  out.set("bytes", 0);
  if (!r.ok) return out;
  NormalizeAngles(&r.settings);
  // Drawn once: the chart goes into a buffer that refuses what would pass the page's limit, and
  // only a chart too large to show is measured apart.
  ChartCut cut;
  if (WritePlot(Sink{TakeChart, &cut}, r.settings, r.motion)) {
    out.set("bytes", static_cast<double>(cut.text.size()));
    out.set("svg", cut.text);
  } else {
    out.set("bytes", static_cast<double>(PlotBytes(r.settings, r.motion)));
  }
  return out;
}

/// bytes as a Uint8Array of its own (not a view of the module's memory).
val Bytes(const std::string& bytes) {
  return val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(bytes.size(),
                                          reinterpret_cast<const uint8_t*>(bytes.data())))
      .call<val>("slice");
}

/// What the 3D view shows for the settings typed: {glb, note}: the set's glTF file (as the glTF
/// download of the main pose "swim" holds it, a Uint8Array), its animation cut after the frames
/// the side view plays and after kPageMotionFrames; glb null when the settings are refused, the
/// note saying why, or what was cut.
val PreviewMotion(val texts) {
  Reading r = ReadSettings(texts);
  val out = val::object();
  out.set("glb", val::null());
  if (!r.ok) {
    out.set("note", std::string("No 3D view: the program cannot use these settings (see the "
                                "message beside the field)."));
    return out;
  }
  SwimSettings& s = r.settings;
  NormalizeAngles(&s);
  const int64_t all = MotionFrames(ListOneFile(s, "swim.pz2", r.motion, OptionalFileId::kGlb));
  const PreviewSpan span = PreviewFrames(s);
  std::string note;
  int64_t frames = all;
  if (span.cut) {
    frames = span.last + 1;
    note = "Only the first " + std::to_string(kPreviewCycles) + " of the " +
           std::to_string(s.ncycles) + " cycles are played: frames 0 to " +
           std::to_string(span.last) + " of the animation's " + std::to_string(all) + ".";
  }
  if (frames > kPageMotionFrames) {
    frames = kPageMotionFrames;
    note = "Only the first " + std::to_string(kPageMotionFrames) + " of the animation's " +
           std::to_string(all) + " frames are played.";
  }
  if (!span.length) {
    note = "No keyframes: he holds the rest pose.";
  } else if (all == 1) {
    note = "The animation holds one frame, shown still.";
  }
  const PoseSetFiles set =
      ListOneFile(s, "swim.pz2", r.motion, OptionalFileId::kGlb, nullptr, frames);
  std::string glb, why;
  if (!FillSetFile(set, set.files[0], StringSink(&glb), &why)) {
    out.set("note", why);
    return out;
  }
  out.set("glb", Bytes(glb));
  out.set("note", note);
  return out;
}

/// The diver of the library thumbnail: kDiverSide x kDiverSide pixels of red, green, blue, rows top
/// first, as a Uint8Array of its own.
val ThumbnailPixels() {
  const std::span<const uint8_t> rgb = ThumbnailPicture();
  return val::global("Uint8Array").new_(emscripten::typed_memory_view(rgb.size(), rgb.data()));
}

// ---- The set, made for the page: every file of the set's list filled into the page's sink.

/// The PNG thumbnail the page drew (in the browser), lent to the set for its PNG thumbnails, which
/// the console program writes with libpng.
struct PagePng {
  std::vector<uint8_t> bytes;
};

uint64_t PngBytes(void* ctx, OptionalFileId) { return static_cast<PagePng*>(ctx)->bytes.size(); }

bool FillPng(void* ctx, OptionalFileId, Sink sink, std::string*) {
  const PagePng* png = static_cast<PagePng*>(ctx);
  return SinkWrite(sink, png->bytes.data(), png->bytes.size());
}

/// The page's sink: each piece handed to its script's bytes(view) as it is made, a view of the
/// module's memory valid only during the call.
bool ToScript(void* ctx, const void* data, size_t len) {
  if (len == 0) return true;
  const val& to = *static_cast<const val*>(ctx);
  to.call<void>("bytes",
                val(emscripten::typed_memory_view(len, static_cast<const uint8_t*>(data))));
  return true;
}

val Refused(const std::string& text, const std::string& caption) {
  val out = val::object();
  out.set("ok", false);
  out.set("caption", caption);
  out.set("message", text);
  return out;
}

/// Makes the set for the settings typed, the names typed ({main, leftfin, rightfin, folder}), the
/// page's PNG thumbnail (a Uint8Array) and the choices (also[flag] true for each optional file of
/// an "Also" box that is checked; the others without a box always), handing each file to to:
/// to.file(name, setBytes, gzip, compressed) when it begins, to.bytes(view) for each piece of it,
/// in the set's order (for each pose its thumbnail, its PNG, the pose file; then the motion file).
/// gzip: the pieces are the .pz2 bytes of a .p2z, which the script compresses (with its zip
/// library) into the file; compressed: the file's bytes are compressed already (the optional
/// files' table says so).  {ok, caption, message}: the completion message, or, when refused before
/// any file is begun, why.
val MakeSet(val texts, val names, val png, val to, val also) {
  const Reading r = ReadSettings(texts);
  if (!r.ok) {
    std::string text;
    for (const auto& [name, message] : r.problems) text += (text.empty() ? "" : "\n") + message;
    return Refused(text, kSettingsRefusedCaption);
  }
  const auto text = [&](const char* key) {
    const val v = names[key];
    return v.isString() ? v.as<std::string>() : std::string();
  };
  const PageNames typed{{text("main"), text("leftfin"), text("rightfin")}, text("folder")};
  const PageNameProblems names_refused = CheckPageNames(typed);
  if (!NamesUsable(names_refused)) {
    std::string why;
    for (const std::string& p : names_refused.poses) {
      if (!p.empty()) why += (why.empty() ? "" : "\n") + p;
    }
    if (!names_refused.folder.empty()) why += (why.empty() ? "" : "\n") + names_refused.folder;
    return Refused(why, kPathsRefusedCaption);
  }
  const std::string poses[3] = {PoseFileName(typed.poses[0]), PoseFileName(typed.poses[1]),
                                PoseFileName(typed.poses[2])};

  SwimSettings s = r.settings;
  NormalizeAngles(&s);
  PagePng thumbnail{emscripten::convertJSArrayToNumberVector<uint8_t>(png)};
  const LentFormat lent{&thumbnail, PngBytes, FillPng};
  SetChoices choices;
  for (const OptionalFile& o : OptionalFiles()) {
    Choose(&choices, o.id, o.label ? also[o.flag].isTrue() : true);
  }
  const PoseSetFiles set = ListPoseSet(s, &poses, {}, r.motion, choices, &lent);
  // A set too large for the browser's memory is refused before anything is made.
  if (set.total > kPageSetBytes) {
    return Refused("This set would take " + std::to_string(set.total / 1000000) +
                       " MB; the page makes sets of up to " +
                       std::to_string(kPageSetBytes / 1000000) +
                       " MB. The console program writes larger ones.",
                   kNoRoomCaption);
  }
  const Sink sink{ToScript, &to};
  for (const SetFile& f : set.files) {
    to.call<void>("file", f.path, static_cast<double>(set.total), f.gzip,
                  f.optional != nullptr && f.optional->compressed);
    std::string why;
    if (!FillSetFile(set, f, sink, &why))
      return Refused(f.path + ": " + why, kFileNotWrittenCaption);
  }
  val out = val::object();
  out.set("ok", true);
  out.set("caption", std::string());
  out.set("message",
          CompletionMessage(AnimationLength(set.settings, set.marks), set.motion, set.choices));
  out.set("zipFolder", kPoseLibraryPath + typed.folder + "/");
  // The same poses in the other form, which the set leaves beside its own: the page names those
  // the folder holds.
  val others = val::array();
  for (const std::string& name : OtherFormPaths(set)) others.call<void>("push", name);
  out.set("otherForms", others);
  return out;
}

/// One optional file alone (its download), by its flag, for the settings typed and the main pose's
/// name: {ok, name, bytes} (a Uint8Array, the bytes the console's flag writes), or ok false with
/// the reason as MakeSet gives it.
val OneFile(val texts, std::string main, std::string flag) {
  const Reading r = ReadSettings(texts);
  if (!r.ok) {
    std::string text;
    for (const auto& [name, message] : r.problems) text += (text.empty() ? "" : "\n") + message;
    return Refused(text, kSettingsRefusedCaption);
  }
  SwimSettings s = r.settings;
  NormalizeAngles(&s);
  const OptionalFile* row = nullptr;
  for (const OptionalFile& o : OptionalFiles()) {
    if (flag == o.flag && o.place == FilePlace::kBesideMain) row = &o;
  }
  if (!row) return Refused("no such file: " + flag, kFileNotWrittenCaption);
  const PoseSetFiles set = ListOneFile(s, PoseFileName(main), r.motion, row->id);
  const SetFile& f = set.files[0];
  const uint64_t bytes = f.bytes;
  if (bytes > kPageSetBytes) {
    return Refused("This " + std::string(f.format->role) + " would take " +
                       std::to_string(bytes / 1000000) + " MB; the page makes files of up to " +
                       std::to_string(kPageSetBytes / 1000000) +
                       " MB. The console program writes larger ones.",
                   kNoRoomCaption);
  }
  std::string text, why;
  text.reserve(static_cast<size_t>(bytes));
  if (!FillSetFile(set, f, StringSink(&text), &why))
    return Refused(f.path + ": " + why, kFileNotWrittenCaption);
  val out = val::object();
  out.set("ok", true);
  out.set("name", f.path);
  out.set("bytes", Bytes(text));
  return out;
}

/// What is wrong with the names typed: names holds the texts of the fields main, leftfin, rightfin
/// and folder, and followsLeft and followsRight (true while a fin's name is the one made from the
/// main name); the answer holds a message ("" for none) under each field's name.
val NameProblems(val names) {
  const auto text = [&](const char* key) {
    const val v = names[key];
    return v.isString() ? v.as<std::string>() : std::string();
  };
  PageNames typed{{text("main"), text("leftfin"), text("rightfin")}, text("folder")};
  typed.follows_main[1] = names["followsLeft"].isTrue();
  typed.follows_main[2] = names["followsRight"].isTrue();
  const PageNameProblems p = CheckPageNames(typed);
  val out = val::object();
  out.set("main", p.poses[0]);
  out.set("leftfin", p.poses[1]);
  out.set("rightfin", p.poses[2]);
  out.set("folder", p.folder);
  return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(kickpose) {
  emscripten::function("settingFields", &SettingFields);
  emscripten::function("review", &Review);
  emscripten::function("preview", &Preview);
  emscripten::function("plot", &Plot);
  emscripten::function("previewMotion", &PreviewMotion);
  emscripten::function("thumbnailPixels", &ThumbnailPixels);
  emscripten::function("makeSet", &MakeSet);
  emscripten::function("oneFile", &OneFile);
  emscripten::function("nameProblems", &NameProblems);
}
