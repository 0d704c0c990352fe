#!/usr/bin/env bash
# The Debian packages made from this build tree, unpacked into a temporary root and used from there:
# the programs run, the library talks to the emulator through its installed driver and configuration, a
# C program builds against the development files, and the metadata passes Debian's checkers.
# Usage: package_test.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d)
acsim_pid=
cleanup() {
  [ -n "$acsim_pid" ] && kill "$acsim_pid" 2>/dev/null && wait "$acsim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check WHAT COMMAND...: runs the command, reports and counts a failure
  local what=$1; shift
  if "$@" >"$work/out" 2>&1; then
    echo "ok   $what"
  else
    echo "FAIL $what"; sed 's/^/     /' "$work/out"; failures=$((failures + 1))
  fi
}
contains() { grep -q -- "$2" <<<"$1" || { echo "$1"; return 1; }; }

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if [ "$prefix" != /usr ]; then
  echo "This build tree installs into $prefix; Debian packages need /usr."
  echo "Configure it with -DCMAKE_INSTALL_PREFIX=/usr (trees configured before /usr became the default keep /usr/local)."
  exit 1
fi
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; exit 1
fi
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb() { echo "$work/debs/$1_${version}_$arch.deb"; }
for package in acsdesk liborna32-39 liborna32-dev acsim liblaunchkit1 liblaunchkit-dev; do
  check "package $package" test -f "$(deb $package)"
done
# Everything in one root to build against; what a user installs to run the program in another, so
# that nothing there leans on the development files.
root=$work/root
for file in "$work"/debs/*.deb; do dpkg-deb -x "$file" "$root"; done
runtime=$work/runtime
for package in acsdesk liborna32-39 acsim; do dpkg-deb -x "$(deb $package)" "$runtime"; done
lib=$root/usr/lib/$multiarch

# What Debian needs to know: the library packages' run-time names, the computed dependencies, the conffile.
check "liborna32.so.39 is the library's SONAME" sh -c "objdump -p '$lib/liborna32.so.39' | grep -q 'SONAME *liborna32.so.39'"
check "liblaunchkit.so.1 is the launcher's SONAME" sh -c "objdump -p '$lib/liblaunchkit.so.1' | grep -q 'SONAME *liblaunchkit.so.1'"
depends=$(dpkg-deb -f "$(deb acsdesk)" Depends)
check "acsdesk depends on Qt (dpkg-shlibdeps): $depends" contains "$depends" "libqt6widgets6"
check "acsdesk depends on the library it loads" contains "$depends" "liborna32-39"
check "/etc/orna/orna.conf is a conffile" \
  sh -c "dpkg-deb --ctrl-tarfile '$(deb liborna32-39)' | tar -xO ./conffiles | grep -qx /etc/orna/orna.conf"

# The installed programs, run from the unpacked root without a display.
export LD_LIBRARY_PATH=$runtime/usr/lib/$multiarch
check "acsdesk --version" sh -c "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '$runtime/usr/bin/acsdesk' --version | grep -qx 'acsdesk $version'"
check "acsdesk --help lists --automation and the file" \
  sh -c "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '$runtime/usr/bin/acsdesk' --help | grep -q -- '--automation' && '$runtime/usr/bin/acsdesk' --help | grep -q 'file'"

coproc ACSIM { exec "$runtime/usr/bin/acsim" --port 0 --model 3560 --options 20 --serial KV04711; }
acsim_pid=$ACSIM_PID
port=
while read -r -t 10 line <&"${ACSIM[0]}"; do
  case $line in tcp\ *) port=${line##*:} ;; ready) break ;; esac
done
check "installed acsim listens" test -n "$port"
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf '*IDN?\n' >&3
read -r -t 10 idn <&3
exec 3>&-
check "installed acsim answers *IDN?: $idn" contains "$idn" "KORVANE,3560,KV04711"

# The installed configuration, moved into the temporary root and onto acsim's port.
basedir=$(sed -n 's/^BaseDir *= *//p' "$runtime/etc/orna/orna.conf")
check "installed configuration points at the installed drivers ($basedir)" test -f "$runtime$basedir/drivers/tcpip32.so"
for driver in serial32.so vxi1132.so; do
  check "the $driver driver is installed beside it" test -f "$runtime$basedir/drivers/$driver"
