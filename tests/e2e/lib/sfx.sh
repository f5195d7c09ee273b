# Shared by the installer end-to-end tests: sourced, not run, after the
# preamble of every script (lib/common.sh).
#
# Each test gets its own Xvfb on a free display, the build's Wine prefix
# (created once, without the browser engine and .NET, by scripts/wine-run),
# installers made with `ulk a --sfx`, and the UI driver to read and press the
# dialogs. At exit the installer still running and the prefix's wineserver
# are stopped as well.

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ui_driver_exe=${UI_DRIVER:-$winbuild/ui_driver.exe}
screens=${E2E_SCREENS:-$root/build/e2e-screens}
[ "$e2e_arch" = win32 ] && screens+=/win32
magick=/usr/bin/convert
start_caption="Zorvex self-extracting archive"
sfx_pid=""
on_exit '[ -n "$sfx_pid" ] && kill "$sfx_pid" 2>/dev/null'
on_exit '"$(wineserver_bin)" -k 2>/dev/null'

current_case=""
fail() { echo "FAIL: $current_case: $*"; failures=$((failures + 1)); }

# Features of the installer that other work still has to deliver, listed in
# tests/e2e/pending with the reason. A case that needs one of them is skipped
# loudly; the list is edited by hand when a feature lands, so a skip never
# depends on how the module behaves.
pending_reason() {
    local feature=$1
    sed -n "s/^$feature[[:space:]]\{1,\}//p" "$root/tests/e2e/pending" 2>/dev/null | head -1
}

# skip_case NAME REASON: a case that cannot run here, said and counted.
skip_case() {
    cases_run=${cases_run:-0}
    echo "SKIP: $test_name/$1: ${*:2}"
    cases_skipped=$((cases_skipped + 1))
}

# begin_case NAME [NEED...]: true when the case is to run. A NEED is a
# feature from tests/e2e/pending, or tool:PROGRAM for a program that must be
# on the PATH. E2E_CASES (names separated by blanks) runs only the cases
# named there.
begin_case() {
    current_case=$1
    shift
    cases_run=${cases_run:-0}
    if [ -n "${E2E_CASES:-}" ] && ! [[ " $E2E_CASES " == *" $current_case "* ]]; then
        return 1
    fi
    local need reason
    for need in "$@"; do
        case $need in
            tool:*)
                command -v "${need#tool:}" >/dev/null && continue
                reason="no ${need#tool:}"
                ;;
            *)
                reason=$(pending_reason "$need")
                [ -n "$reason" ] || continue
                reason="waits for $need: $reason"
                ;;
        esac
        skip_case "$current_case" "$reason"
        return 1
    done
    echo "case: $test_name/$current_case (at ${SECONDS}s)"
    cases_run=$((cases_run + 1))
    return 0
}

# pe_machine FILE: the machine field of a Windows program (014c i386, 8664 x86_64).
pe_machine() {
    local header
    header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' '
}

require_builds() {
    local f want=8664
    [ "$e2e_arch" = win32 ] && want=014c
    for f in "$ulk" "$sfx_module" "$ui_driver_exe"; do need_build "$f"; done
    # A module of the other architecture would pass for this one's run.
    for f in "$sfx_module" "$ui_driver_exe"; do
        [ "$(pe_machine "$f")" = "$want" ] || { echo "FAIL: $f is not a $e2e_arch program"; exit 1; }
    done
    need_wine
}

# A private X server on a free display, and the Wine session on it.
start_display() {
    start_xvfb
    # A wineserver left by an earlier test (a console run without a display,
    # or one whose display has gone) would keep its desktop there, and no
    # window could be created: start this test's session afresh.
    "$(wineserver_bin)" -k 2>/dev/null
    "$(wineserver_bin)" -w 2>/dev/null
    # A new prefix is made without a display (scripts/wine-run), before the
    # session of this test starts.
    [ -d "$WINEPREFIX" ] || "$winerun" cmd /c exit 0 >/dev/null 2>&1
    # The session stays up until the exit hook stops it: without this, it ends
    # a few seconds after each installer, and each case would start Wine's
    # services afresh (seconds under 64-bit Wine, far more emulated).
    "$(wineserver_bin)" -p 2>/dev/null
    # Starts the prefix (created on first use) and its wineserver once, with
    # the display known, so that the first installer does not pay for it.
    # Without a window manager Wine draws the frames and captions itself, so
    # that the screenshots show them.
    "$winerun" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
}

