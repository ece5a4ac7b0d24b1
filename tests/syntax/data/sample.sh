#!/bin/bash
# Build script with "quotes" in a comment
set -euo pipefail

export PREFIX=/usr/local
count=42
hex=0x1F

build() {
    local target="$1"
    if [ -z "$target" ]; then
        echo 'no target' # trailing comment
        return 1
    fi
    for f in src/*.c; do
        gcc -O2 -c "$f" -o "${f%.c}.o"
    done
}

case "$1" in
    clean) rm -rf build ;;
    *) build "$1" ;;
esac
echo "issue #12 is not a comment" path#fragment
until [ $count -eq 0 ]; do count=$((count - 1)); done
version=3.14 x86_64=arch
msg="unclosed to the end of the line
echo $msg
# UNCLOSED constructs follow
out=`date
never closed`
echo `whoami
