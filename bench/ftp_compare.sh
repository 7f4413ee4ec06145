#!/usr/bin/env bash
# Sets the FTP engine (ftpbench) beside curl and lftp against one vsftpd on loopback: download and
# upload of one large file, active and passive, the local file on disk every time. Prints the
# medians of wall time, MiB/s, CPU seconds (user + system), peak memory and the resident memory
# sampled during the run (first sample once the transfer moves, last and largest sample), and the
# engine's ratios to its peers.
# Each transfer is checked byte for byte once per tool, direction and mode.
#
# Usage: bench/ftp_compare.sh [--ftpbench PATH] [--size MiB] [--runs N]
#   PATH defaults to build/bench/ftpbench; 1024 MiB, 3 runs. Runs as root: vsftpd confines the
#   anonymous login to its folder and writes uploads as the ftp account.
# Its files live in a mktemp folder under $TMPDIR, or beside ftpbench when TMPDIR is not set; the
# server and the folder go away when it ends, however it ends.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
ftpbench=$root/build/bench/ftpbench
size_mib=1024
runs=3
while (($#)); do
  case "$1" in
    --ftpbench) ftpbench=$(realpath "$2"); shift 2 ;;
    --size) size_mib=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--ftpbench PATH] [--size MiB] [--runs N]" >&2; exit 2 ;;
  esac
done

python=/usr/bin/python3 # Debian's, whatever python3 comes first on PATH
for tool in "$ftpbench" /usr/sbin/vsftpd /usr/bin/curl /usr/bin/lftp "$python"; do
  [ -x "$tool" ] || { echo "missing: $tool (build ftpbench; scripts/setup installs the rest)" >&2; exit 2; }
