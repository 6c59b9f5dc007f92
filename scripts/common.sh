# Shared by run.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TAVRIX_BUILD:-$ROOT/build}"

# install_missing FILE...: the packages of the lists in scripts/ that are not installed yet.
install_missing() {
    local missing=() file pkg
    for file in "$@"; do
        while read -r pkg; do
            [[ -z "$pkg" || "$pkg" == \#* ]] && continue
            dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
        done < "$ROOT/scripts/$file"
    done
    ((${#missing[@]})) || return 0
    local sudo="" held="" status=0
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    # The servers the tests need (samba, vsftpd, sshd) are started by the tests on their own
    # addresses: the packages must not start their system services on the way in.
    if [[ ! -e /usr/sbin/policy-rc.d ]]; then
        printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
        $sudo chmod 755 /usr/sbin/policy-rc.d
        held=1
    fi
    $sudo apt-get update -q || status=$?
    ((status)) || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}" || status=$?
    [[ -n "$held" ]] && $sudo rm -f /usr/sbin/policy-rc.d
    # Nor start at the next boot, where a system manager would.
    if command -v systemctl >/dev/null 2>&1; then
        for pkg in "${missing[@]}"; do
            case "$pkg" in
                samba) $sudo systemctl disable smbd nmbd >/dev/null 2>&1 || true ;;
                vsftpd) $sudo systemctl disable vsftpd >/dev/null 2>&1 || true ;;
                openssh-server) $sudo systemctl disable ssh >/dev/null 2>&1 || true ;;
            esac
        done
    fi
    return "$status"
}

build() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$BUILD" -j"$(nproc)"
}

# A second compiler catches what one lets through: each installed clang++ compiles the libraries
# (no link of the program, no tests) into a build folder of its own. Skipped without clang++.
clang_build() {
    local compilers=() cxx
    for cxx in /usr/bin/clang++-[0-9]*; do
        [[ -x "$cxx" ]] && compilers+=("$cxx")
    done
    if ((${#compilers[@]} == 0)); then
        cxx="$(command -v clang++ || true)"
        [[ -n "$cxx" ]] && compilers+=("$cxx")
    fi
    if ((${#compilers[@]} == 0)); then
        echo "clang++ not found: the clang build is skipped"
        return 0
    fi
    for cxx in "${compilers[@]}"; do
        local dir="$BUILD-$(basename "$cxx")"
        echo "Compiling the libraries with $cxx in $dir"
        cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$cxx" \
            -DTAVRIX_BENCH=OFF
        cmake --build "$dir" -j"$(nproc)" --target tavrix_core tavrix_lib
    done
}

# The suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of
# its own: a bad cast or a stray write shows as a failing test instead of a rare crash. Leaks are
# not reported: Qt keeps its singletons until the process ends.
sanitizer_suite() {
    local dir="$BUILD-asan"
    local flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
    echo "Building and running the tests with AddressSanitizer and UndefinedBehaviorSanitizer in $dir"
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DTAVRIX_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
    cmake --build "$dir" -j"$(nproc)"
    (cd "$dir" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")
}
