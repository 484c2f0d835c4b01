#!/usr/bin/env bash
# Builds the Debian package with CPack into a temporary folder and, when run
# as root with apt, installs it, runs the installed program's --version and
# removes the package again (also when a step fails). Exit code 77: skipped.
set -euo pipefail
build="$1"
expected="$2"
work="$(mktemp -d)"
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kasolka-eet >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb="$work/kasolka-eet_${expected}_amd64.deb"
[ -f "$deb" ] || { echo "missing $deb"; ls "$work"; exit 1; }
contents="$(dpkg-deb -c "$deb")"
grep -q '/usr/lib/kasolka-eet/FTP.INI' <<<"$contents" || { echo "FTP.INI not packaged"; exit 1; }
grep -q '/usr/share/applications/kasolka-eet.desktop' <<<"$contents" || { echo "no menu entry"; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$expected" ] || { echo "wrong package version"; exit 1; }
# Debian's own checks: no error may stand (warnings, such as the missing
# manual pages, are allowed).
if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
  if grep -q '^E: ' "$work/lintian.log"; then cat "$work/lintian.log"; exit 1; fi
fi

if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "SKIP: installing the package needs root and apt-get"
  exit 77
fi
if dpkg-query -W -f='${Status}' kasolka-eet 2>/dev/null | grep -q "install ok installed"; then
  echo "SKIP: kasolka-eet is installed on this machine already; not touched"
  exit 77
fi
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log"; exit 1; }
version="$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/kasolka --version)"
[ "$version" = "Kasolka EET $expected" ] || { echo "installed program says: $version"; exit 1; }

# The installed program registers a sale through its batch interface with
# the installed local EET service, as another program on a till server
# would: no display, a fresh data folder and a taxpayer certificate issued
# by the service where a new company looks for it.
home="$work/home"
mkdir -p "$home/data/DATA" "$home/config" "$home/run" "$home/service"
chmod 700 "$home/run"
/usr/bin/kasolka-eet-service --dir "$home/service" --issue-taxpayer CZ1212121218 --password eet \
  --out "$home/data/DATA/EET_CA1_Playground-CZ1212121218.p12" >"$work/issue.log" 2>&1 \
  || { cat "$work/issue.log"; exit 1; }
/usr/bin/kasolka-eet-service --dir "$home/service" --export-ca "$home/ca.pem" >/dev/null 2>&1
/usr/bin/kasolka-eet-service --dir "$home/service" --port 0 >"$work/service.log" 2>&1 &
service=$!
url=""
for _ in $(seq 1 100); do
  url="$(grep -o 'https://[^ ]*' "$work/service.log" || true)"
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { kill "$service"; cat "$work/service.log"; echo "the service did not start"; exit 1; }
printf '1;121.00;21.00;;;;;;;;;;;;"Zkouška z balíčku"\r\n' >"$home/in.txt"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY KASOLKA_DATA_ROOT="$home/data" KASOLKA_CONFIG_HOME="$home/config" \
  XDG_RUNTIME_DIR="$home/run" KASOLKA_EET_URL="$url" KASOLKA_EET_CA="$home/ca.pem" \
  timeout 60 /usr/bin/kasolka "-IN:$home/in.txt" "-OUT:$home/out.txt" >"$work/batch.log" 2>&1 || status=$?
kill "$service" 2>/dev/null || true
wait "$service" 2>/dev/null || true
[ "$status" = 0 ] || { cat "$work/batch.log"; echo "batch exit code $status"; exit 1; }
[ "$(head -n 1 "$home/out.txt" | tr -d '\r')" = "0;" ] || { cat "$home/out.txt" "$work/batch.log"; exit 1; }
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kasolka-eet >/dev/null
installed=0
if dpkg-query -W -f='${Status}' kasolka-eet 2>/dev/null | grep -q "install ok installed"; then
  echo "package still installed"
  exit 1
fi
echo "OK: built, installed, ran $version and a batch sale, removed"