done
sed -e "s|^BaseDir *=.*|BaseDir = $runtime$basedir|" -e "s|^Port *= *5025|Port = $port|" \
  "$runtime/etc/orna/orna.conf" >"$work/orna.conf"

cat >"$work/idn.c" <<'PROGRAM'
#include <orna32.h>
#include <stdio.h>

int main(void)
{
	int id = iopen("qxib7,5");
	if (id == 0)
	{
		printf("iopen: %s\n", igeterrstr(igeterrno()));
		return 1;
	}
	char reply[256];
	uint32_t count = 0;
	int reason = 0;
	if (iwrite(id, "*IDN?\n", 6, 1, NULL) != 0 || iread(id, reply, sizeof reply - 1, &reason, &count) != 0)
	{
		printf("I/O: %s\n", igeterrstr(igeterrno()));
		return 1;
	}
	reply[count] = 0;
	printf("%s", reply);
	return iclose(id);
}
PROGRAM
flags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$lib/pkgconfig pkg-config --cflags --libs orna32)
check "a C program builds with pkg-config --cflags --libs orna32 ($flags)" \
  sh -c "cc -o '$work/idn' '$work/idn.c' $flags"
reply=$(ORNA_CONFIG=$work/orna.conf "$work/idn" 2>&1)
check "it reaches acsim through the installed tcpip32.so: $reply" contains "$reply" "KORVANE,3560,KV04711"

# The same program, and one that uses the launcher, built with the installed CMake packages.
mkdir -p "$work/cmake"
cp "$work/idn.c" "$work/cmake/idn.c"
printf '#include <launchkit.h>\nint main(void) { int32_t code = 0; return kit_LaunchAppAndWait((char*)"true", &code) == 1 ? code : 1; }\n' \
  >"$work/cmake/launch.c"
cat >"$work/cmake/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(user C)
find_package(orna32 REQUIRED)
find_package(launchkit REQUIRED)
add_executable(idn idn.c)
target_link_libraries(idn orna32::orna32)
add_executable(launch launch.c)
target_link_libraries(launch launchkit::launchkit)
PROJECT
check "find_package(orna32) and find_package(launchkit) build against the installed files" \
  sh -c "cmake -S '$work/cmake' -B '$work/cmake/build' -G Ninja -DCMAKE_PREFIX_PATH='$root/usr' && cmake --build '$work/cmake/build'"
reply=$(ORNA_CONFIG=$work/orna.conf LD_LIBRARY_PATH=$lib "$work/cmake/build/idn" 2>&1)
check "the CMake-built program reaches acsim: $reply" contains "$reply" "KORVANE,3560,KV04711"
check "the CMake-built launcher program runs a program" env LD_LIBRARY_PATH="$lib" "$work/cmake/build/launch"

# The installed program, started for automation on a private bus, loads the installed library by its
# run-time name and reaches acsim through it.
cat >"$work/automation.sh" <<'SESSION'
"$1" --automation &
program=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:Srcdesk.Document 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done
dbus-send --session --print-reply --reply-timeout=20000 --dest=Srcdesk.Document /Document \
  Srcdesk.Document.Open int16:0 string:qxib7 int16:5 int16:5000
kill $program
SESSION
opened=$(ORNA_CONFIG=$work/orna.conf env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  dbus-run-session -- bash "$work/automation.sh" "$runtime/usr/bin/acsdesk" 2>&1)
check "the installed acsdesk opens qxib7,5 through the installed library" contains "$opened" "boolean true"

check "desktop-file-validate" desktop-file-validate "$runtime/usr/share/applications/acsdesk.desktop"
check "appstreamcli validate-tree" appstreamcli validate-tree --no-net "$runtime"
for page in man1/acsdesk.1 man1/acsim.1 man5/orna.conf.5; do
  check "man page $page renders without warnings" \
    sh -c "MANWIDTH=80 man --warnings -l '$root/usr/share/man/$page.gz' 2>&1 >/dev/null | (! grep .)"
done
# Warnings that remain (and why) are listed in packaging/CMakeLists.txt.
check "lintian reports no error" lintian --fail-on error --tag-display-limit 0 "$work"/debs/*.deb
grep -v 'root privileges' "$work/out" | sed 's/^/     lintian: /' 

echo "$failures failed"
[ "$failures" -eq 0 ]
