#!/usr/bin/env bash
# The package stage: makes the Debian package from a build folder (cpack -G DEB), checks what it
# holds (files, dependencies, conffiles, desktop entry, AppStream metainfo), installs it with
# apt-get, runs the installed programs as a user would and purges the package again, so the
# machine is as before (the default configuration in /etc included).
#
#   scripts/package-test.sh [BUILD]    the build folder, already built (default: build)
#
# Needs root or sudo for apt-get. Refuses to run when a package named mirvan is installed already,
# rather than replace and then remove it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh desktop-file-utils appstream dpkg-dev

build=${1:-build}
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
start=$SECONDS
work=$(mktemp -d)
installed=""

fail() {
    echo "PACKAGE STAGE FAILED: $*" >&2
    exit 1
}
cleanup() {
    if [ -n "$installed" ]; then
        echo "-- purging the package mirvan"
        DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y mirvan > "$work/purge.log" 2>&1 ||
            { cat "$work/purge.log" >&2; echo "PACKAGE STAGE FAILED: could not purge mirvan" >&2; }
    fi
    rm -rf "$work"
}
trap cleanup EXIT

state=$(dpkg-query -W -f='${db:Status-Status}' mirvan 2>/dev/null || true)
if [ -n "$state" ] && [ "$state" != not-installed ] && [ "$state" != config-files ]; then
    fail "a package mirvan is installed already; remove it first (apt-get purge mirvan)"
fi

echo "-- cpack -G DEB in $build"
rm -f "$build"/mirvan_*.deb
(cd "$build" && cpack -G DEB) > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
debs=("$build"/mirvan_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "cpack made no single mirvan_*.deb in $build"; fi
deb=$(realpath "${debs[0]}")
echo "   $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

echo "-- contents"
# Exactly these files: the programs, the configuration, the desktop files, the README and the
# examples; no tests, no benchmarks, nothing below /usr/local.
expected=$({
    echo "./etc/xdg/Mirvan/Mirvan.ini
./usr/bin/Mirvan
./usr/bin/mirvan-merge
./usr/share/applications/org.quorvel.mirvan.desktop
./usr/share/doc/mirvan/README.md
./usr/share/icons/hicolor/scalable/apps/mirvan.svg
./usr/share/metainfo/org.quorvel.mirvan.metainfo.xml"
    (cd examples && find . -type f) | sed 's|^\.|./usr/share/doc/mirvan/examples|'
} | sort)
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
if [ "$actual" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$actual") || true
    fail "the package's files differ from the expected ones (< expected, > in the package)"
fi
conffiles=$(dpkg-deb --info "$deb" conffiles 2>/dev/null || true)
[ "$conffiles" = "/etc/xdg/Mirvan/Mirvan.ini" ] || fail "conffiles is '$conffiles', not /etc/xdg/Mirvan/Mirvan.ini"
depends=$(dpkg-deb --field "$deb" Depends)
echo "   Depends: $depends"
for lib in libqt6widgets6 libqt6gui6 libicu; do
    grep -q "$lib" <<< "$depends" || fail "the dependencies name no $lib"
done

echo "-- desktop-file-validate and appstreamcli validate --no-net"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/org.quorvel.mirvan.desktop" ||
    fail "desktop-file-validate"
grep -qx 'Exec=Mirvan %F' "$work/root/usr/share/applications/org.quorvel.mirvan.desktop" ||
    fail "the desktop entry does not start 'Mirvan %F'"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.quorvel.mirvan.metainfo.xml" ||
    fail "appstreamcli validate"

echo "-- apt-get install $deb"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$deb" > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "apt-get install"; }
installed=yes
for program in Mirvan mirvan-merge; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program in PATH"
    if ldd "/usr/bin/$program" | grep -q 'not found'; then
        ldd "/usr/bin/$program"
        fail "$program misses libraries"
    fi
done

# The programs run as a new user would: an empty home, no XDG variables, settings in the
# scratch folder.
mkdir -p "$work/home"
run() {
    env -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS HOME="$work/home" \
        MIRVAN_REGISTRY_FILE="$work/home/settings.reg" "$@"
}

echo "-- mirvan-merge --version"
version=$(run mirvan-merge --version) || fail "mirvan-merge --version"
echo "   $version"

echo "-- mirvan-merge --counts with the installed configuration"
# The example configuration's line types are columns of the file table; without a configuration
# there are none.
run mirvan-merge --counts examples/*.log > "$work/counts.txt" 2> "$work/counts.err" ||
    { cat "$work/counts.txt" "$work/counts.err"; fail "mirvan-merge --counts"; }
if ! head -1 "$work/counts.txt" | grep -q $'\tErrors\t' || [ -s "$work/counts.err" ]; then
    cat "$work/counts.txt" "$work/counts.err"
    fail "mirvan-merge did not read /etc/xdg/Mirvan/Mirvan.ini"
fi
# A configuration of the user's comes before the system's.
mkdir -p "$work/home/.config/Mirvan"
printf '[LineTypes]\nTimeouts=timeout\n' > "$work/home/.config/Mirvan/Mirvan.ini"
run mirvan-merge --counts examples/*.log > "$work/counts.txt" 2>&1 || true
if ! head -1 "$work/counts.txt" | grep -q $'\tTimeouts$'; then
    cat "$work/counts.txt"
    fail "mirvan-merge did not read ~/.config/Mirvan/Mirvan.ini before the system's"
fi
rm -r "$work/home/.config/Mirvan"

echo "-- an installed example configuration on its example logs"
# The examples are read from the package's files: a system may leave /usr/share/doc out when
# installing.
ex="$work/root/usr/share/doc/mirvan/examples"
run mirvan-merge "+Cfg:$ex/Times.ini" --columns "$ex"/times/*.log > "$work/times.txt" 2>&1 ||
    { cat "$work/times.txt"; fail "mirvan-merge with the example Times.ini"; }
# The time column leads, and the three files interleave by it.
if [ "$(head -1 "$work/times.txt")" != $'Time\tFile\tLine\tMessage' ] ||
    [ "$(sed -n '2,4p' "$work/times.txt" | cut -f2 | tr -d '\n')" != "BAC" ]; then
    head -5 "$work/times.txt"
    fail "the example Times.ini did not interleave the example logs by time"
fi

echo "-- Mirvan on the offscreen platform"
# Started is: still running after 2 seconds (a missing library, plugin or a crash ends it sooner).
env -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS HOME="$work/home" MIRVAN_REGISTRY_FILE="$work/home/settings.reg" \
    QT_QPA_PLATFORM=offscreen Mirvan examples/server.log > "$work/mirvan.log" 2>&1 &
pid=$!
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
    status=0
    wait "$pid" || status=$?
    cat "$work/mirvan.log"
    fail "Mirvan ended within 2 s (exit status $status)"
fi
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
echo "   running after 2 s"

echo "-- apt-get purge mirvan"
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y mirvan > "$work/purge.log" 2>&1 ||
    { cat "$work/purge.log"; fail "apt-get purge mirvan"; }
installed=""
for path in /usr/bin/Mirvan /usr/bin/mirvan-merge /etc/xdg/Mirvan /usr/share/applications/org.quorvel.mirvan.desktop; do
    [ ! -e "$path" ] || fail "$path is left after purging the package"
done

echo "-- package stage passed in $((SECONDS - start)) s"
