#!/usr/bin/env bash
# kickpose.exe as a person uses it, under Wine on a display of its own: the main window, the menu, the
# three save prompts, the settings dialog and the messages, driven with the keyboard through xdotool.
# The six files it writes must equal, byte for byte, those the native console program writes for the
# same settings.  What the windows show is read with probe.exe; screenshots are kept for a reviewer.
#
#   gui_test.sh --exe KICKPOSE.EXE --probe PROBE.EXE --console KICKPOSE --arch win32|win64
#               --work DIR --shots DIR
#
# Everything it starts (Xvfb, Wine and its server) is stopped on the way out; the Wine prefix, made
# fresh in DIR, is removed with it.  Exit code 0 when every check passed.
set -euo pipefail
shopt -s inherit_errexit  # a failure inside $(...) ends the test too

exe="" probe_exe="" console="" arch=win32 work="" shots=""
while [ $# -gt 0 ]; do
  case "$1" in
    --exe) exe=$2 ;;
    --probe) probe_exe=$2 ;;
    --console) console=$2 ;;
    --arch) arch=$2 ;;
    --work) work=$2 ;;
    --shots) shots=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done
for v in exe probe_exe console work shots; do
  if [ -z "${!v}" ]; then
    echo "missing --${v%_exe}" >&2
    exit 2
  fi
done

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
say() { echo "-- $*"; }

for tool in Xvfb xdotool wine wineboot wineserver /usr/bin/import /usr/bin/convert; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh --windows installs it)"
done
[ -x "$console" ] || fail "the console program $console is missing: build the native preset first"
[ -f "$exe" ] || fail "$exe is missing"

# ---- Setting up: a display, a Wine prefix, the expected files --------------------------------------

