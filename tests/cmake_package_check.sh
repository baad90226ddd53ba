#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake_package_check.sh BUILD_DIR SOURCE_DIR
# A small project finds the installed package, makes its tables at build
# time with both functions (options passed on, --taps=csv too), gets the
# programs' own bytes, remakes them when its tap file changes, fails its
# build when a run fails, and cannot ask for another major version; a
# firmware that lists generated tables among its sources runs each table
# command once in a parallel build, and checks its stored tables in CTest.
set -euo pipefail
build=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
project=$scratch/project
mkdir -p "$project/data"
printf '1.0\n2.0\n3.0\n' >"$project/data/taps.txt"
printf '1.0, 2.0, 3.0 # a row\n' >"$project/data/row.csv"
cat >"$project/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(tables LANGUAGES NONE)
find_package(coeftools 1.0 REQUIRED)
coeftools_transfer_coefficients(TARGET coefficients TAPS data/taps.txt SIZE 4 REAL re.txt IMAG im.txt)
coeftools_transfer_coefficients(TARGET fixed_point TAPS data/taps.txt SIZE 4 REAL re_q15.h IMAG im_q15.h
                                OPTIONS --format=q15 --shift=3 --c-array)
coeftools_transfer_coefficients(TARGET row TAPS data/row.csv SIZE 4 REAL row_re.txt IMAG row_im.txt OPTIONS --taps=csv)
coeftools_trig_tables(TARGET twiddles LENGTH 64 COSINE tables/cos64.txt SINE tables/sin64.txt OPTIONS --strict)
PROJECT
cmake -S "$project" -B "$project/build" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$project/build" >/dev/null
bin=$scratch/prefix/bin
expect() {
    (cd "$scratch" && "$@")
}
expect "$bin/xfercoef" "$project/data/taps.txt" 4 "$scratch/re.txt" "$scratch/im.txt"
expect "$bin/xfercoef" --format=q15 --shift=3 --c-array "$project/data/taps.txt" 4 "$scratch/re_q15.h" "$scratch/im_q15.h"
expect "$bin/triglist" 64 "$scratch/cos64.txt" "$scratch/sin64.txt"
for output in re.txt im.txt re_q15.h im_q15.h tables/cos64.txt tables/sin64.txt; do
    cmp "$project/build/$output" "$scratch/$(basename "$output")" || { echo "the build's $output differs"; exit 1; }
done
# The row of the same taps, read as csv, gives the same bytes.
cmp "$project/build/row_re.txt" "$scratch/re.txt" || { echo "the build's csv row differs"; exit 1; }
cmp "$project/build/row_im.txt" "$scratch/im.txt" || { echo "the build's csv row differs"; exit 1; }
# A changed tap file remakes both outputs.
printf '1.0\n2.0\n3.0\n4.0\n' >"$project/data/taps.txt"
sleep 1
touch "$project/data/taps.txt"
expect "$bin/xfercoef" --check "$project/data/taps.txt" 4 "$project/build/re.txt" "$project/build/im.txt" 2>/dev/null &&
    { echo "the outputs matched the changed taps before the build"; exit 1; }
printf '1.0\n2.0\n' >"$project/data/taps.txt"
cmake --build "$project/build" >/dev/null
expect "$bin/xfercoef" --check "$project/data/taps.txt" 4 "$project/build/re.txt" "$project/build/im.txt" ||
    { echo "a changed tap file did not remake the outputs"; exit 1; }
# A run that fails fails the build, and leaves the outputs as they were.
cp "$project/build/re.txt" "$scratch/before.txt"
printf '1.0\nx\n' >"$project/data/taps.txt"
if cmake --build "$project/build" >/dev/null 2>&1; then
    echo "a failing run did not fail the build"
    exit 1
