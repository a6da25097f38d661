#!/bin/sh
# Builds the text-path checks with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and fuzzes them for a bounded time from an
# empty corpus with a fixed seed. Exit 77 (skipped) when clang or its
# fuzzer runtime is not installed.
#   fuzz_libfuzzer.sh <source dir> <work dir> <seconds>
set -eu
src="$1"; work="$2"; seconds="$3"
command -v clang++ >/dev/null 2>&1 || { echo "clang++ not installed: skipped"; exit 77; }
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 \
    || ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1 \
    || { echo "libFuzzer runtime not installed: skipped"; exit 77; }

mkdir -p "$work/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -ffp-contract=off -I"$src" \
    "$src/tests/fuzz/libfuzzer_entry.cpp" "$src/tests/fuzz/text_paths.cpp" \
    "$src/dialogs/core/bound_text.cpp" "$src/window/core/status.cpp" \
    "$src/platform/core/dlg_number.cpp" \
    "$src/view/big_float.cpp" "$src/view/view.cpp" "$src/view/real_text.cpp" \
    -lmpfr -lgmp \
    -o "$work/text_paths_fuzzer"
cd "$work"
exec ./text_paths_fuzzer -seed=20240601 -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
    -max_len=512 -print_final_stats=1 corpus
