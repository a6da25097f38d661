#!/bin/sh
# Builds the program of another commit into a folder of its own, as the
# reference of render_memory_bench:
#   bench/render_memory/build_reference.sh COMMIT FOLDER
# prints the binary's path (FOLDER/build/program/window/korvidax).
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 COMMIT FOLDER" >&2
    exit 2
fi
commit=$1
folder=$2
mkdir -p "$folder"
# From the top of the work tree: run in a folder, git archive would take
# only that folder's part of the commit.
top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
git -C "$top" archive "$commit" | tar -x -C "$folder"
cd "$folder"
cmake --preset program >/dev/null
cmake --build --preset program -j4 >/dev/null
echo "$folder/build/program/window/korvidax"
