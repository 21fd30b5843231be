#!/usr/bin/env bash
# Checks the README's two commands on a fresh minimal Debian 12, by hand (not in CI):
#   1. makes a minimal Debian 12 root with debootstrap (installed first when missing),
#   2. clones this repository's HEAD (commit first) into it, with a read-only copy of ../shared
#      beside it,
#   3. runs `bash tools/test.sh` there as root,
#   4. runs `bash tools/run.sh` there as a user would: once the demo polls, drops an HPGL plot
#      and a DWG drawing into plotmill-demo/in/, waits for their results in out/ and stops
#      it with SIGINT (Ctrl+C),
# and reports how long each step took and what the set-up installed.
#
#   sudo bash tools/fresh-debian.sh [--keep] [ROOT]
#     ROOT    the folder for the new root, absent or empty (default: a new folder under
#             /var/tmp); the logs go to ROOT.logs
#     --keep  keep the root after a passing run (a failing run always keeps it)
# The root needs about 5 GiB. Measured on a busy 8-core machine (cold compiler cache): the root
# in 5 minutes, the set-up's packages in 17, the test command in 77 more (build, tests, fuzz),
# the demo's build in 12.
set -euo pipefail

keep=0
root=
for arg in "$@"; do
  case "$arg" in
    --keep) keep=1 ;;
    -*) echo "usage: $0 [--keep] [ROOT]" >&2; exit 2 ;;
    *) root=$arg ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian: run as root (debootstrap, chroot, mount)" >&2; exit 2; }

repo=$(cd "$(dirname "$0")/.." && pwd)
shared=$(cd "$repo/.." && pwd)/shared
commit=$(git -C "$repo" rev-parse HEAD)
[ -n "$root" ] || root=$(mktemp -d /var/tmp/plotmill-fresh.XXXXXX)
if [ -e "$root" ] && [ -n "$(ls -A "$root")" ]; then
  echo "fresh-debian: $root exists and is not empty" >&2
  exit 2
fi
mkdir -p "$root"
root=$(cd "$root" && pwd)
logs=$root.logs
mkdir -p "$logs"
say() { echo "fresh-debian: $*" | tee -a "$logs/summary.txt"; }
elapsed() { local s=$(($(date +%s) - $1)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

# Every way out unmounts what was mounted, and stops the demo when it still runs.
demo_pid=
mounted=()
cleanup() {
  local status=$?
  if [ -n "$demo_pid" ] && kill -0 "$demo_pid" 2>/dev/null; then
    kill -KILL -- "-$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
  fi
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}" || true
  done
  if [ "$status" -eq 0 ] && [ "$keep" -eq 0 ]; then
    if [ -z "$(findmnt -rn -o TARGET | grep -F "$root/" || true)" ]; then
      rm -rf --one-file-system "$root"
      echo "fresh-debian: removed $root (logs in $logs)"
    fi
  else
    echo "fresh-debian: the root stays in $root (logs in $logs)"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# apt-get on the host may be busy (another set-up); wait for its lock.
apt_host() {
  local try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    if DEBIAN_FRONTEND=noninteractive apt-get "$@"; then
      return 0
    fi
    echo "fresh-debian: apt-get failed (lock held?); retrying in 60 s" >&2
    sleep 60
  done
  return 1
}
if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  apt_host update -qq
  apt_host install -y -qq --no-install-recommends debootstrap >/dev/null
fi

start=$(date +%s)
say "making a minimal Debian 12 root in $root"
debootstrap --variant=minbase bookworm "$root" >"$logs/debootstrap.log" 2>&1 ||
  { tail -n 30 "$logs/debootstrap.log"; exit 1; }
say "root made in $(elapsed "$start") ($(du -sh --one-file-system "$root" | cut -f1))"
chroot "$root" dpkg-query -W -f='${Package}\n' | sort >"$logs/packages-before.txt"

mkdir -p "$root/work"
git clone -q --no-hardlinks --no-checkout "$repo" "$root/work/plotmill"
git -C "$root/work/plotmill" checkout -q "$commit"
cp -a "$shared" "$root/work/shared"
# The certificate authorities this machine added to its own (a proxy's, say): the root reaches
# the npm registry as this machine does once the set-up installs ca-certificates.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
fi
chmod -R a-w "$root/work/shared"
say "cloned $commit into /work/plotmill, ../shared beside it (read-only)"

for fs in proc sys dev; do
  mkdir -p "$root/$fs"
  case "$fs" in
    proc) mount -t proc proc "$root/proc" ;;
    *) mount --rbind "/$fs" "$root/$fs" && mount --make-rslave "$root/$fs" ;;
  esac
  mounted+=("$root/$fs")
done