done
[ "$(id -u)" -eq 0 ] || { echo "run as root: vsftpd confines the anonymous login only then" >&2; exit 2; }
getent passwd ftp >/dev/null || { echo "the ftp account is missing (made by the vsftpd package)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-$(dirname "$ftpbench")}/ftp-compare.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- The server: anonymous read of srv/big.bin, anonymous upload into srv/incoming.
chmod 0700 "$work"
mkdir -p "$work/empty" "$work/srv/incoming" "$work/out"
chmod 0755 "$work/empty" "$work/srv" "$work/srv/incoming"
chown ftp: "$work/srv/incoming"
source_file=$work/srv/big.bin
echo "making a $size_mib MiB file of random bytes..." >&2
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$source_file"
chmod 0644 "$source_file"
size_bytes=$(stat -c %s "$source_file")

port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
secure_chroot_dir=$work/empty
anonymous_enable=YES
no_anon_password=YES
anon_root=$work/srv
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_umask=022
pasv_enable=YES
pasv_address=127.0.0.1
port_enable=YES
connect_from_port_20=NO
xferlog_enable=NO
EOF
# vsftpd writes its fatal "500 OOPS" messages to file descriptor 0.
/usr/sbin/vsftpd "$work/vsftpd.conf" 0<>"$work/vsftpd.log" >>"$work/vsftpd.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.1
done
kill -0 "$server_pid" 2>/dev/null || { echo "vsftpd did not start:" >&2; cat "$work/vsftpd.log" >&2; exit 1; }

# ---- One measurement: wall time, CPU of the child (user + system), its peak memory and its
# resident memory over time. The peak is the child's own high-water mark, read from /proc while it
# runs: the rusage of a child also counts the memory of the parent it was forked from. The resident
# memory, sampled every 0.1 s, shows whether it stays flat while the bytes move: its first sample
# once the transfer moves, its last and its largest. A tool fills its buffers as the first bytes
# come (the engine's is 1 MiB), so a sample taken before would show that filling as growth: the
# first counts only once the child has read and written SETTLE bytes in all (any sample when it
# never does).
cat >"$work/measure.py" <<'EOF'
import os, subprocess, sys, time
log, limit, command = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
SETTLE = 4 * 1048576

def moved_bytes(pid):
    total = 0
    try:
        with open("/proc/%d/io" % pid) as io:
            for line in io:
                if line.startswith(("rchar:", "wchar:")):
                    total += int(line.split()[1])
    except OSError:
        pass
    return total

def status_kib(pid, field):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0

with open(log, "wb") as out:
    start = time.monotonic()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    peak = 0
    samples = []
    next_sample = start + 0.1  # past the start-up
    while True:
        peak = max(peak, status_kib(child.pid, "VmHWM"))
        if time.monotonic() >= next_sample:
            moved = moved_bytes(child.pid)
            resident = status_kib(child.pid, "VmRSS")
            if resident:  # 0 once the child has exited
                samples.append((moved, resident))
            next_sample += 0.1
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() - start > limit:
            child.kill()
            pid, status, usage = os.wait4(child.pid, 0)
            status = 1 << 8
            break
        time.sleep(0.005)
    wall = time.monotonic() - start
resident = [kib for _, kib in samples] or [0]
moving = [kib for moved, kib in samples if moved >= SETTLE] or resident
print("%.4f %.4f %d %d %d %d %d" % (wall, usage.ru_utime + usage.ru_stime, peak, os.waitstatus_to_exitcode(status),
                                    moving[0], resident[-1], max(resident)))
EOF

url=ftp://127.0.0.1:$port
lftp_open="set cmd:fail-exit yes; set ftp:ssl-allow no; set xfer:clobber on; set net:max-retries 1"

# Sets cmd to the command line of Tool for Direction (get/put) and Mode (active/passive).
set_command() {
  local tool=$1 direction=$2 mode=$3 local_file=$4 remote=$5
  local lftp_mode=off curl_mode=(-P 127.0.0.1) bench_mode=()
  if [ "$mode" = passive ]; then lftp_mode=on; curl_mode=(); bench_mode=(--passive); fi
  local lftp_head="$lftp_open; set ftp:passive-mode $lftp_mode; open $url;"
  case "$tool/$direction" in
    ftpbench/get) cmd=("$ftpbench" "${bench_mode[@]}" --get "$url/$remote" -o "$local_file") ;;
    ftpbench/put) cmd=("$ftpbench" "${bench_mode[@]}" --put "$local_file" "$url/$remote") ;;
    curl/get) cmd=(/usr/bin/curl -sS --fail "${curl_mode[@]}" -o "$local_file" "$url/$remote") ;;
    curl/put) cmd=(/usr/bin/curl -sS --fail "${curl_mode[@]}" -T "$local_file" "$url/$remote") ;;
    lftp/get) cmd=(/usr/bin/lftp -c "$lftp_head get \"$remote\" -o \"$local_file\"") ;;
    lftp/put) cmd=(/usr/bin/lftp -c "$lftp_head put \"$local_file\" -o \"$remote\"") ;;
  esac
}

