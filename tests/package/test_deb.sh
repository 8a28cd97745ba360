#!/bin/sh
# test_deb.sh SOURCE_DIR BUILD_DIR
# The client .deb unpacks into a scratch root and its lumora starts from /opt/lumora there (first
# frame reported, offscreen); the server .deb holds the server, its systemd unit and the scripts
# that make its user.
set -eu
src=$1
build=$2
scratch=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$src/scripts/package" --build-dir "$build" --deb >/dev/null
version=$(sed -n 's/^LUMORA_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
number=$(sed -n 's/^LUMORA_BUILD_NUMBER:[A-Z]*=//p' "$build/CMakeCache.txt")
client=$(ls "$build"/packages/lumora_"$version"-"$number"_*.deb)
server=$(ls "$build"/packages/lumora-server_"$version"-"$number"_*.deb)

# Client: fields, dependencies, contents.
[ "$(dpkg-deb -f "$client" Package)" = lumora ] || fail "client package name"
depends=$(dpkg-deb -f "$client" Depends)
for need in libqt6widgets6 unzip; do
    echo "$depends" | grep -q "$need" || fail "client does not depend on $need: $depends"
done
dpkg-deb -c "$client" | grep -q '\./opt/lumora/lumora$' || fail "no /opt/lumora/lumora"
dpkg-deb -c "$client" | grep -q '\./opt/lumora/assets/branding/logo-light.png$' || fail "no updater logo"
dpkg-deb -c "$client" | grep -q '\./opt/lumora/assets/updater/apply_update.sh$' || fail "no updater script"

root="$scratch/root"
dpkg -x "$client" "$root"
[ -x "$root/opt/lumora/lumora" ] || fail "lumora not executable"
out="$scratch/out"
LUMORA_REPORT_FIRST_FRAME=1 QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$scratch/config" \
    XDG_DATA_HOME="$scratch/data" LUMORA_API_BASE_URL=http://127.0.0.1:9/lumora/v1 \
    "$root/opt/lumora/lumora" >"$out" 2>"$scratch/err" &
pid=$!
i=0
while ! grep -q first-frame "$out" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { cat "$scratch/err" >&2; fail "lumora from the .deb ended early"; }
    i=$((i + 1))
    [ $i -lt 600 ] || fail "lumora from the .deb showed no window"
    sleep 0.1
done
# Its library is the one beside it, not the build folder's.
grep -q "$root/opt/lumora/liblumora_app.so" "/proc/$pid/maps" || fail "liblumora_app.so not loaded from /opt/lumora"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=

# Server: binary, unit, maintainer scripts, configuration file.
[ "$(dpkg-deb -f "$server" Package)" = lumora-server ] || fail "server package name"
dpkg-deb -f "$server" Depends | grep -q adduser || fail "server does not depend on adduser"
dpkg-deb -c "$server" | grep -q '\./usr/bin/lumora-server$' || fail "no /usr/bin/lumora-server"
dpkg-deb -c "$server" | grep -q '\./lib/systemd/system/lumora-server.service$' || fail "no systemd unit"
sroot="$scratch/server"
dpkg -x "$server" "$sroot"
grep -q '^User=lumora-server$' "$sroot/lib/systemd/system/lumora-server.service" || fail "unit has no own user"
grep -q -- '--db /var/lib/lumora-server/' "$sroot/lib/systemd/system/lumora-server.service" || fail "db not under /var/lib"
control="$scratch/control"
dpkg-deb -e "$server" "$control"
grep -q 'adduser --system' "$control/postinst" || fail "postinst makes no user"
grep -q '/etc/default/lumora-server' "$control/conffiles" || fail "no conffile"
echo "packages ok: $(basename "$client") $(basename "$server")"
