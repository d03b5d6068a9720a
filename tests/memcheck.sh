#!/usr/bin/env bash
# Runs map2qcf under valgrind's memcheck, which also sees the reads made inside Qt's own
# library (the sanitizer build instruments only our code): over the example maps, the fuzz
# corpus and a handful of hostile maps made here, through files and through the standard
# streams. Any memcheck error or definitely lost block fails the run; map2qcf's own exit code
# 1 for the malformed maps is expected. Exits 77 (skipped) where valgrind is missing.
#   tests/memcheck.sh MAP2QCF SOURCE_DIR
set -euo pipefail
cli="$1"
src="$2"
command -v valgrind >/dev/null || { echo "valgrind is not installed"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
maps="$work/maps"
mkdir "$maps"

memcheck_status=99 # what valgrind exits with when it found an error
memcheck() {
    valgrind --quiet --error-exitcode="$memcheck_status" --leak-check=full \
        --suppressions="$src/tests/memcheck.supp" \
        --errors-for-leak-kinds=definite --show-leak-kinds=definite --track-origins=yes \
        "$cli" "$@"
}

repeat() { # TEXT COUNT: TEXT written COUNT times, nothing between
    awk -v text="$1" -v count="$2" 'BEGIN { for (i = 0; i < count; i++) printf "%s", text }'
}
utf16le() { # TEXT: with a byte-order mark
    printf '\xff\xfe'
    printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE
}

cp "$src"/examples/*.map "$src"/fuzz/corpus/mapfile/*.map "$maps/"
repeat x 1000000 >"$maps/long-line.map"
{ printf '[Request1]\r\n'; repeat '\r\n' 20000; printf 'var_1=1#int#A\r\n'; } >"$maps/empty-lines.map"
repeat '[Request]\r\n' 2000 >"$maps/request-lines.map"
{ printf '[Request1]\r\nvar_1=1#int#'; repeat N 100000; printf '#c\r\n'; } >"$maps/long-name.map"
{ printf '[Request1]\r\nvar_1='; repeat F 100000; printf '#int#A\r\n'; } >"$maps/long-address.map"
printf '[Request1]\r\nvar_1=1#int#A\r\n\0var_2=2#int\r\n' >"$maps/nul-byte.map"
{ utf16le $'[Request1]\r\nvar_1=1#int#A'; printf 'A'; } >"$maps/utf16-odd-length.map"
printf '\xef\xbb\xbf[Request1]\r\nvar_1=1#int#A\xff\xc3\x28\xed\xa0\x80#\xe0\x80\r\n' >"$maps/bad-utf8.map"
printf 'var_1=1#int#A\r\n[Request1]\r\nvar_2=' >"$maps/variable-before-request.map"

failed=0
expect_no_memcheck_error() { # WHAT STATUS
    if [ "$2" -eq "$memcheck_status" ] || [ "$2" -gt 1 ]; then
        echo "memcheck: $1 ended with $2" >&2
        failed=1
    fi
}

# Every map in one process: each is written beside itself, the failing ones are reported.
count=$(find "$maps" -name '*.map' | wc -l)
status=0
memcheck "$maps"/*.map >"$work/report.txt" 2>&1 || status=$?
expect_no_memcheck_error "the run over $count maps" "$status"
converted=$(grep -c 'конфигурация записана' "$work/report.txt" || true)
echo "$converted of $count maps converted under memcheck, the others refused"

# The standard streams: a pipe in, the document out.
for example in worked controller; do
    status=0
    cat "$src/examples/$example.map" | memcheck -o - - >"$work/$example.qcf" 2>"$work/$example.err" \
        || status=$?
    expect_no_memcheck_error "$example.map through the standard streams" "$status"
    if ! cmp -s "$work/$example.qcf" "$src/examples/$example.expected.qcf"; then
        echo "memcheck: $example.map through the standard streams differs from its expected file" >&2
        failed=1
    fi
done

if [ "$failed" -ne 0 ]; then
    cat "$work/report.txt" "$work"/*.err >&2
    exit 1
fi
echo "memcheck: no errors"
