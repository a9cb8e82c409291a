#!/usr/bin/env bash
# Builds the TOML fuzz target with clang (libFuzzer, ASan, UBSan) into
# build/fuzz and runs it for the given number of seconds (default 60), seeded
# with the toml-test documents.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
out=build/fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc \
    tests/fuzz/toml_fuzz.cpp src/toml/*.cpp src/toml/detail/*.cpp \
    src/ecosystems/python/manifest/*.cpp src/ecosystems/python/manifest/detail/*.cpp \
    -o "$out/toml_fuzz"
seeds="${VOSSIK_CONFORMANCE_DIR:-../shared/conformance}/toml"
"$out/toml_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=5 "$out/corpus" "$seeds/valid" "$seeds/invalid"
