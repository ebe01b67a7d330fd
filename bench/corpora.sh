# Sourced by the LH5 benchmarks: writes the two 16 MiB corpora into "$work",
# bin.dat (a cut of the /usr/bin binaries) and text.dat (decompressed man
# pages), and stops the script when either comes out short.
size=16777216
find /usr/bin -maxdepth 1 -type f -print0 | sort -z | xargs -0 cat 2>/dev/null | head -c "$size" >"$work/bin.dat" || true
find /usr/share/man -type f -name '*.gz' -print0 | sort -z | xargs -0 zcat -f 2>/dev/null | head -c "$size" >"$work/text.dat" || true
for f in bin text; do
    got=$(wc -c <"$work/$f.dat")
    if [ "$got" -ne "$size" ]; then
        echo "corpus $f has only $got bytes" >&2
        exit 1
    fi
done
