#!/usr/bin/env bash
# kickpose.exe as a person uses it, under Wine on a display of its own: the main window, the menu, the
# three save prompts, the settings dialog and the messages, driven with the keyboard through xdotool.
# The six files it writes must equal, byte for byte, those the native console program writes for the
# same settings.  What the windows show is read with probe.exe; screenshots are kept for a reviewer.
#
#   gui_test.sh --exe KICKPOSE.EXE --probe PROBE.EXE --holder HOLDER.EXE --manifest KICKPOSE.manifest
#               --console KICKPOSE --arch win32|win64 --work DIR --shots DIR [--part main|fit]
#
# --part fit checks instead that the settings dialog fits small screens at high DPI.
#
# Everything it starts (Xvfb, Wine and its server) is stopped on the way out; the Wine prefix, made
# fresh in DIR, is removed with it.  Exit code 0 when every check passed.
set -euo pipefail
shopt -s inherit_errexit  # a failure inside $(...) ends the test too

exe="" probe_exe="" holder_exe="" manifest="" console="" arch=win32 work="" shots="" part=main
while [ $# -gt 0 ]; do
  case "$1" in
    --exe) exe=$2 ;;
    --probe) probe_exe=$2 ;;
    --holder) holder_exe=$2 ;;
    --manifest) manifest=$2 ;;
    --console) console=$2 ;;
    --arch) arch=$2 ;;
    --work) work=$2 ;;
    --shots) shots=$2 ;;
    --part) part=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done
for v in exe probe_exe holder_exe manifest console work shots; do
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
[ -x "$console" ] || fail "the console program $console is missing (KICKPOSE_CONSOLE names it, or the build makes it)"
[ -f "$exe" ] || fail "$exe is missing"

# ---- Setting up: a display, a Wine prefix, the expected files --------------------------------------

