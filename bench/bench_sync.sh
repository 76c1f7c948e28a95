#!/usr/bin/env bash
# Benchmark of the sync and of the bulk work, each figure side by side with
# the floor it is measured against, as ratios: min / median / max over RUNS
# runs (default 3).
#
#   bench/bench_sync.sh [RUNS]            (build first: cmake --build build)
#
# Environment: KX_BUILD_DIR (default: build/ beside this folder),
#              KX_BENCH_USERS (the small import, default 10000; the large one
#              is five times as many), KX_BENCH_FILES (server files, 10001).
#
# Part 1 runs here, on this machine's disk, in a temporary folder that stands
# in for HOME: `users import` of 10k and of 50k users, `users add` on the 50k
# (bench_cli_import), LoadUsers against a bare read of the same bytes and the
# first-run entries after a 10k import (bench_users), and the window's first
# start after a 10k import (kestrix --local --screenshot, offscreen: the start
# with its first-run entries, the tree and one picture of the window) against
# the start after it.
# Part 2 runs inside tests/sshd/with-test-sshd.sh (root or password-less sudo,
# its own namespaces, its own sshd; everything it writes is on a tmpfs there):
# kestrix-cli download into an empty working directory against
# `ssh host tar c | tar x` and `psftp get -r`, the download again with
# nothing changed, and a commit of 2,000 uploads against tar over ssh.
# Only kestrix-cli commands are timed, so the figures follow the product's
# transfer code, whatever it is.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
RUNS="${1:-${KX_BENCH_RUNS:-3}}"
BUILD="${KX_BUILD_DIR:-$repo/build}"
USERS="${KX_BENCH_USERS:-10000}"
FILES="${KX_BENCH_FILES:-10001}"
CLI="$BUILD/kestrix-cli"
case "$RUNS" in '' | *[!0-9]* | 0) echo "usage: $0 [RUNS (default 3)]" >&2; exit 2 ;; esac
for p in kestrix-cli bench_cli_import bench_users; do
    [ -x "$BUILD/$p" ] || { echo "bench_sync: $BUILD/$p is missing: build first (cmake --build build)" >&2; exit 2; }
done
export RUNS BUILD USERS FILES CLI

now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'; }

# stats "v1 v2 ...": min/median/max with the given printf format.
stats() {
    printf '%s\n' $1 | sort -g | awk -v fmt="$2" '
        { v[NR] = $1 }
        END {
            if (NR == 0) { print "-"; exit }
            med = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf fmt "/" fmt "/" fmt "\n", v[1], med, v[NR]
        }'
}
# ratios "a1 a2 ..." "b1 b2 ...": a_i / b_i for each run.
ratios() {
    paste -d' ' <(printf '%s\n' $1) <(printf '%s\n' $2) | awk '$2 > 0 { printf "%.3f\n", $1 / $2 }' | tr '\n' ' '
}
# row WHAT KESTRIX-VALUES ANCHOR-NAME ANCHOR-VALUES GOAL
row() {
    printf '%-40s %-22s %-26s %-22s %-16s %s\n' "$1" "$(stats "$2" '%.2f')" "$3" "$(stats "$4" '%.2f')" \
        "$(stats "$(ratios "$2" "$4")" '%.1f')" "$5"
}
header() {
    echo
    echo "$1 (seconds elapsed, min/median/max of $RUNS runs; ratio = Kestrix / anchor, per run)"
    printf '%-40s %-22s %-26s %-22s %-16s %s\n' work Kestrix anchor "anchor time" ratio goal
}

