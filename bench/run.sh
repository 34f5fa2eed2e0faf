#!/bin/bash
# Measures our clients beside curl and Python's poplib on the same work in one run, on
# 127.0.0.1, in paired runs (bench/pairs.py: ratios as min / median / max, at least 5 pairs):
#   fetch: every message of a Dovecot mailbox to files: 1,000 and 10,000 messages of 4 KB,
#          100 messages of 1 MB;
#   send:  one message to 1,000 and to 5,000 recipients through an SMTP sink;
#          one message to 5,000 recipients through a private Postfix with its default
#          limit of 1,000 recipients a transaction: who was delivered, and in what time
#          (needs root; curl stops at the first refused recipient, or with
#          --mail-rcpt-allowfails sends past the limit until Postfix drops it).
# Our send runs with smtpsend --no-pauses: the one-second pause before every hundredth
# recipient is taken out by that driver's switch.
# The window rows (Check Mail, lists) come from checkmailbench and listbench.
# Usage: bench/run.sh [BUILD_DIR]   (default build-test; it must be built with the bench)
#   QP_BENCH_RUNS   pairs per row (default 5)
#   QP_BENCH_QUICK  1: only the 1,000-message fetch and the 1,000-recipient send
#   QP_BENCH_PIN    0: leave the processes where the scheduler puts them (see below)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-${QP_BUILD_DIR:-build-test}}
BIN="$BUILD/bin"
for t in benchservers pop3fetch smtpsend; do
  [ -x "$BIN/$t" ] || { echo "missing $BIN/$t: build the project first" >&2; exit 1; }
done
command -v curl > /dev/null || { echo "curl is needed" >&2; exit 1; }
PY=/usr/bin/python3
RUNS=${QP_BENCH_RUNS:-5}
QUICK=${QP_BENCH_QUICK:-0}

# The servers run on one CPU and the clients on the others. A send is one round trip per
# recipient, and whether the scheduler happens to put the client and the sink on one core
# moved single runs by a third, for ours and curl alike.
SERVER_PIN=()
CLIENT_PIN=""
if [ "${QP_BENCH_PIN:-1}" != 0 ] && command -v taskset > /dev/null \
   && [ "$(nproc)" -ge 3 ] && [ "$(nproc)" = "$(nproc --all)" ]; then
  last=$(($(nproc) - 1))
  SERVER_PIN=(taskset -c "$last")
  CLIENT_PIN="taskset -c 0-$((last - 1)) "
fi

