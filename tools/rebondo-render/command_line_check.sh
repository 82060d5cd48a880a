#!/usr/bin/env bash
# Runs the built rebondo-render program: help and version, exit codes and
# messages for bad input, no output file after a failure, and the same bytes
# from two runs with the same seed, for the MIDI file and for the WAV file.
# Usage: command_line_check.sh PATH/TO/rebondo-render PATH/TO/example.mid
set -uo pipefail

render=${1:?path to rebondo-render}
example=${2:?path to an example MIDI file}

work=$(mktemp -d /tmp/rebondo-render-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Never the user's real preset folder.
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$HOME"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS STDERR-TEXT -- ARGS...: runs the program, checks the status,
# that the message appears on standard error, and that no out.mid or out.wav
# was made.
expect() {
    local status=$1 text=$2; shift 3
    rm -f "$work/out.mid" "$work/out.wav"
    "$render" "$@" >"$work/stdout" 2>"$work/stderr"
    local got=$?
    [ "$got" -eq "$status" ] || fail "'$*' exited $got, expected $status"
    grep -qF -- "$text" "$work/stderr" || fail "'$*' did not say '$text' on stderr: $(cat "$work/stderr")"
    [ ! -e "$work/out.mid" ] || fail "'$*' left an output file"
    [ ! -e "$work/out.wav" ] || fail "'$*' left an audio file"
    no_assertions "$work/stderr"
}

no_assertions() {
    if grep -q "JUCE Assertion failure" "$1"; then
        fail "a JUCE assertion fired: $(grep -m1 "JUCE Assertion failure" "$1")"
    fi
}

"$render" --help >"$work/help" 2>&1 || fail "--help exited non-zero"
grep -q -- "--preset" "$work/help" || fail "--help does not describe --preset"
grep -q -- "--audio" "$work/help" || fail "--help does not describe --audio"
"$render" --version | grep -q "^rebondo-render [0-9]" || fail "--version"

printf 'not midi at all\n' >"$work/text.mid"
expect 2 "no input MIDI file"   -- -o "$work/out.mid"
expect 2 "no output file"       -- "$example"
expect 2 "unknown option"       -- "$example" -o "$work/out.mid" --speed 3
expect 2 "--block"              -- "$example" -o "$work/out.mid" --block zero
expect 2 "--sample-rate"        -- "$example" -o "$work/out.mid" --sample-rate 12
expect 2 "--tail"               -- "$example" -o "$work/out.mid" --tail -4
expect 1 "input file not found" -- "$work/missing.mid" -o "$work/out.mid"
expect 1 "not a MIDI file"      -- "$work/text.mid" -o "$work/out.mid"
expect 1 "unknown preset"       -- "$example" -o "$work/out.mid" --preset "No Such Preset"
expect 1 "unknown pattern"      -- "$example" -o "$work/out.mid" --pattern "No Such Pattern"
expect 1 "output folder does not exist" -- "$example" -o "$work/none/out.mid"
expect 1 "audio folder does not exist"  -- "$example" --audio "$work/none/out.wav" -o "$work/out.mid"
expect 2 "different files"              -- "$example" --audio "$work/out.mid" -o "$work/out.mid"

# Same seed, same bytes; the summary goes to standard output.
"$render" "$example" -o "$work/a.mid" --seed 42 >"$work/summary" 2>"$work/a.err" || fail "render a"
"$render" "$example" -o "$work/b.mid" --seed 42 >/dev/null 2>"$work/b.err" || fail "render b"
no_assertions "$work/a.err"
no_assertions "$work/b.err"
cmp -s "$work/a.mid" "$work/b.mid" || fail "two renders with --seed 42 differ"
for line in "Input notes:" "Balls launched:" "Output notes:" "Peak sounding notes:" "Rendered duration:" "Render speed:"; do
    grep -q "^$line" "$work/summary" || fail "summary lacks '$line'"
done
head -c 14 "$work/a.mid" | od -An -tx1 | tr -d ' \n' | grep -q "^4d546864000000060001" || fail "output is not a type-1 MIDI file"

# The sound: --audio alone is enough; same seed, same bytes; the summary
# gives its levels; a 24-bit stereo RIFF/WAVE file at the render's rate.
"$render" "$example" --audio "$work/a.wav" --seed 42 --sample-rate 44100 >"$work/audio-summary" 2>"$work/aw.err" || fail "audio render a"
"$render" "$example" --audio "$work/b.wav" --seed 42 --sample-rate 44100 >/dev/null 2>"$work/bw.err" || fail "audio render b"
no_assertions "$work/aw.err"
no_assertions "$work/bw.err"
cmp -s "$work/a.wav" "$work/b.wav" || fail "two audio renders with --seed 42 differ"
for line in "Audio peak:" "Audio RMS:"; do
    grep -q "^$line *-[0-9.]* dBFS" "$work/audio-summary" || fail "summary lacks '$line' in dBFS: $(cat "$work/audio-summary")"
done
grep -q "^Audio" "$work/summary" && fail "a MIDI-only summary shows audio levels"
/usr/bin/python3 - "$work/a.wav" <<'PY' || fail "a.wav is not a 24-bit stereo WAV at 44100 Hz"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[0:4] == b"RIFF" and data[8:12] == b"WAVE"
at = 12
while at + 8 <= len(data):
    tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
    if tag == b"fmt ":
        channels, rate = struct.unpack("<HI", data[at + 10:at + 16])
        bits = struct.unpack("<H", data[at + 22:at + 24])[0]
        assert (channels, rate, bits) == (2, 44100, 24), (channels, rate, bits)
        sys.exit(0)
    at += 8 + size + (size & 1)
sys.exit(1)
PY
if [ -n "$(ls "$work"/*.mid 2>/dev/null | grep -v -e '/a.mid$' -e '/b.mid$' -e '/text.mid$')" ]; then
    fail "an audio-only render wrote a MIDI file: $(ls "$work"/*.mid)"
fi

# A preset file given by path.
printf '<PARAMETERS note_mask="4"><PARAM id="arp_type" value="1"/></PARAMETERS>\n' >"$work/d.xml"
"$render" "$example" -o "$work/d.mid" --preset "$work/d.xml" --seed 1 >/dev/null 2>"$work/d.err" || fail "render with a preset file"
no_assertions "$work/d.err"
[ -s "$work/d.mid" ] || fail "no output with a preset file"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "rebondo-render command line: all checks passed"
