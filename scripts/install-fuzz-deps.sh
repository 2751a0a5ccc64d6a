#!/usr/bin/env bash
# Installs what the native fuzz build needs, when missing: clang with its
# libFuzzer and sanitizer runtimes, and llvm's coverage tools.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" cmake make clang libclang-rt-14-dev llvm