WORK=$(mktemp -d)
chmod 755 "$WORK"
SERVER_PIDS=()
cleanup() {
  for fd in 3 4 5 6; do eval "exec $fd>&-" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# start_servers FD NAME MESSAGES SIZE: a Dovecot mailbox and an SMTP sink, alive as long as
# our pipe to their standard input (descriptor FD) stays open. Sets POP3 and SMTP.
start_servers() {
  local fd=$1 name=$2 messages=$3 size=$4
  mkfifo "$WORK/$name.in"
  "${SERVER_PIN[@]}" "$BIN/benchservers" --user bench --pass bench --messages "$messages" --size "$size" \
    < "$WORK/$name.in" > "$WORK/$name.txt" 2> "$WORK/$name.err" &
  eval "exec $fd> \"$WORK/$name.in\""
  for _ in $(seq 1 1200); do
    grep -q ready "$WORK/$name.txt" 2> /dev/null && break
    sleep 0.1
  done
  grep -q ready "$WORK/$name.txt" || { cat "$WORK/$name.err" >&2; exit 1; }
  POP3=$(awk '$1=="pop3"{print $2}' "$WORK/$name.txt")
  SMTP=$(awk '$1=="smtp"{print $2}' "$WORK/$name.txt")
}

# fetch_row LABEL TARGET: ours, curl and poplib on the mailbox at $POP3 ($COUNT messages).
fetch_row() {
  local label=$1 target=$2
  # Dovecot reads the whole mailbox at the first log-in after its start (sizes, index): one
  # untimed log-in first, so that no client pays for it.
  curl -s -u bench:bench "pop3://127.0.0.1:$POP3/" -o /dev/null
  mkdir -p "$WORK/out"
  "$PY" bench/pairs.py --runs "$RUNS" --cpu --label "$label" --target "$target" \
    --prepare "rm -rf '$WORK/out' && mkdir '$WORK/out'" \
    --ours "$CLIENT_PIN'$BIN/pop3fetch' --host 127.0.0.1 --port $POP3 --user bench --pass bench --out '$WORK/out'" \
    --peer curl "${CLIENT_PIN}curl -s -u bench:bench 'pop3://127.0.0.1:$POP3/[1-$COUNT]' -o '$WORK/out/#1.eml'" \
    --peer poplib "$CLIENT_PIN'$PY' bench/poplibfetch.py 127.0.0.1 $POP3 bench bench '$WORK/out'"
  local got
  got=$(ls "$WORK/out" | wc -l)
  [ "$got" -eq "$COUNT" ] || { echo "fetched $got files of $COUNT" >&2; exit 1; }
}

# send_row RECIPIENTS TARGET: ours (no pauses) and curl through the sink at $SMTP.
send_row() {
  local rcpts=$1 target=$2
  seq 1 "$rcpts" | sed 's/^/rcpt/; s/$/@example.com/' > "$WORK/rcpts.txt"
  for i in $(seq 1 60); do printf 'Line %d of the newsletter body, long enough to be a line.\r\n' "$i"; done > "$WORK/body.txt"
  { printf 'From: bench@example.com\r\nTo: list@example.com\r\nSubject: Bench\r\n\r\n'; cat "$WORK/body.txt"; } > "$WORK/mail.eml"
  sed 's/^/--mail-rcpt /' "$WORK/rcpts.txt" > "$WORK/curlrcpts.cfg"
  "$PY" bench/pairs.py --runs "$RUNS" --cpu --label "send to $rcpts recipients (SMTP), pauses out" \
    --target "$target" \
    --ours "$CLIENT_PIN'$BIN/smtpsend' --host 127.0.0.1 --port $SMTP --from bench@example.com --rcpt-file '$WORK/rcpts.txt' --subject Bench --body-file '$WORK/body.txt' --no-pauses" \
    --peer curl "${CLIENT_PIN}curl -s 'smtp://127.0.0.1:$SMTP' --mail-from bench@example.com -K '$WORK/curlrcpts.cfg' -T '$WORK/mail.eml'"
}

# postfix_row RECIPIENTS: ours (no pauses) and curl through a private Postfix, each run once
# on its own: the time of the client, then the messages Postfix delivered.
postfix_row() {
  local rcpts=$1
  if [ "$(id -u)" != 0 ] || ! command -v postfix > /dev/null; then
    echo "send to $rcpts recipients through Postfix: skipped (needs root and postfix)"
    return
  fi
  mkfifo "$WORK/postfix.in"
  "${SERVER_PIN[@]}" "$BIN/benchservers" --postfix < "$WORK/postfix.in" > "$WORK/postfix.txt" \
    2> "$WORK/postfix.err" &
  exec 6> "$WORK/postfix.in"
  for _ in $(seq 1 600); do
    grep -q ready "$WORK/postfix.txt" 2> /dev/null && break
    sleep 0.1
  done
  grep -q ready "$WORK/postfix.txt" || { cat "$WORK/postfix.err" >&2; exit 1; }
  local port queue maildir
  port=$(awk '$1=="postfix"{print $2}' "$WORK/postfix.txt")
  queue=$(awk '$1=="queue"{print $2}' "$WORK/postfix.txt")
  maildir=$(awk '$1=="maildir"{print $2}' "$WORK/postfix.txt")
  seq 1 "$rcpts" | sed 's/^/rcpt/; s/$/@example.com/' > "$WORK/rcpts.txt"
  sed 's/^/--mail-rcpt /' "$WORK/rcpts.txt" > "$WORK/curlrcpts.cfg"
  echo "send to $rcpts recipients through Postfix (default limit), pauses out:"
  local name cmd start end rc left
  for name in ours curl "curl --mail-rcpt-allowfails"; do
    case $name in
      ours) cmd="$CLIENT_PIN'$BIN/smtpsend' --host 127.0.0.1 --port $port --from bench@example.com --rcpt-file '$WORK/rcpts.txt' --subject Bench --body-file '$WORK/body.txt' --no-pauses" ;;
      curl) cmd="${CLIENT_PIN}curl -s 'smtp://127.0.0.1:$port' --mail-from bench@example.com -K '$WORK/curlrcpts.cfg' -T '$WORK/mail.eml'" ;;
      *) cmd="${CLIENT_PIN}curl -s --mail-rcpt-allowfails 'smtp://127.0.0.1:$port' --mail-from bench@example.com -K '$WORK/curlrcpts.cfg' -T '$WORK/mail.eml'" ;;
    esac
    find "$maildir/new" -type f -delete
    start=$(date +%s.%N)
    rc=0
    bash -c "$cmd" > /dev/null 2>&1 || rc=$?
    end=$(date +%s.%N)
    # Delivery is over once Postfix's queue holds nothing.
    for _ in $(seq 1 1200); do
      left=$(find "$queue/maildrop" "$queue/incoming" "$queue/active" "$queue/deferred" -type f | wc -l)
      [ "$left" -eq 0 ] && break
      sleep 0.1
    done
    printf '  %-30s %5d of %d delivered, %6.2f s (exit %d)\n' "$name" \
      "$(find "$maildir/new" -type f | wc -l)" "$rcpts" "$(awk "BEGIN { print $end - $start }")" "$rc"
  done
  exec 6>&-
}

COUNT=1000
start_servers 3 small 1000 4096
fetch_row "fetch 1,000 x 4 KB (POP3)" "<= 0.8 x curl, <= 0.7 x poplib"
send_row 1000 "<= 1.0 x curl"
if [ "$QUICK" != 1 ]; then
  send_row 5000 "<= 1.0 x curl"
  postfix_row 5000
  COUNT=10000
  start_servers 4 many 10000 4096
  fetch_row "fetch 10,000 x 4 KB (POP3)" "<= 0.8 x curl"
  COUNT=100
  start_servers 5 large 100 1048576
  fetch_row "fetch 100 x 1 MB (POP3)" "<= 1.0 x curl, wall and cpu"
fi