fi
cmp "$project/build/re.txt" "$scratch/before.txt" || { echo "a failing run changed an output"; exit 1; }
# A firmware target that lists a generated header and a GNU-assembler table
# among its sources, with add_dependencies on the tables' targets, as the
# building guide says: five builds from clean at -j 8 run each table command
# once, however the Makefiles' parallel jobs meet; the stored tables' check
# in CTest passes, and fails once a stored table changes.  The program is
# wrapped to log its runs, slowly, so that two runs at once would overlap.
firmware=$scratch/firmware
mkdir -p "$firmware/stored"
mv "$bin/triglist" "$bin/triglist.real"
cat >"$bin/triglist" <<WRAPPER
#!/bin/sh
[ -z "\${TABLE_RUNS:-}" ] || echo "\$*" >>"\$TABLE_RUNS"
sleep 0.5
exec "$bin/triglist.real" "\$@"
WRAPPER
chmod +x "$bin/triglist"
"$bin/triglist" 64 "$firmware/stored/cos64.txt" "$firmware/stored/sin64.txt"
cat >"$firmware/firmware.c" <<'FIRMWARE'
#include "cos64.h"
#include "sin64.h"
extern const double twiddle_cos[48], twiddle_sin[48];
int main(void) { return cos64[5] == twiddle_cos[5] && sin64[47] == twiddle_sin[47] ? 0 : 1; }
FIRMWARE
cat >"$firmware/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(firmware LANGUAGES C ASM)
find_package(coeftools 1.3 REQUIRED)
set(tables ${CMAKE_CURRENT_BINARY_DIR}/tables)
coeftools_trig_tables(TARGET twiddle_headers LENGTH 64 COSINE ${tables}/cos64.h SINE ${tables}/sin64.h
                      OPTIONS --c-array)
coeftools_trig_tables(TARGET twiddle_data LENGTH 64 COSINE ${tables}/twiddle_cos.s SINE ${tables}/twiddle_sin.s
                      OPTIONS --asm=gas)
add_executable(firmware firmware.c ${tables}/cos64.h ${tables}/sin64.h ${tables}/twiddle_cos.s ${tables}/twiddle_sin.s)
target_include_directories(firmware PRIVATE ${tables})
add_dependencies(firmware twiddle_headers twiddle_data)
enable_testing()
add_test(NAME stored_twiddles COMMAND coeftools::triglist --check 64
         ${CMAKE_CURRENT_SOURCE_DIR}/stored/cos64.txt ${CMAKE_CURRENT_SOURCE_DIR}/stored/sin64.txt)
PROJECT
cmake -S "$firmware" -B "$firmware/build" -G "Unix Makefiles" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
for build_number in 1 2 3 4 5; do
    rm -f "$scratch/runs"
    TABLE_RUNS=$scratch/runs cmake --build "$firmware/build" --clean-first -j 8 >/dev/null
    # Each run's line names its cosine table.
    runs=$(sed 's/.*tables\/\([^ ]*\) .*/\1/' "$scratch/runs" | sort | tr '\n' ' ')
    [ "$runs" = "cos64.h twiddle_cos.s " ] ||
        { echo "build $build_number from clean ran the table commands for: $runs"; exit 1; }
done
"$firmware/build/firmware" || { echo "the firmware's header and assembled tables differ"; exit 1; }
(cd "$firmware/build" && ctest >/dev/null) || { echo "the stored tables' check failed"; exit 1; }
sed -i '5s/.*/ 0.00000000000000e+000\r/' "$firmware/stored/cos64.txt"
if (cd "$firmware/build" && ctest >/dev/null); then
    echo "the stored tables' check passed a changed table"
    exit 1
fi
# Another major version is refused.
sed -i 's/find_package(coeftools 1.0 REQUIRED)/find_package(coeftools 2.0 REQUIRED)/' "$project/CMakeLists.txt"
if cmake -S "$project" -B "$scratch/other" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null 2>&1; then
    echo "find_package(coeftools 2.0) found version 1"
    exit 1
fi
echo "a project finds the package and makes its tables at build time"
