#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, then compiles the libraries with clang++.
source "$(dirname "$0")/common.sh"
install_missing deps.txt test-deps.txt
build
cd "$BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
clang_build