# A root login's environment: no locale, no display, nothing of this machine's but its proxy.
login_env=(HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
for proxy in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
  [ -z "${!proxy:-}" ] || login_env+=("$proxy=${!proxy}")
done
in_root() {
  chroot "$root" /usr/bin/env -i "${login_env[@]}" "$@"
}

start=$(date +%s)
say "bash tools/test.sh (log: $logs/test.log)"
if ! in_root bash -c 'cd /work/plotmill && bash tools/test.sh' >"$logs/test.log" 2>&1; then
  tail -n 80 "$logs/test.log"
  say "bash tools/test.sh FAILED after $(elapsed "$start")"
  exit 1
fi
say "bash tools/test.sh passed in $(elapsed "$start"): $(grep -E 'tests passed' "$logs/test.log" | tail -n 1)"
grep -E '^setup: ' "$logs/test.log" | tee -a "$logs/summary.txt" || true
# Skipped tests count as passed; say which, if any (a DWG test skips without a converter).
sed -n '/tests did not run/,/^$/p' "$logs/test.log" | tee -a "$logs/summary.txt"

# What the set-up brought.
chroot "$root" dpkg-query -W -f='${Package}\n' | sort >"$logs/packages-after.txt"
comm -13 "$logs/packages-before.txt" "$logs/packages-after.txt" >"$logs/packages-added.txt"
added_kib=$(chroot "$root" dpkg-query -W -f='${Package} ${Installed-Size}\n' |
  awk 'NR == FNR {added[$1] = 1; next} ($1 in added) {s += $2} END {print s + 0}' \
    "$logs/packages-added.txt" -)
say "the set-up installed $(wc -l <"$logs/packages-added.txt") Debian packages" \
  "($((added_kib / 1024)) MiB; list: $logs/packages-added.txt)"
say "node on PATH: $(in_root sh -c 'node --version 2>/dev/null || echo none')"
for bundled in "$root"/work/plotmill/tools/dwg2dxf/node_modules/node-linux-*/bin/node; do
  [ -x "$bundled" ] || continue
  say "pinned node: ${bundled#"$root"} $("$bundled" --version)" \
    "($(du -sh "$(dirname "$(dirname "$bundled")")" | cut -f1))"
done
say "DWG converter with its modules: $(du -sh "$root/work/plotmill/tools/dwg2dxf" | cut -f1)"
say "root now takes $(du -sh --one-file-system "$root" | cut -f1)"

# The demo: start it as a user would, drop a plot and a drawing, wait for their results.
demo=$root/work/plotmill/plotmill-demo
start=$(date +%s)
say "bash tools/run.sh (log: $logs/run.log)"
setsid chroot "$root" /usr/bin/env -i "${login_env[@]}" \
  bash -c 'cd /work/plotmill && exec bash tools/run.sh' >"$logs/run.log" 2>&1 </dev/null &
demo_pid=$!
# Wait up to an hour for the build; the demo script says "Press Ctrl+C" when it polls.
for ((i = 0; i < 3600; i++)); do
  grep -qs 'Press Ctrl+C' "$logs/run.log" && break
  kill -0 "$demo_pid" 2>/dev/null || { tail -n 40 "$logs/run.log"; say "run.sh ended early"; exit 1; }
  sleep 1
done
grep -q 'Press Ctrl+C' "$logs/run.log" || { say "run.sh did not start polling within an hour"; exit 1; }
say "run.sh polls after $(elapsed "$start")"

plot=$(ls "$root"/work/plotmill/tests/hpgl/plots/*.plt | head -n 1)
drawing=$root/work/shared/fixtures/dwg/libredwg_example_r14.dwg
start=$(date +%s)
cp "$plot" "$demo/in/PLOT.PLT"
cp "$drawing" "$demo/in/DRAWING.DWG"
done_ok=0
for ((i = 0; i < 300; i++)); do
  if [ -s "$demo/out/PLOT.TIF" ] && [ -s "$demo/out/DRAWING.TIF" ] &&
     [ ! -e "$demo/in/PLOT.PLT" ] && [ ! -e "$demo/in/DRAWING.DWG" ]; then
    done_ok=1
    break
  fi
  # A file set aside as failed, or the program gone: no point in waiting.
  if compgen -G "$demo/in/*.ERR" >/dev/null || ! kill -0 "$demo_pid" 2>/dev/null; then
    break
  fi
  sleep 1
done
ls -l "$demo/in" "$demo/out" >>"$logs/run.log" 2>&1 || true
if [ "$done_ok" -ne 1 ]; then
  tail -n 40 "$logs/run.log"
  tail -n 20 "$demo/PLOTMILL.LOG" 2>/dev/null || true
  say "the dropped plot and drawing were not both converted"
  exit 1
fi
say "$(basename "$plot") and $(basename "$drawing") converted in $(elapsed "$start"):" \
  "$(cd "$demo/out" && ls -s --block-size=K PLOT.TIF DRAWING.TIF | tr '\n' ' ')"

# Ctrl+C: SIGINT to the demo's process group; it stops and writes its settings back.
kill -INT -- "-$demo_pid"
stopped=0
for ((i = 0; i < 60; i++)); do
  kill -0 "$demo_pid" 2>/dev/null || { stopped=1; break; }
  sleep 1
done
if [ "$stopped" -ne 1 ]; then
  say "run.sh did not stop within 60 s of SIGINT"
  exit 1
fi
status=0
wait "$demo_pid" || status=$?
demo_pid=
say "run.sh stopped on SIGINT (exit status $status)"
say "passed"
