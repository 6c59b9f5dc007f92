#!/usr/bin/env bash
# Installs what is missing, builds and starts Tavrix.
source "$(dirname "$0")/common.sh"
install_missing deps.txt
build
exec "$BUILD/tavrix" "$@"