rm -rf "$work"
mkdir -p "$work" "$shots"
rm -f "$shots"/*.png
work=$(cd "$work" && pwd)
files=$work/files       # where the program writes
expected=$work/expected # what the console program writes
mkdir -p "$files" "$expected"

xvfb_pid="" program_pid="" watchdog_pid="" ok=0
export WINEPREFIX=$work/prefix WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

cleanup() {
  set +e
  [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null
  if [ "$ok" != 1 ] && [ -n "$xvfb_pid" ]; then
    /usr/bin/import -display "$DISPLAY" -window root "$shots/failure.png" 2>/dev/null &&
      echo "screen at the failure: $shots/failure.png" >&2
  fi
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
  [ -n "$program_pid" ] && wait "$program_pid" 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap 'fail "stopped"' TERM INT
# The whole test ends within this time even if Wine hangs, so that it still cleans up after itself.
(
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  sleep 480 &
  nap=$!
  wait "$nap"
  echo "FAIL: the test took longer than 480 s" >&2
  kill -TERM $$
) &
watchdog_pid=$!

# A display number that no other server holds; Xvfb itself refuses one that is taken meanwhile.
for n in $(seq 101 199); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:$n
  for _ in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[ -n "$xvfb_pid" ] || fail "could not start Xvfb"
say "display $DISPLAY, Wine prefix $WINEPREFIX ($arch)"

timeout 300 wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot failed: $(cat "$work/wineboot.log")"
# There is no window manager: Wine's windows are told so, or Wine waits two seconds for one at every
# window that closes.
timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$work/wineboot.log" 2>&1 ||
  fail "could not set up the Wine prefix: $(cat "$work/wineboot.log")"
timeout 60 wineserver -w

# The Windows name of a path here (Wine's drive Z: is the root).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# The console program's files for the default settings and for the changed ones.
mkdir -p "$expected/default" "$expected/changed"
"$console" "$expected/default/swim.pz2" >/dev/null
changed_flags=(--frames-per-cycle 16 --cycles 3 --omit-start 1 --omit-end 2 --hip-forward -30
  --hip-backward 20 --fin-bend -41)
"$console" "${changed_flags[@]}" "$expected/changed/swim.pz2" >/dev/null

# Each of the six files of a set (main thumbnail, main pose, left, right) equals the console's.
#   same_files MAIN LEFT RIGHT EXPECTED_DIR   (the three pose paths, each ending in .pz2 or .PZ2)
same_files() {
  local role path want
  for role in main left right; do
    case $role in
      main) path=$1 want=$4/swim ;;
      left) path=$2 want=$4/swim_lFin ;;
      right) path=$3 want=$4/swim_rFin ;;
    esac
    cmp "$path" "$want.pz2" || fail "$path differs from the console's $want.pz2"
    cmp "${path%???}rsr" "$want.rsr" || fail "${path%???}rsr differs from the console's $want.rsr"
  done
}
no_files() { [ -z "$(find "$1" -type f)" ] || fail "files were written: $(find "$1" -type f)"; }

# ---- Driving the program --------------------------------------------------------------------------

x() { xdotool "$@" 2>/dev/null; }

# Prints the id of the visible window whose caption matches the regular expression, waiting for it.
find_window() {  # REGEX [SECONDS]
  local id tries=$((${2:-20} * 10))
  for ((i = 0; i < tries; i++)); do
    id=$(x search --onlyvisible --name "$1" | head -1) || true
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
window() { find_window "$@" || fail "no window captioned $1"; }
# The window captioned exactly TITLE (letter case included, which the search itself ignores).
window_exact() {  # TITLE [SECONDS]
  local id
  id=$(find_window "$(re "$1")" "${2:-20}") || fail "no window captioned \"$1\""
  expect "caption" "$(x getwindowname "$id")" "$1"
  echo "$id"
}
wait_gone() {  # ID
  for ((i = 0; i < 200; i++)); do
    x search --onlyvisible --name . | grep -qx "$1" || return 0
    sleep 0.1
  done
  fail "window $1 stayed open"
}
# No window captioned REGEX appears within SECONDS: the one fixed wait, to see that nothing comes.
no_window() {  # REGEX SECONDS
  if find_window "$1" "$2" >/dev/null; then fail "a window captioned $1 appeared"; fi
}
# The window gets the keyboard focus, as by a click, and then the keys.
keys() {
  local w=$1
  shift
  x windowfocus --sync "$w" || true
  x key --delay 30 "$@"
}
typein() {
  x windowfocus --sync "$1" || true
  x type --delay 10 -- "$2"
}

probe() { timeout 30 wine "$probe_exe" "$@" | tr -d '\r'; }
# The text of the first child window of class CLASS in the window captioned TITLE.
shown() {  # TITLE CLASS
  probe window "$1" | awk -F'\t' -v c="$2" '$2 == c { print $3; exit }'
}
expect() {  # WHAT GOT WANT
  [ "$2" == "$3" ] || fail "$1: got [$2], expected [$3]"
}
shot() { /usr/bin/import -display "$DISPLAY" -window "$1" "$shots/$2"; }

main_caption='KICKPOSE: make a set of Poser movie poses for a frogman swimming'
main_re="^${main_caption}\$"
prompt_main='file to write movie pose to?'
prompt_left="file to write left fin's movie pose to?"
prompt_right="file to write right fin's movie pose to?"
box1='I need this information. All the numbers must be integers.'
re() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[].?*+^$()[\\]/\\&/g')"; }

# Menu command 257, up to the first save prompt.
start_command() {
  local m
  m=$(window "$main_re")
  keys "$m" alt+m
  window_exact "$prompt_main" >/dev/null
}
# Types a path into the open prompt captioned TITLE, or accepts its proposal with an empty path.
answer_prompt() {  # TITLE [PATH]
  local p
  p=$(window_exact "$1")
  if [ -n "${2:-}" ]; then typein "$p" "$2"; fi
  keys "$p" Return
  wait_gone "$p"
}
expect_proposal() {  # TITLE NAME: the prompt captioned TITLE proposes the file name NAME
  window_exact "$1" >/dev/null
  expect "name proposed by \"$1\"" "$(shown "$1" Edit)" "$2"
}
# Menu command 257 with MAIN typed into the first prompt (its proposal kept when MAIN is empty) and the
# fin proposals accepted; prints the id of the settings dialog.
to_dialog() {  # [MAIN]
  start_command
  answer_prompt "$prompt_main" "${1:-}"
  answer_prompt "$prompt_left"
  answer_prompt "$prompt_right"
  window_exact "$box1"
}
cancel_prompt() {  # TITLE
  local p
  p=$(window_exact "$1")
  keys "$p" Escape
  wait_gone "$p"
}
# The seven values the settings dialog shows, top to bottom.
dialog_values() { probe window "$box1" | awk -F'\t' '$2 == "Edit" { printf "%s%s", s, $3; s = " " } END { print "" }'; }
message_text() {  # WINDOW-TITLE: the text of its first non-empty static control
  # A message box can be on screen a moment before its text is; ask again for up to 10 s.
  local t="" i
  for i in $(seq 50); do
    t=$(probe window "$1" | awk -F'\t' '$2 == "Static" && $3 != "" { print $3; exit }')
    [ -n "$t" ] && break
    sleep 0.2
  done
  printf '%s\n' "$t"
}
completion() {
  printf 'I have made the movie pose files. They are %s frames long. When applying them, make sure that the current animation length is set long enough, counting from the frame that Poser is looking at when you apply the poses.' "$1"
}
# Dismisses the message box captioned CAPTION, whose text must be TEXT.
close_message() {  # CAPTION TEXT
  local b
  b=$(window_exact "$1" 20)
  expect "text of the message captioned \"$1\"" "$(message_text "$1")" "$2"
  keys "$b" Return
  wait_gone "$b"
}
# The settings dialog is gone and no message followed.
quiet_end() { no_window '^(kickpose$|file to write|I need this|filename should|these settings|a file could)' 1; }

# ---- The program's resources -------------------------------------------------------------------------

say "menu and dialog template in the program file"
expect "menu KICKPOSE" "$(probe menu "$(winpath "$exe")")" $'257\t&make a set of "frogman swimming" Poser movie pose files\n256\te&xit'

want_template=$(cat <<'EOF'
dialog	10,10,400,100	90C80000	00000000	-	-	-	I need this information. All the numbers must be integers.
40	STATIC	At the start of a swim cycle, the left leg is at farthest forward.	2,1,380,22	50020000	00000000	0
20	STATIC	frames per swim cycle?	2,12,280,12	50020000	00000000	0
21	EDIT		300,12,80,12	50810000	00000000	0
22	STATIC	how many swim cycles?	2,23,280,12	50020000	00000000	0
23	EDIT		300,23,80,12	50810000	00000000	0
24	STATIC	how many quarters of a cycle do you want left off the start? (0 to 3)	2,34,280,12	50020000	00000000	0
25	EDIT		300,34,80,12	50810000	00000000	0
26	STATIC	how many quarters of a cycle do you want left off the end? (0 to 3)	2,45,280,12	50020000	00000000	0
27	EDIT		300,45,80,12	50810000	00000000	0
28	STATIC	angle for extreme forward hip bending? (degrees)	2,56,280,12	50020000	00000000	0
29	EDIT		300,56,80,12	50810000	00000000	0
30	STATIC	angle for extreme backward hip bending? (degrees)	2,67,280,12	50020000	00000000	0
31	EDIT		300,67,80,12	50810000	00000000	0
32	STATIC	angle for extreme fin blade bending? (degrees)	2,78,280,12	50020000	00000000	0
33	EDIT		300,78,80,12	50810000	00000000	0
1	BUTTON	accept	1,89,40,12	50010000	00000000	0
2	BUTTON	cancel	201,89,40,12	50010000	00000000	0
EOF
)
got_template=$(probe template "$(winpath "$exe")" BOX1 | awk -F'\t' 'BEGIN { OFS = "\t" } NR > 1 { $2 = toupper($2) } 1')
expect "dialog template BOX1" "$got_template" "$want_template"

# ---- The main window -------------------------------------------------------------------------------

say "start"
wine "$exe" >"$work/program.log" 2>&1 &
program_pid=$!
main=$(window_exact "$main_caption" 60)
# Maximised: the window's frame just beyond the edges of the screen.
read -r screen_w screen_h < <(x getdisplaygeometry)
geometry=$(x getwindowgeometry --shell "$main" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')
expect "main window's place and size" "$geometry" "X=-4 Y=-4 WIDTH=$((screen_w + 8)) HEIGHT=$((screen_h + 8)) "
sleep 0.5  # let the first paint finish before the picture is taken
shot "$main" main-window.png
# The help text is painted black on white from the top left: dark pixels in the first lines, none in
# the lower half of the window.
ink() {  # GEOMETRY: the share of dark pixels in that part of the main window's picture
  /usr/bin/convert "$shots/main-window.png" -crop "$1" +repage -colorspace Gray -threshold 50% -negate \
    -format '%[fx:mean]' info:
}
read -r width height < <(/usr/bin/convert "$shots/main-window.png" -format '%w %h\n' info:)
top_ink=$(ink "$((width / 2))x150+0+80")
low_ink=$(ink "${width}x$((height / 2 - 20))+0+$((height / 2))")
awk -v t="$top_ink" -v l="$low_ink" 'BEGIN { exit !(t > 0.02 && l == 0) }' ||
  fail "help text not painted from the top left (dark share $top_ink at the top, $low_ink below the middle)"

# ---- Default settings ------------------------------------------------------------------------------

say "make: default settings"
d=$files/default
mkdir -p "$d"
start_command
expect_proposal "$prompt_main" ""
answer_prompt "$prompt_main" "$(winpath "$d/swim.pz2")"
expect_proposal "$prompt_left" swim_lFin.pz2
answer_prompt "$prompt_left"
expect_proposal "$prompt_right" swim_rFin.pz2
answer_prompt "$prompt_right"
dlg=$(window_exact "$box1")
want_box=$(cat <<'EOF'
window	10,10,400,100
40	Static	At the start of a swim cycle, the left leg is at farthest forward.	2,1,380,22
20	Static	frames per swim cycle?	2,12,280,12
21	Edit	20	300,12,80,12
22	Static	how many swim cycles?	2,23,280,12
23	Edit	1	300,23,80,12
24	Static	how many quarters of a cycle do you want left off the start? (0 to 3)	2,34,280,12
25	Edit	0	300,34,80,12
26	Static	how many quarters of a cycle do you want left off the end? (0 to 3)	2,45,280,12
27	Edit	0	300,45,80,12
28	Static	angle for extreme forward hip bending? (degrees)	2,56,280,12
29	Edit	25	300,56,80,12
30	Static	angle for extreme backward hip bending? (degrees)	2,67,280,12
31	Edit	25	300,67,80,12
32	Static	angle for extreme fin blade bending? (degrees)	2,78,280,12
33	Edit	40	300,78,80,12
1	Button	accept	1,89,40,12
2	Button	cancel	201,89,40,12
EOF
)
expect "settings dialog on the screen" "$(probe window "$box1")" "$want_box"
shot "$dlg" settings-dialog.png
/usr/bin/import -display "$DISPLAY" -window root "$shots/settings-dialog-over-main-window.png"
keys "$dlg" Return  # "accept"
wait_gone "$dlg"
msg=$(window_exact kickpose)
shot "$msg" completion-message.png
close_message kickpose "$(completion 21)"
same_files "$d/swim.pz2" "$d/swim_lFin.pz2" "$d/swim_rFin.pz2" "$expected/default"

# ---- Changed settings, typed in; another folder for the left fin -----------------------------------

say "make: changed settings, main path ending in .PZ2, left fin elsewhere"
c=$files/changed
mkdir -p "$c/left"
start_command
expect_proposal "$prompt_main" swim.pz2  # the last main path
answer_prompt "$prompt_main" "$(winpath "$c/swim.PZ2")"
expect_proposal "$prompt_left" swim_lFin.pz2
answer_prompt "$prompt_left" "$(winpath "$c/left/swim_lFin.pz2")"
expect_proposal "$prompt_right" swim_rFin.pz2
expect "right fin folder" "$(shown "$prompt_right" ComboBox)" "changed"
answer_prompt "$prompt_right"
dlg=$(window_exact "$box1")
# The first field starts with its text selected; Tab selects the next field's text.
for v in 16 3 1 2 -30 20 -41; do
  typein "$dlg" "$v"
  [ "$v" = -41 ] || keys "$dlg" Tab
done
expect "typed values" "$(dialog_values)" "16 3 1 2 -30 20 -41"
keys "$dlg" Return
wait_gone "$dlg"
close_message kickpose "$(completion 37)"
same_files "$c/swim.PZ2" "$c/left/swim_lFin.pz2" "$c/swim_rFin.pz2" "$expected/changed"

# ---- Cancelling: at each prompt and at the dialog --------------------------------------------------

say "cancel at each of the three prompts and at the dialog"
k=$files/cancel
mkdir -p "$k"
start_command
cancel_prompt "$prompt_main"
quiet_end
start_command
answer_prompt "$prompt_main" "$(winpath "$k/swim.pz2")"
cancel_prompt "$prompt_left"
quiet_end
start_command
answer_prompt "$prompt_main"
answer_prompt "$prompt_left"
cancel_prompt "$prompt_right"
quiet_end
# The dialog: Esc in an edited field, then the "cancel" button; the values stay, magnitudes shown.
for how in escape button; do
  dlg=$(to_dialog)
  expect "values after the changed run ($how)" "$(dialog_values)" "16 3 1 2 30 20 41"
  typein "$dlg" 99
  if [ $how = escape ]; then
    keys "$dlg" Escape
  else
    keys "$dlg" Tab Tab Tab Tab Tab Tab Tab Tab space  # seven fields, "accept", then "cancel"
  fi
  wait_gone "$dlg"
  quiet_end
done
no_files "$k"

# ---- A main path without .pz2 ----------------------------------------------------------------------

say "main path without .pz2"
b=$files/bad
mkdir -p "$b"
start_command
answer_prompt "$prompt_main" "$(winpath "$b/swim.pz")"
close_message 'filename should end in ".pz2"' "$(winpath "$b/swim.pz")"
no_window "$(re "$prompt_left")" 1
no_files "$b"
start_command
expect_proposal "$prompt_main" swim.pz  # the refused path again
cancel_prompt "$prompt_main"
quiet_end

# ---- A path longer than 127 characters -------------------------------------------------------------

say "main path longer than 127 characters"
base="$files/long-"
fill=$((200 - 2 - ${#base} - 9))  # "Z:", the folder, "/swim.pz2"
((fill >= 8)) || fill=8
l=$base$(printf 'x%.0s' $(seq "$fill"))
mkdir -p "$l"
main_long=$(winpath "$l/swim.pz2")
echo "   (${#main_long} characters)"
dlg=$(to_dialog "$main_long")
keys "$dlg" Return
close_message kickpose "$(completion 37)"
same_files "$l/swim.pz2" "$l/swim_lFin.pz2" "$l/swim_rFin.pz2" "$expected/changed"

# ---- A file that cannot be written -----------------------------------------------------------------

say "a thumbnail that cannot be written"
w=$files/unwritable
mkdir -p "$w/swim_lFin.rsr"  # a folder where the left fin's thumbnail goes
dlg=$(to_dialog "$(winpath "$w/swim.pz2")")
keys "$dlg" Return
b=$(window_exact 'a file could not be written')
text=$(message_text 'a file could not be written')
case "$text" in
  *"$(winpath "$w/swim_lFin.rsr")"*) ;;
  *) fail "the warning does not name the file: [$text]" ;;
esac
keys "$b" Return
wait_gone "$b"
no_window '^kickpose$' 1
cmp "$w/swim.pz2" "$expected/changed/swim.pz2" || fail "the main pose before the failure is not complete"
[ ! -e "$w/swim_lFin.pz2" ] && [ ! -e "$w/swim_rFin.pz2" ] || fail "files after the failure were written"

# ---- Settings the swim model refuses ---------------------------------------------------------------

say "settings refused"
r=$files/refused
mkdir -p "$r"
dlg=$(to_dialog "$(winpath "$r/swim.pz2")")
keys "$dlg" Tab Tab
typein "$dlg" 7  # quarters left off the start
keys "$dlg" Return
b=$(window_exact 'these settings cannot be used')
keys "$b" Return
wait_gone "$b"
no_window '^kickpose$' 1
no_files "$r"
dlg=$(to_dialog)
expect "values after the refusal, as typed" "$(dialog_values)" "16 3 7 2 30 20 41"
keys "$dlg" Escape
wait_gone "$dlg"
quiet_end
no_files "$r"

# ---- Exit ------------------------------------------------------------------------------------------

say "exit"
main=$(window "$main_re")
keys "$main" alt+x
for ((i = 0; i < 200; i++)); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end after e&xit"
status=0
wait "$program_pid" || status=$?
program_pid=""
expect "exit code" "$status" 0

ok=1
say "all checks passed; screenshots in $shots"