# ---- part 1: bulk work on this machine's disk ---------------------------------
if [ "${KX_BENCH_PART:-}" != server ]; then
    echo "Kestrix sync benchmark: $RUNS runs, build $BUILD, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
    small="" large="" add="" add2="" addsmall="" load="" bare="" first="" start="" restart=""
    field() { # field TEXT LABEL: the elapsed seconds on the line starting with LABEL
        printf '%s\n' "$1" | awk -v l="$2" 'index($0, l) == 1 { s = substr($0, length(l) + 1); split(s, a, " "); print a[1]; exit }'
    }
    for i in $(seq 1 "$RUNS"); do
        out="$("$BUILD/bench_cli_import" "$USERS")" || { echo "$out" >&2; echo "bench_cli_import $USERS failed" >&2; exit 1; }
        small+=" $(field "$out" "import into an empty working directory")"
        addsmall+=" $(field "$out" "then: add one user")"
        out="$("$BUILD/bench_cli_import" $((USERS * 5)))" || { echo "$out" >&2; echo "bench_cli_import failed" >&2; exit 1; }
        large+=" $(field "$out" "import into an empty working directory")"
        add+=" $(field "$out" "then: add one user")"
        add2+=" $(field "$out" "then, 3 s later: add another user")"
        out="$("$BUILD/bench_users" "$USERS" 1)" || { echo "$out" >&2; echo "bench_users failed" >&2; exit 1; }
        # bench_users prints milliseconds: "<what> <wall> ms <per user> us/user cpu ..."
        ms() { printf '%s\n' "$out" | awk -v l="$1" 'index($0, l) == 1 { s = substr($0, length(l) + 1); split(s, a, " "); printf "%.4f\n", a[1] / 1000; exit }'; }
        load+=" $(ms "LoadUsers")"
        bare+=" $(ms "bare read of the same .usr bytes")"
        first+=" $(ms "first-run dialplan entries (one batch)")"
        if [ -x "$BUILD/kestrix" ]; then
            s="$(mktemp -d "${TMPDIR:-/tmp}/kestrix-bench-start.XXXXXX")"
            mkdir -p "$s/work"
            {
                echo "Extension,Name,Password"
                for u in $(seq 1 "$USERS"); do echo "$((10000 + u)),User number $u,Pw${u}xYz"; done
            } > "$s/users.csv"
            # Its own HOME: settings and the stored pending list stay in the folder.
            startenv() { env HOME="$s" XDG_DATA_HOME="$s/data" XDG_CONFIG_HOME="$s/config" QT_QPA_PLATFORM=offscreen "$@"; }
            startenv "$CLI" --workdir "$s/work" --domain bench --server 192.0.2.1 users import "$s/users.csv" >/dev/null
            window() { startenv "$BUILD/kestrix" --local --domain bench --working-dir "$s/work" --screenshot "$s/w.png" >/dev/null 2>&1; }
            t=$(now); window; start+=" $(since "$t")"
            t=$(now); window; restart+=" $(since "$t")"
            n=$(find "$s/work/dialplan/bench" -name '*.dpe' | wc -l)
            rm -rf "$s"
            [ "$n" -eq "$USERS" ] || { echo "the window's first start wrote $n of $USERS dialplan entries" >&2; exit 1; }
        fi
        echo "  run $i of part 1 done" >&2
    done
    header "Bulk work (this machine's disk)"
    row "users import $((USERS * 5)) vs $USERS" "$large" "import of $USERS" "$small" "≤ 5.5"
    row "users add on $((USERS * 5)), just imported" "$add" "users add on $USERS" "$addsmall" "≤ 0.5 s"
    row "users add on $((USERS * 5)), 3 s later" "$add2" "users add on $USERS" "$addsmall" "≤ 0.5 s"
    row "LoadUsers, $USERS users" "$load" "bare read, same bytes" "$bare" "≤ 3"
    row "first-run entries, $USERS users" "$first" "LoadUsers, same users" "$load" "≤ 2 s (start)"
    [ -z "$start" ] || row "window's first start, $USERS users" "$start" "the start after it" "$restart" "≤ 2 s"
    echo
    KX_BENCH_PART=server exec "$repo/tests/sshd/with-test-sshd.sh" "$0" "$RUNS"
fi

# ---- part 2: against the test SSH server ----------------------------------------
: "${KX_TEST_SERVER_HOST:?part 2 runs inside tests/sshd/with-test-sshd.sh}"
HOST="$KX_TEST_SERVER_HOST"
FP="$("$KX_TEST_SERVER_CTL" fingerprint a)"
W="$TMPDIR/bench"
mkdir -p "$W"
PWF="$W/password"
(umask 077; printf '%s' "$KX_TEST_ROOT_PASSWORD" > "$PWF")
# OpenSSH takes the password from this helper (the test server has no keys).
ASK="$W/askpass"
printf '#!/bin/sh\ncat %q\n' "$PWF" > "$ASK"
chmod 700 "$ASK"
sshc() {
    SSH_ASKPASS="$ASK" SSH_ASKPASS_REQUIRE=force DISPLAY=none setsid -w \
        ssh -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR \
        -o PubkeyAuthentication=no -o PreferredAuthentications=password "root@$HOST" "$@" </dev/null
}
sshin() { # the same with standard input for the remote command
    SSH_ASKPASS="$ASK" SSH_ASKPASS_REQUIRE=force DISPLAY=none setsid -w \
        ssh -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR \
        -o PubkeyAuthentication=no -o PreferredAuthentications=password "root@$HOST" "$@"
}
cli() { "$CLI" --workdir "$WORK" --domain default --server "$HOST" --password-file "$PWF" "$@" >/dev/null; }

