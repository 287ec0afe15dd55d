#!/usr/bin/env bash
# Writes seeds of real size for one fuzzer into its working corpus:
#   make-seeds.sh <fuzzer name> <corpus folder>
# The committed seeds are a few hundred bytes; the parsers' long-line and many-entry paths need
# inputs like the files users have: a long SMI, a CUE sheet over its track and file limits, an SRT
# on one line. Made here rather than committed.
set -euo pipefail
name=$1
out=$2
mkdir -p "$out"

long_smi() {
    printf '<SAMI><HEAD><STYLE>.KRCC {Name:Korean;}</STYLE></HEAD><BODY>\n'
    for i in $(seq 1 2000); do
        printf '<SYNC Start=%d><P Class=KRCC>Line %d of a long film &amp; its <b>subtitles</b><br>second row\n' \
            $((i * 1500)) "$i"
    done
    printf '</BODY></SAMI>\n'
}

many_tracks_cue() {
    printf 'REM GENRE Rock\nPERFORMER "Band"\nTITLE "Album"\n'
    for f in $(seq 1 130); do
        printf 'FILE "disc %d.wav" WAVE\n' "$f"
        for t in 1 2; do
            n=$(((f - 1) * 2 + t))
            printf '  TRACK %02d AUDIO\n    TITLE "Track %d"\n    PERFORMER "Band"\n' "$n" "$n"
            printf '    INDEX 01 %02d:%02d:%02d\n' $((t * 3)) $((n % 60)) $((n % 75))
        done
    done
}

one_line_srt() {
    # Every cue on one line: no line breaks at all, only the numbers and times in between.
    for i in $(seq 1 4000); do
        printf '%d 00:%02d:%02d,000 --> 00:%02d:%02d,500 text of cue %d ' "$i" $((i / 60 % 60)) $((i % 60)) \
            $((i / 60 % 60)) $((i % 60)) "$i"
    done
}

big_registry() {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\PlayList]\r\n'
    for i in $(seq 0 1500); do
        printf '"%d"="/home/user/Videos/a folder with a \\"quoted\\" name/clip %d.mkv"\r\n' "$i" "$i"
    done
    printf '\r\n[HKEY_CURRENT_USER\\Software\\KivoPlayer\\KivoPlayer]\r\n"LanguageId"=dword:00000407\r\n'
    printf '"Blob"=hex:'
    for i in $(seq 1 2000); do printf '%02x,' $((i % 256)); [ $((i % 25)) -eq 0 ] && printf '\\\r\n  '; done
    printf '00\r\n'
}

case "$name" in
    registry_fuzz)
        big_registry >"$out/big.reg"
        ;;
    smi_fuzz)
        long_smi >"$out/long.smi"
        one_line_srt >"$out/oneline.srt"
        ;;
    cue_fuzz)
        many_tracks_cue >"$out/many-tracks.cue"
        ;;
    encoding_fuzz)
        one_line_srt >"$out/oneline.srt"
        long_smi >"$out/long.smi"
        ;;
esac
# Seeds beyond the length the fuzzer is given would be cut: keep them within 256 KiB.
for f in "$out"/*; do
    [ -f "$f" ] || continue
    if [ "$(stat -c %s "$f")" -gt 262144 ]; then truncate -s 262144 "$f"; fi
done
