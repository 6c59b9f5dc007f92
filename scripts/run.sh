#!/usr/bin/env bash
# Installs what is missing, builds and starts Tavrix.
source "$(dirname "$0")/common.sh"
install_missing
build
exec "$BUILD/tavrix" "$@"