# The installer's temporary folder (%TEMP% of the prefix) as a Linux path.
wine_temp_dir() {
    local temp
    temp=$("$winerun" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
    "$winerun" winepath -u "$temp" 2>/dev/null | tr -d '\r'
}

# The Windows form of a Linux path (Wine maps / to drive Z:).
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# build_installer OUT SOURCE_DIR SCRIPT [ulk a options...]: packs every entry
# of SOURCE_DIR into the installer OUT with SCRIPT as the archive comment (no
# comment when SCRIPT is empty).
build_installer() {
    local out=$1 src=$2 script=$3
    shift 3
    local comment=()
    if [ -n "$script" ]; then
        printf '%s' "$script" >"$out.script"
        comment=(--comment-file "$out.script")
    fi
    (cd "$src" && "$ulk" a "$out" --sfx "$sfx_module" "${comment[@]}" "$@" -- *) >"$out.log" 2>&1 ||
        { fail "ulk a --sfx for $(basename "$out"): $(cat "$out.log")"; return 1; }
}

# start_sfx DIR EXE [ARGS...]: starts the installer in the background with DIR
# as its current directory (the destination it offers when the script names
# none).
start_sfx() {
    local dir=$1
    shift
    mkdir -p "$dir"
    (cd "$dir" && exec "$winerun" "$@") >"$work/sfx.out" 2>&1 &
    sfx_pid=$!
}

# finish_sfx [SECONDS]: waits for the installer; its exit code lands in
# sfx_code (124 when it had to be killed).
finish_sfx() {
    local limit=$((${1:-60} * 10)) i=0
    while kill -0 "$sfx_pid" 2>/dev/null; do
        if [ $i -ge "$limit" ]; then
            kill "$sfx_pid" 2>/dev/null
            wait "$sfx_pid" 2>/dev/null
            sfx_pid=""
            sfx_code=124
            return
        fi
        i=$((i + 1))
        sleep 0.1
    done
    wait "$sfx_pid"
    sfx_code=$?
    sfx_pid=""
}

# run_sfx DIR EXE [ARGS...]: runs the installer to its end (no dialog
# expected to need a press).
run_sfx() {
    start_sfx "$@"
    finish_sfx 120
}

# ui VERB WINDOW [ARGS...]: the UI driver; its output without CRs on stdout.
ui() {
    "$winerun" "$ui_driver_exe" "$@" 2>>"$work/ui.err" | tr -d '\r'
    return "${PIPESTATUS[0]}"
}

# expect_code WANT LABEL: compares the last installer's exit code.
expect_code() {
    [ "$sfx_code" = "$1" ] || fail "$2: exit code $sfx_code, want $1"
}

# shot NAME [WINDOW]: a screenshot of the window (or the whole screen) into
# the test output folder; prints the file name.
shot() {
    local name=$1 window=${2:-} file rect
    mkdir -p "$screens"
    file="$screens/$name.png"
    if [ -n "$window" ] && rect=$(ui -t 3000 rect "$window"); then
        local x y w h
        read -r x y w h <<<"$rect"
        import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$file" 2>/dev/null
    else
        import -display "$DISPLAY" -window root "$file" 2>/dev/null
    fi
    echo "$file"
}

# count_colour FILE R,G,B: how many pixels of exactly that colour the picture
# holds (error lines are drawn in one dark red).
count_colour() {
    "$magick" "$1" -fill black +opaque "rgb($2)" -fill white -opaque "rgb($2)" \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}

# same_tree EXPECTED GOT LABEL: same names and bytes, and modification times
# within the 2 s of the stored DOS time.
same_tree() {
    local want=$1 got=$2 label=$3 f rel a b
    if ! diff -r "$want" "$got" >"$work/diff.txt" 2>&1; then
        fail "$label: extracted tree differs: $(head -5 "$work/diff.txt")"
        return
    fi
    while IFS= read -r -d '' f; do
        rel=${f#"$want"/}
        [ -d "$f" ] && continue
        a=$(stat -c %Y "$f")
        b=$(stat -c %Y "$got/$rel")
        [ $(((a - b) * (a - b))) -le 4 ] || fail "$label: time of $rel ($a, extracted $b)"
    done < <(find "$want" -mindepth 1 -print0)
}

# Whether the DOS read-only attribute of a file is set, as Wine shows it.
read_only() {
    local f=$1
    [ "$(stat -c %A "$f" | cut -c3)" = "-" ]
}

# What every installer test starts with: the builds, a display, and the
# standard payload in $payload.
prepare_run() {
    require_builds
    start_display
    payload="$work/payload"
    make_payload "$payload"
}

# A small tree with a sub folder, a non-ASCII name, a read-only file and
# fixed times: the payload of most tests.
make_payload() {
    local dir=$1
    mkdir -p "$dir/docs/deep" "$dir/empty"
    printf 'hello from the installer\n' >"$dir/readme.txt"
    seq 1 20000 >"$dir/docs/counting.txt"
    head -c 70000 /dev/urandom >"$dir/docs/deep/random.bin"
    printf 'gr\xc3\xbc\xc3\x9fe\n' >"$dir/docs/gr$(printf '\xc3\xbc\xc3\x9f')e.txt"
    printf 'locked\n' >"$dir/docs/locked.txt"
    find "$dir" -exec touch -h -d '2022-05-06 07:08:10' {} +
    chmod a-w "$dir/docs/locked.txt"
}