tools=(ftpbench curl lftp)
results=$work/results.txt
: >"$results"
failed=0
for run in $(seq "$runs"); do
  # The tools take turns at going first: the run after a 1 GiB file was written and removed pays
  # for the system's clean-up, and that must not always be the same tool.
  shift_by=$(((run - 1) % ${#tools[@]}))
  order=("${tools[@]:shift_by}" "${tools[@]:0:shift_by}")
  for direction in get put; do
    for mode in active passive; do
      for tool in "${order[@]}"; do
        if [ "$direction" = get ]; then
          local_file=$work/out/$tool.bin remote=big.bin copy=$work/out/$tool.bin
        else
          local_file=$source_file remote=incoming/$tool.bin copy=$work/srv/incoming/$tool.bin
        fi
        sync
        log=$work/$tool-$direction-$mode-$run.log
        set_command "$tool" "$direction" "$mode" "$local_file" "$remote"
        figures=$("$python" "$work/measure.py" "$log" 600 "${cmd[@]}")
        read -r wall cpu rss status rss_first rss_last rss_max <<<"$figures"
        same=-
        if [ "$status" -ne 0 ]; then
          echo "FAILED: $tool $direction $mode (exit $status):" >&2
          tail -n 5 "$log" >&2
          failed=1
        elif [ "$run" -eq 1 ]; then
          if cmp -s "$source_file" "$copy"; then same=same; else same=DIFFERS; failed=1; fi
        fi
        echo "$direction $mode $tool $run $wall $cpu $rss $status $same $rss_first $rss_last $rss_max" >>"$results"
        printf '%-4s %-8s %-9s run %d: %7.2f s %7.2f CPU s %7d KiB peak, RSS %d/%d/%d KiB first/last/max  %s\n' \
          "$direction" "$mode" "$tool" "$run" "$wall" "$cpu" "$rss" "$rss_first" "$rss_last" "$rss_max" "$same" >&2
        rm -f "$copy"
      done
    done
  done
done

# ---- The table of medians and the ratios.
"$python" - "$results" "$size_bytes" "$runs" <<'EOF'
import statistics, sys
path, size, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rows = {}
checks = {}
for line in open(path):
    direction, mode, tool, run, wall, cpu, rss, status, same, rss_first, rss_last, rss_max = line.split()
    key = (direction, mode, tool)
    if int(status) == 0:
        rows.setdefault(key, []).append((float(wall), float(cpu), int(rss), int(rss_first), int(rss_last), int(rss_max)))
    if same != "-":
        checks[key] = same
mib = size / 1048576
print("%d MiB file, medians of %d runs, whole process (connect, login, transfer, quit)" % (mib, runs))
print("RSS: resident memory sampled every 0.1 s; first = the first sample once 4 MiB have moved")
print("%-4s %-8s %-9s %8s %9s %8s %10s %24s  %s" % ("dir", "mode", "tool", "wall s", "MiB/s", "CPU s", "max RSS",
                                                 "RSS first/last/max MiB", "cmp"))
medians = {}
for (direction, mode, tool), values in sorted(rows.items(), key=lambda item: (item[0][0] == "put", item[0][1], item[0][2])):
    wall = statistics.median(v[0] for v in values)
    cpu = statistics.median(v[1] for v in values)
    rss = statistics.median(v[2] for v in values)
    first, last, largest = (statistics.median(v[i] for v in values) / 1024 for i in (3, 4, 5))
    medians[(direction, mode, tool)] = (wall, mib / wall, cpu, rss)
    print("%-4s %-8s %-9s %8.2f %9.1f %8.2f %7.1f MiB %24s  %s" % (
        direction, mode, tool, wall, mib / wall, cpu, rss / 1024, "%.1f / %.1f / %.1f" % (first, last, largest),
        checks.get((direction, mode, tool), "failed")))
print()
print("ftpbench against its peers (goal: throughput >= 1.00 x the faster, CPU <= 1.00 x the slower's)")
for direction in ("get", "put"):
    for mode in ("active", "passive"):
        ours = medians.get((direction, mode, "ftpbench"))
        peers = [(tool, medians[(direction, mode, tool)]) for tool in ("curl", "lftp") if (direction, mode, tool) in medians]
        if not ours or not peers:
            print("%-4s %-8s incomplete" % (direction, mode))
            continue
        fast_tool, fast = max(peers, key=lambda p: p[1][1])
        slow_tool, slow = min(peers, key=lambda p: p[1][1])
        print("%-4s %-8s throughput %.2f x %s (%.0f MiB/s), CPU %.2f x %s (%.2f s), memory %.1f MiB (peers %s)" % (
            direction, mode, ours[1] / fast[1], fast_tool, fast[1], ours[2] / slow[2], slow_tool, slow[2],
            ours[3] / 1024, ", ".join("%.1f" % (p[1][3] / 1024) for p in peers)))
EOF
exit "$failed"