rm -rf "$work"
mkdir -p "$work" "$shots"
rm -f "$shots"/*.png
work=$(cd "$work" && pwd)
# Where the program writes: a folder whose name starts with "n", so that every path shown holds
# "\n", which is never to be read as a line break.
files=$work/new-files
expected=$work/expected # what the console program writes
mkdir -p "$files" "$expected"

xvfb_pid="" fit_xvfb_pid="" program_pid="" holder_pid="" watchdog_pid="" short="" ok=0
export WINEPREFIX=$work/prefix WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# File names and the probe's arguments and output in UTF-8 between Wine and this script.
export LC_ALL=C.UTF-8

cleanup() {
  set +e
  [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null
  if [ "$ok" != 1 ] && [ -n "$xvfb_pid" ]; then
    /usr/bin/import -display "$DISPLAY" -window root "$shots/failure.png" 2>/dev/null &&
      echo "screen at the failure: $shots/failure.png" >&2
  fi
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  [ -n "$fit_xvfb_pid" ] && kill "$fit_xvfb_pid" 2>/dev/null
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
  [ -n "$program_pid" ] && wait "$program_pid" 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$WINEPREFIX"
  [ -n "$short" ] && rm -rf "$short"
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

# A display of its own: Xvfb takes the first number no other server holds (its lock file is made
# atomically, so tests started together cannot share one) and writes it to the file given.
rm -f "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
export DISPLAY=:$(tr -dc 0-9 <"$work/display")
if [ "$DISPLAY" = : ] || ! kill -0 "$xvfb_pid" 2>/dev/null || ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
fi
[ -n "$xvfb_pid" ] || fail "could not start Xvfb: $(cat "$work/xvfb.log")"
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
mkdir -p "$expected/bvh"
"$console" --bvh "${changed_flags[@]}" "$expected/bvh/swim.pz2" >/dev/null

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
# Types the path ASCII REST into the name field of the prompt captioned TITLE, in place of what it
# holds, until the field shows it: letters beyond ASCII arrive only when typed slowly (DELAY ms a key),
# and on a busy machine Wine may still lose one just after xdotool has remapped a key for it; so REST
# is typed a second time, more slowly, and then the path is put in as a paste would.
type_path() {  # TITLE ASCII REST DELAY
  local p d
  p=$(window_exact "$1")
  for d in "$4" $(($4 * 3)); do
    keys "$p" End shift+Home
    typein "$p" "$2"
    x type --delay "$d" -- "$3"
    [ "$(shown "$1" Edit)" == "$2$3" ] && return 0
    echo "   (the name field shows other letters than those typed)"
  done
  probe settext "$1" Edit "$2$3"
  expect "name put in" "$(shown "$1" Edit)" "$2$3"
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
# (The probe shows a line end inside a text as the byte 0x1F, which no file name holds, so that a
# path's "\n" is never taken for one.)
le=$'\x1f'
message_text() {  # WINDOW-TITLE: the text of its first non-empty static control
  # A message box can be on screen a moment before its text is; ask again for up to 10 s.
  local t="" i
  for i in $(seq 50); do
    # (The probe fails while the box is not yet found by its caption: asked again too.)
    t=$(probe window "$1" | awk -F'\t' '$2 == "Static" && $3 != "" { print $3; exit }') || t=""
    [ -n "$t" ] && break
    sleep 0.2
  done
  printf '%s\n' "$t"
}
completion() {
  printf 'I have made the movie pose files. They are %s frames long. When applying them, make sure that the current animation length is set long enough, counting from the frame that Poser is looking at when you apply the poses.' "$1"
}
# What the program says when the wait for another run's lock on FOLDER is cancelled.
cancelled_text() {  # FOLDER
  printf 'The make was cancelled while it waited for another kickpose run to finish writing into %s.%s%sNothing was changed: no file of the set was written or replaced.' "$1" "$le" "$le"
}
# Dismisses the message box captioned CAPTION, whose text must be TEXT (compared with the lines that
# a long path is broken into joined, on both sides).
close_message() {  # CAPTION TEXT
  local b t
  b=$(window_exact "$1" 20)
  t=$(message_text "$1")
  expect "text of the message captioned \"$1\"" "${t//$le/}" "${2//$le/}"
  keys "$b" Return
  wait_gone "$b"
}
# The settings dialog is gone and no message followed.
quiet_end() { no_window '^(kickpose$|file to write|I need this|filename should|these settings|a file could)' 1; }

# Starts the holder on FOLDER's lock, as another run holds it, and waits until it holds it (a Wine
# process may take many seconds to start on a busy machine).
hold_folder_lock() {  # FOLDER
  local i
  wine "$holder_exe" --folder-lock "$(winpath "$1")" >"$work/lock-holder.log" 2>&1 &
  holder_pid=$!
  for ((i = 0; i < 600; i++)); do
    grep -q held "$work/lock-holder.log" 2>/dev/null && return 0
    kill -0 "$holder_pid" 2>/dev/null || fail "the lock holder ended: $(cat "$work/lock-holder.log")"
    sleep 0.1
  done
  fail "the lock holder did not lock $1 within a minute"
}

# ---- The program's windows on small screens at high DPI (--part fit) ------------------------------

# The geometry of window ID as "X Y WIDTH HEIGHT", once it has stopped changing (a window is laid out
# again after it first shows): two reads a fifth of a second apart alike.
settled_geometry() {  # ID
  local before="" now i
  for ((i = 0; i < 50; i++)); do
    now=$(x getwindowgeometry --shell "$1" | awk -F= '/^(X|Y|WIDTH|HEIGHT)=/ { printf "%s%s", s, $2; s = " " }')
    [ -n "$now" ] && [ "$now" = "$before" ] && break
    before=$now
    sleep 0.2
  done
  [ -n "$now" ] && [ "$now" = "$before" ] || fail "window $1 did not settle: $now"
  echo "$now"
}
# The window ID captioned TITLE and each of its controls IDS lie on the WIDTH x HEIGHT screen; with
# CENTRED "centred", the window is centred on the screen, which its maximised owner covers.
on_screen() {  # ID TITLE WIDTH HEIGHT CENTRED IDS...
  local win=$1 title=$2 width=$3 height=$4 centred=$5 X Y WIDTH HEIGHT id cx cy cw ch
  shift 5
  read -r X Y WIDTH HEIGHT < <(settled_geometry "$win")
  echo "   \"$title\" at $X,$Y, $WIDTH x $HEIGHT pixels"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$width" ] && [ $((Y + HEIGHT)) -le "$height" ] ||
    fail "\"$title\" at $X,$Y, $WIDTH x $HEIGHT is not on the ${width}x$height screen"
  if [ "$centred" = centred ]; then
    local off_x=$((2 * X + WIDTH - width)) off_y=$((2 * Y + HEIGHT - height))
    ((off_x >= -4 && off_x <= 4 && off_y >= -4 && off_y <= 4)) ||
      fail "\"$title\" at $X,$Y, $WIDTH x $HEIGHT is not centred on its owner (the ${width}x$height screen)"
  fi
  for id in "$@"; do
    read -r cx cy cw ch < <(probe rect "$title" "$id") || fail "no control $id in \"$title\""
    [ "$cx" -ge 0 ] && [ "$cy" -ge 0 ] && [ $((cx + cw)) -le "$WIDTH" ] && [ $((cy + ch)) -le "$HEIGHT" ] &&
      [ "$cw" -gt 0 ] && [ "$ch" -gt 0 ] ||
      fail "control $id of \"$title\" at $cx,$cy, $cw x $ch is not inside it ($WIDTH x $HEIGHT)"
  done
}
# The folder of the waiting window's case: a path of folders of 20 characters each, about 200
# characters long as Windows writes it, so that it takes several lines; under a short folder of its
# own, so that it has that length from any checkout.
if [ "$part" = fit ]; then
  short=$(mktemp -d /tmp/kickpose-gui.XXXXXX)
  wait_folder=$short/waiting
  while (($(winpath "$wait_folder" | wc -c) < 200)); do wait_folder+=/folder-of-twenty-ch; done
fi

# The settings dialog, the motion dialog and the waiting window each lie on the screen (the waiting
# window's long path broken at its separators): the program started anew on a display of WIDTH x
# HEIGHT pixels at DPI dots an inch, each window opened, then closed.
fit_case() {  # DPI WIDTH HEIGHT
  local dpi=$1 width=$2 height=$3 dlg m b i t
  say "the windows at $dpi DPI on ${width}x$height"
  # Every Wine process of the case before is gone, so that none keeps the display before.
  timeout 60 wineserver -w
  rm -f "$work/fit-display"
  Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$work/fit-display" \
    >"$work/fit-xvfb.log" 2>&1 &
  fit_xvfb_pid=$!
  for _ in $(seq 300); do
    [ -s "$work/fit-display" ] && break
    sleep 0.1
  done
  [ -s "$work/fit-display" ] || fail "could not start Xvfb: $(cat "$work/fit-xvfb.log")"
  DISPLAY=:$(tr -dc 0-9 <"$work/fit-display")
  for key in 'HKCU\Control Panel\Desktop' 'HKEY_CURRENT_CONFIG\Software\Fonts'; do
    timeout 60 wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >>"$work/wineboot.log" 2>&1 ||
      fail "could not set the DPI: $(cat "$work/wineboot.log")"
  done
  wine "$exe" >"$work/program.log" 2>&1 &
  program_pid=$!
  window_exact "$main_caption" 60 >/dev/null
  # What is measured is this display, as the program sees it.
  expect "the work area at $dpi DPI on ${width}x$height" "$(probe screen)" "0 0 $width $height"

  dlg=$(to_dialog "$(winpath "$files/fit/swim.pz2")")
  on_screen "$dlg" "$box1" "$width" "$height" placed 40 20 21 22 23 24 25 26 27 28 29 30 31 32 33 1 2 41 42
  /usr/bin/import -display "$DISPLAY" -window root "$shots/fit-${dpi}dpi-${width}x$height.png"
  keys "$dlg" Escape  # "cancel"
  wait_gone "$dlg"

  keys "$(window "$main_re")" alt+t
  m=$(window_exact "motion settings")
  on_screen "$m" "motion settings" "$width" "$height" centred 60 61 62 63 64 65 66 67 68 69 1 2
  /usr/bin/import -display "$DISPLAY" -window root "$shots/fit-motion-${dpi}dpi-${width}x$height.png"
  keys "$m" Escape
  wait_gone "$m"

  hold_folder_lock "$wait_folder"
  dlg=$(to_dialog "$(winpath "$wait_folder/swim.pz2")")
  keys "$dlg" Return
  wait_gone "$dlg"
  b=$(window_exact 'waiting for another kickpose run' 20)
  on_screen "$b" 'waiting for another kickpose run' "$width" "$height" centred 50 2
  /usr/bin/import -display "$DISPLAY" -window root "$shots/fit-waiting-${dpi}dpi-${width}x$height.png"
  t=$(message_text 'waiting for another kickpose run')
  expect "what the program waits for" "${t//$le/}" \
    "waiting for another kickpose run to finish writing into $(winpath "$wait_folder")"
  # The path is broken only after a separator: each line of it but the last ends in one.
  local path=${t#*writing into }
  path=${path#$le}  # a line may end before the path
  [ "$path" != "${path//$le/}" ] || fail "the long path is not broken into lines: [$t]"
  path=${path%$le*}$le
  while [ -n "$path" ]; do
    case "${path%%$le*}" in *'\') ;; *) fail "the path is broken inside a name: [${t//$le/|}]" ;; esac
    path=${path#*$le}
  done
  keys "$b" Escape
  wait_gone "$b"
  close_message 'the make was cancelled' "$(cancelled_text "$(winpath "$wait_folder")")"
  kill "$holder_pid" 2>/dev/null || true
  wait "$holder_pid" 2>/dev/null || true
  holder_pid=""

  keys "$(window "$main_re")" alt+x
  for ((i = 0; i < 200; i++)); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end after e&xit"
  wait "$program_pid" || true
  program_pid=""
  kill "$fit_xvfb_pid" 2>/dev/null
  wait "$fit_xvfb_pid" 2>/dev/null || true
  fit_xvfb_pid=""
}

if [ "$part" = fit ]; then
  mkdir -p "$files/fit" "$wait_folder"
  for c in "96 1024 768" "120 800 600" "144 800 600" "192 800 600" "120 1024 768" "144 1024 768" \
    "192 1024 768" "144 1366 768" "192 1366 768"; do
    # shellcheck disable=SC2086
    fit_case $c
  done
  no_files "$files/fit"
  no_files "$short"
  ok=1
  say "all checks passed; screenshots in $shots"
  exit 0
fi

# ---- The program's resources -------------------------------------------------------------------------

say "menu and dialog template in the program file"
menu=$(probe menu "$(winpath "$exe")")
expect "menu KICKPOSE" "$(grep -v '^>' <<<"$menu")" $'257\t&make a set of "frogman swimming" Poser movie pose files\n256\te&xit\n258\tmo&tion settings...\n-1\t&options\tPOPUP'
# The letter after each text's "&" (lower case), a line each; "-" for a text without one.
mnemonics() { sed -E 's/&&//g; s/^[^&]*(&(.))?.*$/\2/; s/^$/-/' | tr 'A-Z' 'a-z'; }
distinct_letters() {  # WHAT: each text on standard input has its own letter
  local letters
  letters=$(mnemonics)
  ! grep -qx -- - <<<"$letters" || fail "$1: a text without a mnemonic"
  [ -z "$(sort <<<"$letters" | uniq -d)" ] ||
    fail "$1: texts share the letters $(sort <<<"$letters" | uniq -d | tr '\n' ' ')"
}
say "every item of the menu bar and of the options menu has a letter of its own"
grep -v '^>' <<<"$menu" | cut -f2 | distinct_letters "the menu bar"
grep '^>' <<<"$menu" | cut -f2 | distinct_letters "the options menu"

want_template=$(cat <<'EOF'
dialog	10,10,400,265	90C80000	00000000	-	-	-	I need this information. All the numbers must be integers.
40	STATIC	At the start of a swim cycle, the left leg is at farthest forward.	2,1,380,22	50020000	00000000	0
20	STATIC	frames per swim cycle?	2,12,280,12	50020000	00000000	0
21	EDIT		300,12,80,12	50810080	00000000	0
22	STATIC	how many swim cycles?	2,23,280,12	50020000	00000000	0
23	EDIT		300,23,80,12	50810080	00000000	0
24	STATIC	how many quarters of a cycle do you want left off the start? (0 to 3)	2,34,280,12	50020000	00000000	0
25	EDIT		300,34,80,12	50810080	00000000	0
26	STATIC	how many quarters of a cycle do you want left off the end? (0 to 3)	2,45,280,12	50020000	00000000	0
27	EDIT		300,45,80,12	50810080	00000000	0
28	STATIC	angle for extreme forward hip bending? (degrees)	2,56,280,12	50020000	00000000	0
29	EDIT		300,56,80,12	50810080	00000000	0
30	STATIC	angle for extreme backward hip bending? (degrees)	2,67,280,12	50020000	00000000	0
31	EDIT		300,67,80,12	50810080	00000000	0
32	STATIC	angle for extreme fin blade bending? (degrees)	2,78,280,12	50020000	00000000	0
33	EDIT		300,78,80,12	50810080	00000000	0
1	BUTTON	accept	1,89,40,12	50010000	00000000	0
2	BUTTON	cancel	201,89,40,12	50010000	00000000	0
41	KICKPOSEPREVIEW	preview of the kick	2,103,396,140	50800000	00000000	0
42	STATIC		2,245,396,18	50000000	00000000	0
EOF
)
got_template=$(probe template "$(winpath "$exe")" BOX1 | awk -F'\t' 'BEGIN { OFS = "\t" } NR > 1 { $2 = toupper($2) } 1')
expect "dialog template BOX1" "$got_template" "$want_template"

say "the template's caption, note and prompts are the core's table, in its order"
# The program fills the field after each prompt with the table's setting in that order.
mapfile -t prompts < <(probe prompts)
((${#prompts[@]} == 9)) || fail "the probe gave ${#prompts[@]} lines of the settings' table, not 9"
expect "template texts against the core's table" \
  "$(printf '%s\n' "$got_template" | awk -F'\t' 'NR == 1 { print $8; next } $2 == "STATIC" && $1 < 41 { print $3 }')" \
  "$(printf '%s\n' "${prompts[@]}")"
expect "each prompt followed by its field" \
  "$(printf '%s\n' "$got_template" | awk -F'\t' 'NR > 2 && $2 != "BUTTON" && $1 < 41 { printf "%s", substr($2, 1, 1) } END { print "" }')" \
  "SESESESESESESE"
field_prompt=("${prompts[@]:2}")  # the prompt of field 1 to 7 is field_prompt[0] to [6]

say "the manifest in the program file"
probe manifest "$(winpath "$exe")" >"$work/manifest.xml"
cmp "$work/manifest.xml" "$manifest" || fail "the program's manifest is not $manifest"
for want in '>UTF-8</activeCodePage>' '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' \
  '>true</dpiAware>' 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
  '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' '<supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}"/>'; do
  grep -qF -- "$want" "$work/manifest.xml" || fail "the manifest lacks $want"
done

# ---- The main window -------------------------------------------------------------------------------

say "start"
wine "$exe" >"$work/program.log" 2>&1 &
program_pid=$!
main=$(window_exact "$main_caption" 60)
# Maximised: the window's frame just beyond the edges of the screen.
read -r screen_w screen_h < <(x getdisplaygeometry)
geometry=$(x getwindowgeometry --shell "$main" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')
expect "main window's place and size" "$geometry" "X=-4 Y=-4 WIDTH=$((screen_w + 8)) HEIGHT=$((screen_h + 8)) "
# The help text is painted black on white from the top left: dark pixels in the first lines, none in
# the lower half of the window.  Until the first paint has finished (on a busy machine that takes a
# few seconds) the picture is black, so it is taken again for up to ten seconds.
ink() {  # GEOMETRY: the share of dark pixels in that part of the main window's picture
  /usr/bin/convert "$shots/main-window.png" -crop "$1" +repage -colorspace Gray -threshold 50% -negate \
    -format '%[fx:mean]' info:
}
painted() { awk -v t="$top_ink" -v l="$low_ink" 'BEGIN { exit !(t > 0.02 && l == 0) }'; }
for ((try = 0; try < 20; try++)); do
  sleep 0.5
  shot "$main" main-window.png
  read -r width height < <(/usr/bin/convert "$shots/main-window.png" -format '%w %h\n' info:)
  top_ink=$(ink "$((width / 2))x150+0+80")
  low_ink=$(ink "${width}x$((height / 2 - 20))+0+$((height / 2))")
  painted && break
done
painted ||
  fail "help text not painted from the top left (dark share $top_ink at the top, $low_ink below the middle)"

# ---- The settings dialog's preview pane -----------------------------------------------------------

# The pane (41) in pixels from the dialog's top left, as its screenshot shows it.
pane_x=0 pane_y=0 pane_w=0 pane_h=0
# The part of two screenshots that differs, as WxH+X+Y (0x0+0+0 when none does).
shot_difference() {  # A.png B.png
  /usr/bin/convert "$1" "$2" -compose difference -composite -colorspace Gray -threshold 0 \
    -format '%@' info:
}
# Two screenshots of the dialog a quarter of the default cycle apart differ, and only inside the
# pane; the second is kept as NAME.  Tried again when the two came a whole loop apart.  The focus,
# in the first field, goes to "cancel" meanwhile (so that no caret blinks) and comes back.
pane_plays() {  # NAME
  local b="0x0+0+0" w h x y
  keys "$dlg" shift+Tab
  for _ in 1 2 3; do
    shot "$dlg" pane-a.png
    sleep 0.17
    shot "$dlg" "$1"
    b=$(shot_difference "$shots/pane-a.png" "$shots/$1")
    [ "${b%%+*}" != 0x0 ] && break
  done
  rm -f "$shots/pane-a.png"
  keys "$dlg" Tab
  [ "${b%%+*}" != 0x0 ] || fail "the preview pane did not change in 0.17 s"
  IFS='x+' read -r w h x y <<<"$b"
  ((x >= pane_x && y >= pane_y && x + w <= pane_x + pane_w && y + h <= pane_y + pane_h)) ||
    fail "screenshots a quarter cycle apart differ outside the pane (${pane_w}x$pane_h+$pane_x+$pane_y): $b"
}
# The lowest row of the pane that the legs reach over about two seconds: the darkest of a dozen
# screenshots taken at moments all over the loop (kept as NAME), its lowest row that is not white.
lowest_reach() {  # NAME
  local i
  for i in $(seq 12); do
    shot "$dlg" "reach-$i.png"
    sleep 0.09
  done
  /usr/bin/convert "$shots"/reach-*.png -evaluate-sequence min \
    -crop "$((pane_w - 8))x$((pane_h - 8))+$((pane_x + 4))+$((pane_y + 4))" +repage "$shots/$1"
  rm -f "$shots"/reach-*.png
  /usr/bin/convert "$shots/$1" -colorspace Gray -threshold 90% -negate -trim \
    -format '%[fx:page.y + h]' info:
}
preview_note() { probe window "$box1" | awk -F'\t' '$1 == 42 { print $3 }'; }
retype() { keys "$dlg" End shift+Home; typein "$dlg" "$1"; }  # TEXT over the focused field's text

# In the open dialog with the default settings: the pane plays, follows a field as it is typed, and
# keeps playing the last settings that work, saying why, while the fields make no run (no message
# box).  The fields are left as they were found.
preview_pane_checks() {
  say "the settings dialog's preview pane"
  read -r pane_x pane_y pane_w pane_h < <(probe rect "$box1" 41)
  expect "the line under the pane" "$(preview_note)" ""
  pane_plays pane-playing.png
  local before after
  # A negative rotateX turns a thigh down, toward his belly: the backward hip angle's -U.
  before=$(lowest_reach pane-reach-hip-25.png)
  keys "$dlg" Tab Tab Tab Tab Tab  # to the backward hip angle
  retype 5
  after=$(lowest_reach pane-reach-hip-5.png)
  echo "   (the legs reach down to row $before of the pane with 25 degrees backward, to row $after with 5)"
  ((after < before - 10)) ||
    fail "a backward hip angle of 5 typed did not raise the lowest leg position (row $before, then $after)"
  retype 25
  keys "$dlg" shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab  # back to the first field
  retype abc
  expect "the line under the pane for abc" "$(preview_note)" \
    "The preview shows the last settings that work. \"frames per swim cycle?\": 'abc' is not a whole number."
  pane_plays pane-abc.png
  no_window '^a field needs' 1
  retype 20
  expect "the line under the pane, 20 typed again" "$(preview_note)" ""
  keys "$dlg" Tab Tab  # the quarters left off the start
  retype 7      # a run the core refuses: its reason
  expect "the line under the pane for 7 quarters left off the start" "$(preview_note)" \
    "The preview shows the last settings that work. The number of quarters of a cycle left off the start must be a whole number from 0 to 4 (4 leaves off the whole first cycle); 7 is outside that range."
  retype 0
  keys "$dlg" Tab Tab
  retype 25
  keys "$dlg" shift+Tab shift+Tab shift+Tab shift+Tab  # the first field again, as at the start
  expect "the line under the pane, the fields as they were" "$(preview_note)" ""
  expect "the fields as they were" "$(dialog_values)" "20 1 0 0 25 25 40"
  # The painter's cost, for the reader: the default kick painted into a picture of the pane's size.
  probe paint "$box1" |
    awk -F'\t' '{ print "   (painting a frame of " $2 " pixels takes " $3 " microseconds, over " $4 " frames)" }'
}

# ---- The motion dialog ------------------------------------------------------------------------------

say "the motion dialog: its prompts are the core's, a value out of range is refused with its message"
motion_caption='motion settings'
# The options menu by its letter: the motion file ticked, as the dialog's check box then shows.
keys "$main" alt+o b
keys "$main" alt+t
mdlg=$(window_exact "$motion_caption")
expect "the motion file ticked in the options menu, in the dialog" "$(probe checked "$motion_caption" 68)" 1
shot "$mdlg" motion-dialog.png
expect "the motion dialog's prompts" \
  "$(probe window "$motion_caption" | awk -F'\t' '$1 >= 60 && $1 <= 67 && $2 == "Static" { print $3 }')" \
  "$(printf '%s\n' "&kick style? (flutter, modified, frog or dolphin)" \
    "k&nee bend? (degrees, 0 to 140; empty: the kick's own)" \
    "&ankle turn? (degrees, 0 to 45; empty: the kick's own)" "c&urve of the keys? (straight or smooth)")"
expect "the motion dialog's choices of what the set also holds" \
  "$(probe window "$motion_caption" | awk -F'\t' '$1 >= 68 && $1 <= 70 { print $3 }')" \
  "$(printf '%s\n' "&BVH motion (Blender, DAZ Studio, games)" "com&pressed poses (.p2z)" \
    "&glTF 2.0 diver and swim (game engines, three.js)")"
probe window "$motion_caption" | awk -F'\t' '($2 == "Static" || $2 == "Button") && $3 != "" { print $3 }' |
  distinct_letters "the motion dialog"
keys "$mdlg" alt+b  # the check box by its letter
expect "the motion file's check box after Alt+B" "$(probe checked "$motion_caption" 68)" 0
keys "$mdlg" alt+n  # to the knee bend by its letter
typein "$mdlg" 141
keys "$mdlg" Return
close_message "a motion setting cannot be used" \
  "The knee bend must be a whole number from 0 to 140 (degrees); 141 is outside that range."
window_exact "$motion_caption" >/dev/null  # still open, the value as typed
keys "$mdlg" Escape  # nothing stored: the motion file stays ticked, and is unticked in the menu
wait_gone "$mdlg"
keys "$main" alt+o b
keys "$main" alt+t
mdlg=$(window_exact "$motion_caption")
expect "the motion file unticked in the options menu, in the dialog" "$(probe checked "$motion_caption" 68)" 0
keys "$mdlg" Escape
wait_gone "$mdlg"

# ---- Default settings ------------------------------------------------------------------------------

say "make: default settings"
d=$files/default
mkdir -p "$d"
started_in=$(probe cwd "$main_caption")
start_command
expect_proposal "$prompt_main" ""
answer_prompt "$prompt_main" "$(winpath "$d/swim.pz2")"
expect_proposal "$prompt_left" swim_lFin.pz2
answer_prompt "$prompt_left"
expect_proposal "$prompt_right" swim_rFin.pz2
answer_prompt "$prompt_right"
dlg=$(window_exact "$box1")
want_box=$(cat <<'EOF'
window	10,10,400,265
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
41	KickposePreview	preview of the kick	2,103,396,140
42	Static		2,245,396,18
EOF
)
expect "settings dialog on the screen" "$(probe window "$box1")" "$want_box"
shot "$dlg" settings-dialog.png
preview_pane_checks
/usr/bin/import -display "$DISPLAY" -window root "$shots/settings-dialog-over-main-window.png"
keys "$dlg" Return  # "accept"
wait_gone "$dlg"
msg=$(window_exact kickpose)
shot "$msg" completion-message.png
close_message kickpose "$(completion 21)"
same_files "$d/swim.pz2" "$d/swim_lFin.pz2" "$d/swim_rFin.pz2" "$expected/default"
# The save dialogs leave the program's current folder where it was, so that the folder the set went
# into is not held (on Windows it could not be renamed or removed while the program runs).
expect "the program's current folder after the save dialogs" "$(probe cwd "$main_caption")" "$started_in"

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

# ---- An option chosen: the files it replaces asked about, and said at the end ----------------------

say "the motion file chosen over an old one: asked about, and named in the completion message"
o=$files/options
mkdir -p "$o"
printf 'old motion' >"$o/swim.bvh"
keys "$main" alt+o b  # the motion file ticked
dlg=$(to_dialog "$(winpath "$o/swim.pz2")")
keys "$dlg" Return
wait_gone "$dlg"
q=$(window_exact 'replace the old files?')
shot "$q" old-files-question.png
text=$(message_text 'replace the old files?')
expect "the question about the old files" "${text//$le/}" \
  "These files are there already, and the new set replaces them:$(winpath "$o/swim.bvh")Do you want to write the set?"
keys "$q" y
wait_gone "$q"
shot "$(window_exact kickpose)" completion-with-options.png
close_message kickpose "$(completion 37)${le}In effect: flutter kick; with the BVH motion file."
same_files "$o/swim.pz2" "$o/swim_lFin.pz2" "$o/swim_rFin.pz2" "$expected/changed"
cmp "$o/swim.bvh" "$expected/bvh/swim.bvh" || fail "$o/swim.bvh differs from the console's"
keys "$main" alt+o b  # and unticked again

# ---- Names beyond the ANSI code page ----------------------------------------------------------------

say "names beyond ASCII, each written under its own letters"
# FOLDER (under the files folder) | NAME of the main pose without .pz2 | a file there already, which must
# stay untouched (the look-alike the name would become in a single-byte code page), or nothing
names=("names-s|świm|swim" "names-l|Łódź|Lodz" "plongée/日本|日本|")
for row in "${names[@]}"; do
  IFS='|' read -r folder name neighbour <<<"$row"
  n=$files/$folder
  mkdir -p "$n"
  want_list=("$name.pz2" "$name.rsr" "${name}_lFin.pz2" "${name}_lFin.rsr" "${name}_rFin.pz2" "${name}_rFin.rsr")
  if [ -n "$neighbour" ]; then
    printf 'old pose\r\n' >"$n/$neighbour.pz2"
    printf 'old thumbnail' >"$n/$neighbour.rsr"
    want_list+=("$neighbour.pz2" "$neighbour.rsr")
  fi
  start_command
  p=$(window_exact "$prompt_main")
  type_path "$prompt_main" "$(winpath "$files")\\" "${folder//\//\\}\\$name.pz2" 120
  [ "$folder" = "${folder#plong}" ] || shot "$p" names-typed.png
  keys "$p" Return
  wait_gone "$p"
  # No "replace?" question: the next window is the left fin's prompt, proposing the name's own letters.
  expect_proposal "$prompt_left" "${name}_lFin.pz2"
  [ "$folder" = "${folder#plong}" ] || shot "$(window_exact "$prompt_left")" names-left-proposal.png
  answer_prompt "$prompt_left"
  expect_proposal "$prompt_right" "${name}_rFin.pz2"
  answer_prompt "$prompt_right"
  dlg=$(window_exact "$box1")
  keys "$dlg" Return
  wait_gone "$dlg"
  close_message kickpose "$(completion 37)"
  same_files "$n/$name.pz2" "$n/${name}_lFin.pz2" "$n/${name}_rFin.pz2" "$expected/changed"
  expect "files in $folder" "$(cd "$n" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)" \
    "$(printf '%s\n' "${want_list[@]}" | LC_ALL=C sort)"
  if [ -n "$neighbour" ]; then
    expect "$neighbour.pz2 beside it" "$(od -An -c "$n/$neighbour.pz2" | tr -s ' ')" "$(printf 'old pose\r\n' | od -An -c | tr -s ' ')"
    expect "$neighbour.rsr beside it" "$(cat "$n/$neighbour.rsr")" "old thumbnail"
  fi
done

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

# ---- The dialog's limit ------------------------------------------------------------------------------

# A message box fits the screen, and the long path it names is broken into lines that do.
box_fits() {  # ID CAPTION
  local w
  w=$(x getwindowgeometry --shell "$1" | sed -n 's/^WIDTH=//p')
  ((w <= screen_w)) || fail "the box \"$2\" is $w pixels wide, wider than the screen ($screen_w)"
  local t word words
  t=$(message_text "$2")
  read -ra words <<<"${t//$le/ }"
  for word in "${words[@]}"; do  # characters counted, in the UTF-8 locale
    ((${#word} <= 64)) || fail "the box \"$2\" holds a line of more than 64 characters without a break: $word"
  done
}

say "main paths of 250, 254, 255 and 259 characters: the fin paths must fit the dialog's 259"
# LENGTH | what happens: made, or refused at once
for row in "250|made" "254|made" "255|refused" "259|refused"; do
  IFS='|' read -r len outcome <<<"$row"
  base="$files/limit-$len-"
  l=$base$(printf 'x%.0s' $(seq $((len - 2 - ${#base} - 9))))
  mkdir -p "$l"
  main_long=$(winpath "$l/swim.pz2")
  expect "main path's length" "${#main_long}" "$len"
  start_command
  answer_prompt "$prompt_main" "$main_long"
  if [ "$outcome" = made ]; then
    expect_proposal "$prompt_left" swim_lFin.pz2
    ((len != 254)) || shot "$(window_exact "$prompt_left")" long-path-254-left-proposal.png
    answer_prompt "$prompt_left"
    expect_proposal "$prompt_right" swim_rFin.pz2
    answer_prompt "$prompt_right"
    dlg=$(window_exact "$box1")
    keys "$dlg" Return
    wait_gone "$dlg"
    close_message kickpose "$(completion 37)"
    same_files "$l/swim.pz2" "$l/swim_lFin.pz2" "$l/swim_rFin.pz2" "$expected/changed"
  else
    b=$(window_exact 'path too long')
    sleep 0.3
    /usr/bin/import -display "$DISPLAY" -window root "$shots/long-path-$len-refused.png"
    text=$(message_text 'path too long')
    expect "the refusal, its lines joined" "${text//$le/}" "The path is too long: the fin pose files beside it have five characters more and must fit the file dialog's limit of 259 characters, so at most 254 characters can be used here.$main_long"
    box_fits "$b" 'path too long'
    keys "$b" Return
    wait_gone "$b"
    no_window "$(re "$prompt_left")" 1
    no_files "$l"
  fi
done

say "a main path of 260 characters, one more than the dialog holds: the dialog fails, the last path stays"
start_command
expect_proposal "$prompt_main" swim.pz2  # the refused 259-character path
base="$files/limit-260-"
l=$base$(printf 'x%.0s' $(seq $((260 - 2 - ${#base} - 9))))
mkdir -p "$l"
answer_prompt "$prompt_main" "$(winpath "$l/swim.pz2")"
close_message kickpose "The path is too long: it may have at most 259 characters."
no_window "$(re "$prompt_left")" 1
start_command
shot "$(window_exact "$prompt_main")" failed-dialog-next-proposal.png
expect_proposal "$prompt_main" swim.pz2
expect "folder proposed after the failed dialog" "$(shown "$prompt_main" ComboBox)" "limit-259-$(printf 'x%.0s' $(seq $((259 - 2 - ${#files} - 11 - 9))))"
cancel_prompt "$prompt_main"
quiet_end
no_files "$l"

say "main paths of letters beyond ASCII are counted as Windows counts them, in UTF-16 units"
# LENGTH of the main path in UTF-16 units (its UTF-8 form is two to three times as long) | made or
# refused, as a path of ASCII letters of that length is
for row in "248|made" "254|made" "255|refused"; do
  IFS='|' read -r len outcome <<<"$row"
  # Under a short folder of its own, so that from any checkout the path has the length wanted:
  # folders of up to 80 three-byte letters (240 bytes: a Linux name holds 255), as many as the
  # length of that folder's path leaves room for.
  [ -n "$short" ] || short=$(mktemp -d /tmp/kickpose-gui.XXXXXX)
  u=$(winpath "$short/cjk-$len")
  rest=$((len - ${#u} - 6))  # then "\" before each folder and "\" + "a.pz2" at the end
  n=$(((rest + 80) / 81))
  ((n >= 1)) || fail "no room for letters beyond ASCII under $u"
  k=$((rest - n))  # letters in the n folders
  dirs=""
  for ((i = 0; i < n; i++)); do
    letter=本
    ((i % 2)) && letter=日
    dirs+=${dirs:+\\}$(printf "$letter%.0s" $(seq $((k / n + (i < k % n)))))
  done
  main_u="$u\\$dirs\\a.pz2"
  expect "UTF-16 units of the main path" "${#main_u}" "$len"
  bytes=$(printf '%s' "$main_u" | wc -c)
  ((bytes > 511)) || fail "the main path of $len characters takes only $bytes bytes in UTF-8"
  echo "   ($len characters, $bytes bytes in UTF-8)"
  c_dir=$short/cjk-$len/${dirs//\\//}
  mkdir -p "$c_dir"
  start_command
  p=$(window_exact "$prompt_main")
  # So many letters beyond ASCII: put in as a paste would, as typing them is not reliable.
  probe settext "$prompt_main" Edit "$main_u"
  expect "path put in" "$(shown "$prompt_main" Edit)" "$main_u"
  keys "$p" Return
  wait_gone "$p"
  if [ "$outcome" = made ]; then
    expect_proposal "$prompt_left" a_lFin.pz2
    answer_prompt "$prompt_left"
    expect_proposal "$prompt_right" a_rFin.pz2
    answer_prompt "$prompt_right"
    dlg=$(window_exact "$box1")
    keys "$dlg" Return
    wait_gone "$dlg"
    close_message kickpose "$(completion 37)"
    same_files "$c_dir/a.pz2" "$c_dir/a_lFin.pz2" "$c_dir/a_rFin.pz2" "$expected/changed"
  else
    b=$(window_exact 'path too long')
    text=$(message_text 'path too long')
    expect "the refusal, its lines joined" "${text//$le/}" "The path is too long: the fin pose files beside it have five characters more and must fit the file dialog's limit of 259 characters, so at most 254 characters can be used here.$main_u"
    box_fits "$b" 'path too long'
    keys "$b" Return
    wait_gone "$b"
    no_window "$(re "$prompt_left")" 1
    no_files "$short/cjk-$len"
  fi
done

# ---- A file that cannot be written -----------------------------------------------------------------

say "a thumbnail that cannot be written"
w=$files/unwritable
mkdir -p "$w/swim_lFin.rsr"  # a folder where the left fin's thumbnail goes
dlg=$(to_dialog "$(winpath "$w/swim.pz2")")
keys "$dlg" Return
b=$(window_exact 'these files cannot be written')
text=$(message_text 'these files cannot be written')
text=${text//$le/}  # the lines a long path was broken into, joined
case "$text" in
  *"$(winpath "$w/swim_lFin.rsr")"*) ;;
  *) fail "the warning does not name the file: [$text]" ;;
esac
box_fits "$b" 'these files cannot be written'
keys "$b" Return
wait_gone "$b"
no_window '^kickpose$' 1
[ "$(ls -A "$w")" = swim_lFin.rsr ] || fail "a file was written although the set was refused: $(ls -A "$w")"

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

# ---- Fields that do not hold a whole number within 32 bits -----------------------------------------

say "fields that are not whole numbers: warned, the dialog stays open, then corrected"
f=$files/fields
mkdir -p "$f"
dlg=$(to_dialog "$(winpath "$f/swim.pz2")")
read -ra now <<<"$(dialog_values)"  # what each field holds, field 1 to 7
good=(16 3 1 2 -30 20 -41)           # the changed settings, typed at last
cur=1                                # the field with the focus (its text selected)
set_field() {  # N TEXT: moves forward to field N and types TEXT over its text
  ((cur <= $1)) || fail "field $1 is behind the focus"
  while ((cur < $1)); do keys "$dlg" Tab; cur=$((cur + 1)); done
  if [ -n "$2" ]; then typein "$dlg" "$2"; else keys "$dlg" BackSpace; fi
  now[$1 - 1]=$2
}
# FIELD | TEXT | not: not a whole number, range: out of range (fields in increasing order)
fixed=0  # fields 1 to fixed hold their good value
for row in "1|16.5|not" "1|abc|not" "1|12abc|not" "1||not" "2|2147483648|range" "5|-2147483649|range" \
  "7|9999999999999999999|range"; do
  IFS='|' read -r n text kind <<<"$row"
  for ((i = fixed + 1; i < n; i++)); do set_field "$i" "${good[i - 1]}"; done
  ((n - 1 > fixed)) && fixed=$((n - 1))
  set_field "$n" "$text"
  keys "$dlg" Return
  b=$(window_exact 'a field needs a whole number')
  [ "$text$n" = 2147483648"2" ] && shot "$b" field-warning.png
  if [ "$kind" = not ]; then
    why="'$text' is not a whole number"
  else
    why="'$text' is out of range: whole numbers from -2147483648 to 2147483647 can be used"
  fi
  expect "warning for [$text] in field $n" "$(message_text 'a field needs a whole number')" \
    "In the field \"${field_prompt[n - 1]}\", $why.$le${le}Type a whole number there, such as 20 or -5."
  keys "$b" Return
  wait_gone "$b"
  window_exact "$box1" >/dev/null  # still open
  expect "fields after the warning for [$text]" "$(dialog_values)" "${now[*]}"
  no_files "$f"
done
for ((i = fixed + 1; i <= 7; i++)); do set_field "$i" "${good[i - 1]}"; done
keys "$dlg" Return
wait_gone "$dlg"
close_message kickpose "$(completion 37)"
same_files "$f/swim.pz2" "$f/swim_lFin.pz2" "$f/swim_rFin.pz2" "$expected/changed"

# ---- A target held open by another program ---------------------------------------------------------

say "a target held open by another program"
h=$files/held
mkdir -p "$h"
printf 'old thumbnail' >"$h/swim_rFin.rsr"
wine "$holder_exe" "$(winpath "$h/swim_rFin.rsr")" >"$work/holder.log" 2>&1 &
holder_pid=$!
for ((i = 0; i < 100; i++)); do
  grep -q held "$work/holder.log" 2>/dev/null && break
  kill -0 "$holder_pid" 2>/dev/null || fail "the holder ended: $(cat "$work/holder.log")"
  sleep 0.1
done
grep -q held "$work/holder.log" || fail "the holder did not open the file"
dlg=$(to_dialog "$(winpath "$h/swim.pz2")")
keys "$dlg" Return
wait_gone "$dlg"
b=$(window_exact 'a file could not be written')
shot "$b" held-target-warning.png
text=$(message_text 'a file could not be written')
text=${text//$le/}
case "$text" in
  *"$(winpath "$h/swim_rFin.rsr"): "*) ;;
  *) fail "the warning does not name the held file: [$text]" ;;
esac
case "$text" in
  *[Aa]ccess\ denied* | *"used by another process"* | *[Ss]haring\ violation*) ;;
  *) fail "the warning does not say why: [$text]" ;;
esac
keys "$b" Return
wait_gone "$b"
no_window '^kickpose$' 1
expect "the held file" "$(cat "$h/swim_rFin.rsr")" "old thumbnail"
expect "files beside the held one" "$(cd "$h" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)" swim_rFin.rsr
kill "$holder_pid" 2>/dev/null || true
wait "$holder_pid" 2>/dev/null || true
holder_pid=""

# ---- A folder another run is writing into ------------------------------------------------------------

say "a folder another run is writing into: the wait is said, and can be cancelled"
w=$files/waiting
mkdir -p "$w"
hold_folder_lock "$w"
# Each way of pressing "cancel", and Esc, cancels the wait: said as such, no warning, nothing written.
for how in Return space Escape alt+c click; do
  echo "   (cancelled by $how)"
  dlg=$(to_dialog "$(winpath "$w/swim.pz2")")
  keys "$dlg" Return
  wait_gone "$dlg"
  b=$(window_exact 'waiting for another kickpose run' 20)
  if [ "$how" = Return ]; then
    shot "$b" waiting-for-another-run.png
    probe window 'waiting for another kickpose run' | awk -F'\t' '$2 == "Button" { print $3 }' |
      distinct_letters "the waiting window"
  fi
  text=$(message_text 'waiting for another kickpose run')
  expect "what the program waits for" "${text//$le/}" \
    "waiting for another kickpose run to finish writing into $(winpath "$w")"
  if [ "$how" = click ]; then
    read -r bx by bw bh < <(probe rect 'waiting for another kickpose run' 2) || fail "no button in the waiting window"
    eval "$(x getwindowgeometry --shell "$b" | grep -E '^(X|Y)=')"
    x mousemove --sync $((X + bx + bw / 2)) $((Y + by + bh / 2)) click 1 || true
  else
    keys "$b" "$how"
  fi
  wait_gone "$b"
  m=$(window_exact 'the make was cancelled')
  [ "$how" = Return ] && shot "$m" wait-cancelled-message.png
  close_message 'the make was cancelled' "$(cancelled_text "$(winpath "$w")")"
  no_window '^kickpose$' 1
  no_files "$w"
done
kill "$holder_pid" 2>/dev/null || true
wait "$holder_pid" 2>/dev/null || true
holder_pid=""

# ---- A set of more than 1 GB -----------------------------------------------------------------------

say "a set of more than 1 GB: asked first, over the main window; no writes nothing"
q=$files/large
mkdir -p "$q"
dlg=$(to_dialog "$(winpath "$q/swim.pz2")")
keys "$dlg" Tab
typein "$dlg" 800000  # cycles: about 1.2 GB with the other settings as they are
keys "$dlg" Return
wait_gone "$dlg"
b=$(window_exact 'a very large set')
shot "$b" large-set-question.png
text=$(message_text 'a very large set')
case "${text//$le/}" in
  "These settings make a set of "*" GB), which takes a while to write"*"Do you want to write it?") ;;
  *) fail "the question does not give the size: [$text]" ;;
esac
expect "the question's buttons" "$(probe window 'a very large set' | awk -F'\t' '$2 == "Button" { printf "%s%s", s, $3; s = " " }')" "&Yes &No"
keys "$b" n
wait_gone "$b"
quiet_end
no_files "$q"
# The settings of the refused set stay; back to one cycle for anything after this.
dlg=$(to_dialog)
keys "$dlg" Tab
typein "$dlg" 1
keys "$dlg" Escape
wait_gone "$dlg"
quiet_end

# ---- Windows names: short names, device names, a fin on its own thumbnail; a long paste ------------

# Answers the prompt captioned TITLE with PATH (its proposal kept when PATH is empty), and says yes
# when the prompt asks whether to replace the file that is there (a box under the same caption).
answer_replacing() {  # TITLE [PATH]
  local p q i
  p=$(window_exact "$1")
  if [ -n "${2:-}" ]; then typein "$p" "$2"; fi
  keys "$p" Return
  for ((i = 0; i < 100; i++)); do
    x search --onlyvisible --name . | grep -qx "$p" || return 0
    q=$(x search --onlyvisible --name "$(re "$1")" | grep -vx "$p" | head -1) || true
    if [ -n "$q" ]; then
      keys "$q" y
      wait_gone "$p"
      return 0
    fi
    sleep 0.1
  done
  fail "the prompt \"$1\" neither closed nor asked"
}

say "a main path typed with its 8.3 short names: the set goes under the long names"
s="$files/frogman long folder"
mkdir -p "$s"
long_six=("swimming frogman.pz2" "swimming frogman.rsr" "swimming frogman_lFin.pz2"
  "swimming frogman_lFin.rsr" "swimming frogman_rFin.pz2" "swimming frogman_rFin.rsr")
for n in "${long_six[@]}"; do printf 'old' >"$s/$n"; done
short_name=$(probe shortname "$(winpath "$s/swimming frogman.pz2")") || fail "no short name for $s"
case "$short_name" in *'~'*) ;; *) fail "the short name is no 8.3 name: [$short_name]" ;; esac
start_command
answer_replacing "$prompt_main" "$short_name"
expect_proposal "$prompt_left" "swimming frogman_lFin.pz2"
answer_replacing "$prompt_left"
expect_proposal "$prompt_right" "swimming frogman_rFin.pz2"
answer_replacing "$prompt_right"
dlg=$(window_exact "$box1")
keys "$dlg" Tab
typein "$dlg" 1  # one cycle
keys "$dlg" Return
wait_gone "$dlg"
b=$(window_exact kickpose)
keys "$b" Return
wait_gone "$b"
expect "files under the long names" "$(cd "$s" && ls -A | LC_ALL=C sort | tr '\n' '|')" \
  "$(printf '%s\n' "${long_six[@]}" | LC_ALL=C sort | tr '\n' '|')"
for n in "${long_six[@]}"; do
  [ "$(cat "$s/$n")" != old ] || fail "$n was not replaced"
done

say "names Windows keeps for devices are refused as such"
d=$files/devices
mkdir -p "$d"
for name in CON.pz2 aux.pz2 COM1.pz2 NUL.pz2; do
  start_command
  answer_replacing "$prompt_main" "$(winpath "$d/$name")"
  answer_prompt "$prompt_left" "$(winpath "$d/left.pz2")"
  answer_prompt "$prompt_right" "$(winpath "$d/right.pz2")"
  dlg=$(window_exact "$box1")
  keys "$dlg" Return
  wait_gone "$dlg"
  b=$(window_exact 'these files cannot be written')
  [ "$name" = CON.pz2 ] && shot "$b" device-name-refused.png
  text=$(message_text 'these files cannot be written')
  case "${text//$le/}" in
    *"I cannot write the file $(winpath "$d/$name"): Windows keeps the name $name for a device, in every folder; choose another name."*) ;;
    *) fail "the refusal of $name does not say why: [$text]" ;;
  esac
  keys "$b" Return
  wait_gone "$b"
  no_files "$d"
done

say "after a refused set, the fin proposals follow a main path typed into another folder"
f1=$files/refused-first
f2=$files/refused-next
mkdir -p "$f1" "$f2"
start_command
answer_prompt "$prompt_main" "$(winpath "$f1/swim.pz2")"
answer_prompt "$prompt_left" "$(winpath "$f1/swim.pz2")"  # the left fin on the main pose
answer_prompt "$prompt_right"
dlg=$(window_exact "$box1")
keys "$dlg" Return
wait_gone "$dlg"
b=$(window_exact 'these files cannot be written')
keys "$b" Return
wait_gone "$b"
no_files "$f1"
start_command
answer_prompt "$prompt_main" "$(winpath "$f2/swim.pz2")"
expect_proposal "$prompt_left" swim_lFin.pz2
answer_prompt "$prompt_left"
expect_proposal "$prompt_right" swim_rFin.pz2
answer_prompt "$prompt_right"
dlg=$(window_exact "$box1")
keys "$dlg" Return
wait_gone "$dlg"
b=$(window_exact kickpose)
keys "$b" Return
wait_gone "$b"
no_files "$f1"
expect "the set after the refused one" "$(cd "$f2" && ls -A | LC_ALL=C sort | tr '\n' ' ')" \
  "swim.pz2 swim.rsr swim_lFin.pz2 swim_lFin.rsr swim_rFin.pz2 swim_rFin.rsr "

say "a fin whose thumbnail is the fin itself"
o=$files/own-thumbnail
mkdir -p "$o"
start_command
answer_prompt "$prompt_main" "$(winpath "$o/swim.pz2")"
answer_prompt "$prompt_left" "$(winpath "$o/K.rsr")"
answer_prompt "$prompt_right"
dlg=$(window_exact "$box1")
keys "$dlg" Return
wait_gone "$dlg"
b=$(window_exact 'these files cannot be written')
text=$(message_text 'these files cannot be written')
case "${text//$le/}" in
  *"$(winpath "$o/K.rsr"): the pose file and its thumbnail would be one file"*) ;;
  *) fail "the refusal does not say that the fin is its own thumbnail: [$text]" ;;
esac
keys "$b" Return
wait_gone "$b"
no_files "$o"

say "a number longer than its field: the field scrolls and the whole of it is checked"
p=$files/paste
mkdir -p "$p"
dlg=$(to_dialog "$(winpath "$p/swim.pz2")")
long_number=2$(printf '0%.0s' $(seq 30))  # wider than the field, shorter than a warning cuts
typein "$dlg" "$long_number"
expect "the field holds all that was typed" "$(dialog_values | cut -d' ' -f1)" "$long_number"
keys "$dlg" Return
b=$(window_exact 'a field needs a whole number')
expect "warning for the long number" "$(message_text 'a field needs a whole number')" \
  "In the field \"${field_prompt[0]}\", '$long_number' is out of range: whole numbers from -2147483648 to 2147483647 can be used.$le${le}Type a whole number there, such as 20 or -5."
keys "$b" Return
wait_gone "$b"
keys "$dlg" Tab Tab Tab Tab Tab Tab Tab Tab Return  # to "cancel"
wait_gone "$dlg"
quiet_end
no_files "$p"

# ---- A ready-made swim ------------------------------------------------------------------------------

say "the motion dialog's further settings and a ready-made swim: the set equals the console's --swim frog"
keys "$main" alt+t
mdlg=$(window_exact "$motion_caption")
expect "the motion dialog's further prompts" \
  "$(probe window "$motion_caption" | awk -F'\t' '$1 >= 80 && $1 <= 87 && $2 == "Static" { print $3 }')" \
  "$(printf '%s\n' "&fin blades? (empty: the kick's own) (lag or flex)" \
    "a&rms held? (empty: the kick's own) (sides, folded or forward)" \
    "&speed through the water? (metres a second, 0 to 5, up to 3 decimals; 0: in place)" \
    "ready-made s&wim? (also sets the frames per cycle)")"
for c in 68 69 70; do  # the set holds the six files only, as the console's
  if [ "$(probe checked "$motion_caption" "$c")" = 1 ]; then
    case $c in 68) keys "$mdlg" alt+b ;; 69) keys "$mdlg" alt+p ;; 70) keys "$mdlg" alt+g ;; esac
  fi
done
motion_values() {  # the fields' values, in tab order
  probe window "$motion_caption" |
    awk -F'\t' '($1 % 2 == 1) && (($1 >= 61 && $1 <= 67) || ($1 >= 81 && $1 <= 87)) { printf "%s%s", s, $3; s = "|" } END { print "" }'
}
keys "$mdlg" alt+w f  # to the list by its letter; f: the frog kick
expect "the fields after choosing the frog kick" "$(motion_values)" "frog|90|30|smooth|flex|folded|0|frog"
shot "$mdlg" motion-dialog-frog.png
keys "$mdlg" Return
wait_gone "$mdlg"
s=$files/frog
mkdir -p "$s" "$expected/frog"
"$console" --swim frog "$expected/frog/swim.pz2" >/dev/null
dlg=$(to_dialog "$(winpath "$s/swim.pz2")")
expect "the frames per cycle the frog kick sets" "$(dialog_values | cut -d' ' -f1)" 60
for v in 1 0 0 25 25 40; do  # the other six as the console's defaults
  keys "$dlg" Tab
  typein "$dlg" "$v"
done
expect "the settings for the frog kick" "$(dialog_values)" "60 1 0 0 25 25 40"
keys "$dlg" Return
wait_gone "$dlg"
close_message kickpose "$(completion 61)${le}In effect: frog kick, knee 90°, ankle 30°, smooth."
same_files "$s/swim.pz2" "$s/swim_lFin.pz2" "$s/swim_rFin.pz2" "$expected/frog"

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