# The server's tree: the fixture plus user files up to FILES files in all.
have=$(find /etc/freeswitch -type f | wc -l)
perl -e '
    my ($n, $dir) = @ARGV;
    for my $i (1 .. $n) {
        my $e = 20000 + $i;
        my $f = ($i % 2) ? "$dir/$e.xml" : "$dir/$e.usr";
        open(my $h, ">", $f) or die "$f: $!";
        if ($i % 2) {
            print $h "<include>\n  <user id=\"$e\">\n    <params>\n      <param name=\"password\" value=\"Pw${e}xYz\"/>\n" .
                     "      <param name=\"vm-password\" value=\"$e\"/>\n    </params>\n    <variables>\n" .
                     "      <variable name=\"effective_caller_id_name\" value=\"User number $i\"/>\n" .
                     "      <variable name=\"effective_caller_id_number\" value=\"$e\"/>\n    </variables>\n  </user>\n</include>\n";
        } else {
            print $h "[General]\nId=$i\nAccountCode=\nCallGroup=\nEffective_Caller_Id_Name=User number $i\n" .
                     "Effective_Caller_Id_Number=$e\nExtension=$e\nName=User number $i\nOutbound_Caller_Id_Name=\n" .
                     "Outbound_Caller_Id_Number=\nPassword=Pw${e}xYz\nTollAllowed=\nUser_Context=default\n" .
                     "VM_Enabled=1\nVMPassword=$e\n";
        }
        close($h);
    }' $((FILES - have)) /etc/freeswitch/directory/default
total=$(find /etc/freeswitch -type f | wc -l)
echo "Against the test SSH server ($HOST, sshd in its own namespace; local files on its tmpfs): $total server files"

find /etc/freeswitch -type f | sort > "$W/tree0"
dl="" tarx="" psftpx="" again="" taragain="" commit="" tarup=""
for i in $(seq 1 "$RUNS"); do
    # The same server tree in every run: what an earlier commit added goes.
    find /etc/freeswitch -type f | sort | comm -13 "$W/tree0" - | while IFS= read -r f; do rm -f "$f"; done
    WORK="$W/work$i"
    # First download into an empty working directory, nothing stored pending.
    rm -rf "$WORK" "$HOME/.local/share/Kestrix/fnc"
    t=$(now); cli download; dl+=" $(since "$t")"
    n=$(find "$WORK" -type f | wc -l)
    [ "$n" -ge "$total" ] || { echo "kestrix-cli download fetched $n of $total files" >&2; exit 1; }

    D="$W/tar$i"; rm -rf "$D"; mkdir -p "$D"
    t=$(now); sshc tar c -C /etc freeswitch | tar x -C "$D"; tarx+=" $(since "$t")"
    [ "$(find "$D" -type f | wc -l)" -eq "$total" ] || { echo "tar fetched a different count" >&2; exit 1; }

    P="$W/psftp$i"; rm -rf "$P"; mkdir -p "$P"
    printf 'lcd %s\nget -r /etc/freeswitch\n' "$P" > "$W/psftp.script"
    t=$(now)
    psftp -batch -pwfile "$PWF" -hostkey "$FP" -b "$W/psftp.script" "root@$HOST" >/dev/null
    psftpx+=" $(since "$t")"
    [ "$(find "$P" -type f | wc -l)" -eq "$total" ] || { echo "psftp fetched a different count" >&2; exit 1; }

    # Again, nothing changed on either side.
    t=$(now); cli download; again+=" $(since "$t")"
    rm -rf "$D"; mkdir -p "$D"
    t=$(now); sshc tar c -C /etc freeswitch | tar x -C "$D"; taragain+=" $(since "$t")"

    # 2,000 uploads: 1,000 users imported (new in the first run, changed in
    # the others), each a record file and a directory file.
    csv="$W/users.csv"
    {
        echo "Extension,Name,Password"
        for u in $(seq 1 1000); do echo "$((30000 + u)),Run $i user $u,Pw${u}xYz$i"; done
    } > "$csv"
    cli users import "$csv"
    pending=$("$CLI" --workdir "$WORK" --domain default --server "$HOST" pending --json | grep -o '"SrcFile"' | wc -l)
    [ "$pending" -eq 2000 ] || { echo "expected 2000 pending uploads, $pending are pending" >&2; exit 1; }
    # The check still runs (and is timed); --force because the test server's
    # trimmed vars.xml lacks the caller-id variables the stock one defines.
    t=$(now); cli commit --force 2>/dev/null; commit+=" $(since "$t")"
    (cd "$WORK/directory/default" && ls 3????.usr 3????.xml) > "$W/list"
    [ "$(wc -l < "$W/list")" -eq 2000 ] || { echo "expected 2000 files to send" >&2; exit 1; }
    up="$TMPDIR/kx-bench-up"; rm -rf "$up"
    t=$(now)
    tar c -C "$WORK/directory/default" -T "$W/list" | sshin "mkdir -p $up && tar x -C $up"
    tarup+=" $(since "$t")"
    echo "  run $i of part 2 done" >&2
    rm -rf "$D" "$P"
done

header "Sync"
row "first download, $total files" "$dl" "ssh host tar c | tar x" "$tarx" "≤ 1.5"
row "" "$dl" "psftp get -r" "$psftpx" "(for reference)"
row "download again, nothing changed" "$again" "tar c | tar x again" "$taragain" "≤ 1 s"
row "commit of 2000 uploads" "$commit" "tar over ssh" "$tarup" "≤ 1.5"
