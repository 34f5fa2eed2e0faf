#!/bin/bash
# Measures our clients beside curl on the same work in one run, on 127.0.0.1:
#   fetch: every message of a Dovecot mailbox of 1,000 messages of about 4 KB, to files;
#   send:  one message to 1,000 recipients through an SMTP sink.
# Our send runs with smtpsend --no-pauses: the one-second pause before every hundredth
# recipient is taken out by that driver's switch and reported on a line of its own.
# Usage: bench/run.sh [BUILD_DIR]   (default build-test; it must be built with the bench)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-${QP_BUILD_DIR:-build-test}}
BIN="$BUILD/bin"
for t in benchservers pop3fetch smtpsend; do
  [ -x "$BIN/$t" ] || { echo "missing $BIN/$t: build the project first" >&2; exit 1; }
done
command -v curl > /dev/null || { echo "curl is needed" >&2; exit 1; }

WORK=$(mktemp -d)
chmod 755 "$WORK"
trap 'exec 3>&- 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"' EXIT
COUNT=${QP_BENCH_MESSAGES:-1000}
RCPTS=${QP_BENCH_RECIPIENTS:-1000}

# The servers live as long as our pipe to their standard input stays open.
mkfifo "$WORK/in"
"$BIN/benchservers" --user bench --pass bench --messages "$COUNT" --size 4096 \
  < "$WORK/in" > "$WORK/servers.txt" 2> "$WORK/servers.err" &
exec 3> "$WORK/in"
for _ in $(seq 1 600); do
  grep -q ready "$WORK/servers.txt" 2> /dev/null && break
  sleep 0.1
done
grep -q ready "$WORK/servers.txt" || { cat "$WORK/servers.err" >&2; exit 1; }
POP3=$(awk '$1=="pop3"{print $2}' "$WORK/servers.txt")
SMTP=$(awk '$1=="smtp"{print $2}' "$WORK/servers.txt")

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

# Fetch. Dovecot reads the whole mailbox at the first log-in after its start (sizes, index):
# one untimed log-in first, so that neither client pays for it.
curl -s -u bench:bench "pop3://127.0.0.1:$POP3/" -o /dev/null
mkdir "$WORK/ours" "$WORK/curl"
t0=$(now)
"$BIN/pop3fetch" --host 127.0.0.1 --port "$POP3" --user bench --pass bench --out "$WORK/ours" > "$WORK/fetch.txt"
t1=$(now)
curl -s -u bench:bench "pop3://127.0.0.1:$POP3/[1-$COUNT]" -o "$WORK/curl/#1.eml"
t2=$(now)
ours_fetch=$(elapsed "$t0" "$t1")
curl_fetch=$(elapsed "$t1" "$t2")
got=$(ls "$WORK/curl" | wc -l)

# Send.
seq 1 "$RCPTS" | sed 's/^/rcpt/; s/$/@example.com/' > "$WORK/rcpts.txt"
for i in $(seq 1 60); do printf 'Line %d of the newsletter body, long enough to be a line.\r\n' "$i"; done > "$WORK/body.txt"
{ printf 'From: bench@example.com\r\nTo: list@example.com\r\nSubject: Bench\r\n\r\n'; cat "$WORK/body.txt"; } > "$WORK/mail.eml"
curl_args=()
while read -r r; do curl_args+=(--mail-rcpt "$r"); done < "$WORK/rcpts.txt"
t0=$(now)
"$BIN/smtpsend" --host 127.0.0.1 --port "$SMTP" --from bench@example.com --rcpt-file "$WORK/rcpts.txt" \
  --subject Bench --body-file "$WORK/body.txt" --no-pauses > "$WORK/send.txt"
t1=$(now)
curl -s "smtp://127.0.0.1:$SMTP" --mail-from bench@example.com "${curl_args[@]}" -T "$WORK/mail.eml"
t2=$(now)
ours_send=$(elapsed "$t0" "$t1")
curl_send=$(elapsed "$t1" "$t2")

printf '%-34s %10s %10s %8s %8s\n' "work" "ours (s)" "curl (s)" "ratio" "target"
printf '%-34s %10.3f %10.3f %8s %8s\n' "fetch $COUNT messages (POP3)" "$ours_fetch" "$curl_fetch" "$(ratio "$ours_fetch" "$curl_fetch")" "<= 1.0"
printf '%-34s %10.3f %10.3f %8s %8s\n' "send to $RCPTS recipients (SMTP)" "$ours_send" "$curl_send" "$(ratio "$ours_send" "$curl_send")" "<= 1.5"
grep -i 'pause' "$WORK/send.txt" || true
echo "ours: $(head -1 "$WORK/fetch.txt"); curl fetched $got files; send: $(grep -iv pause "$WORK/send.txt" | head -1)"
