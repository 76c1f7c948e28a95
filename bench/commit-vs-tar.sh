#!/usr/bin/env bash
# Times a kestrix-cli commit of N uploads (default 2,000: an import of N/2
# users) against the test server, side by side with sending the same files
# with "tar c | ssh host tar x", several runs each; prints min/median/max and
# the ratio of the medians. Runs the test server itself:
#
#   bench/commit-vs-tar.sh BUILD_DIR [N] [RUNS]
#
# The commit includes FreeSWITCH's reload (the test server's stand-in fs_cli);
# the anchor sends the files only.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR [N] [RUNS]}" && pwd)"
n="${2:-2000}"
runs="${3:-5}"

if [ "${KX_TEST_SERVER_HOST:-}" = "" ]; then
    exec "$here/../tests/sshd/with-test-sshd.sh" "$0" "$build" "$n" "$runs"
fi

cli="$build/kestrix-cli"
host="$KX_TEST_SERVER_HOST"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
mkdir -p "$HOME"
printf '%s\n' "$KX_TEST_ROOT_PASSWORD" > "$tmp/pw"
printf '#!/bin/sh\ncat "%s"\n' "$tmp/pw" > "$tmp/askpass"
chmod 700 "$tmp/askpass"

users=$((n / 2))
{
    echo "Extension,Name,Password,VMPassword,VMEnabled,CallGroup,EffectiveCallerIdName"
    for i in $(seq 0 $((users - 1))); do echo "$((20000 + i)),User $i,Pw${i}xYz,$((1000 + i % 9000)),1,,"; done
} > "$tmp/users.csv"

now() { date +%s.%N; }
commit_times=()
tar_times=()
for r in $(seq 1 "$runs"); do
    rm -rf "$tmp/work" "$HOME/.local/share/Kestrix" /etc/freeswitch/directory/bench /etc/freeswitch/.kestrix-backup
    mkdir -p "$tmp/work"
    base=(--workdir "$tmp/work" --domain bench --server "$host")
    "$cli" "${base[@]}" users import "$tmp/users.csv" >/dev/null
    t0=$(now)
    "$cli" "${base[@]}" --password-file "$tmp/pw" commit >/dev/null
    t1=$(now)
    commit_times+=("$(echo "$t1 - $t0" | bc -l)")

    # The anchor: the same files, one tar stream over ssh.
    anchor="$tmp/anchor"; rm -rf "$anchor"
    t0=$(now)
    tar c -C "$tmp/work" directory/bench |
        SSH_ASKPASS="$tmp/askpass" SSH_ASKPASS_REQUIRE=force ssh -o StrictHostKeyChecking=no \
            -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "root@$host" "mkdir -p $anchor && tar x -C $anchor"
    t1=$(now)
    tar_times+=("$(echo "$t1 - $t0" | bc -l)")
done
files=$(find "$tmp/work/directory/bench" -type f | wc -l)
stats() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "min %.3f s  median %.3f s  max %.3f s", a[1], a[int((NR+1)/2)], a[NR]}'; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "commit of $files uploads ($runs runs)"
echo "  kestrix-cli commit:     $(stats "${commit_times[@]}")"
echo "  tar c | ssh host tar x: $(stats "${tar_times[@]}")"
echo "  ratio of the medians:   $(echo "$(median "${commit_times[@]}") / $(median "${tar_times[@]}")" | bc -l | cut -c1-5)"
