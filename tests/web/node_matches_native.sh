#!/usr/bin/env bash
# The headless runner built for node against the native one: for a table of seeds, scenes and tap
# scripts both print the same --events (with sounds) and write the same --dump-board, byte for
# byte. Then each reads what the other stored: a run over the other's data folder goes on from the
# same coin total as a native run over a copy of it.
#   tests/web/node_matches_native.sh NATIVE_HOPPER NODE_HOPPER_JS
set -euo pipefail
# A step that stops the script says where, so a red stage never ends without a word.
trap 'echo "node_matches_native.sh: stopped at line $LINENO: $BASH_COMMAND" >&2' ERR
native="$1"
nodejs="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_native() { "$native" --headless "$@"; }
run_node() { node --no-experimental-fetch "$nodejs" --headless "$@"; }

hops() {  # seed count: a seeded script of taps with time to land between them
  python3 -c "import random,sys; r=random.Random(int(sys.argv[1])); print(' '.join(r.choice('LR')+' w0.3' for _ in range(int(sys.argv[2]))))" "$1" "$2"
}

# seed | scene | taps | extra options
cases=(
  "7|InGame|R w0.5 L w0.5 R R R|"
  "6|InGame|$(hops 5 40)|"
  "11|InGame|$(hops 12 60)|--grow 20"
  "42|InGame|w12|"
  "5|InGame|R w0.3 E w0.5 S w0.4 R w0.3|"
  "9|InMenuV2|w1 @btnNext w1 @btnPrev w1|"
  "1|InMenuV2|w0.5 @btnSpin w2|"
  "2|InSetting|w1|"
)

failed=0
n=0
banked_by=()  # per case: the coin total its native run ended with (empty when none was picked up)
for c in "${cases[@]}"; do
  IFS='|' read -r seed scene taps extra <<<"$c"
  n=$((n + 1))
  # shellcheck disable=SC2086
  args=(--seed "$seed" --scene "$scene" --taps "$taps" --events=sound $extra)
  board=()
  [ "$scene" = InGame ] && board=(--dump-board)
  set +e
  run_native "${args[@]}" --data-dir "$work/n$n" ${board:+--dump-board "$work/n$n.board.json"} >"$work/n$n.out" 2>"$work/n$n.err"
  rn=$?
  run_node "${args[@]}" --data-dir "$work/w$n" ${board:+--dump-board "$work/w$n.board.json"} >"$work/w$n.out" 2>"$work/w$n.err"
  rw=$?
  set -e
  what="seed $seed $scene '${taps:0:40}' $extra"
  if [ "$rn" != "$rw" ]; then
    echo "FAIL $what: exit $rn native, $rw node"; cat "$work/w$n.err"; failed=$((failed + 1)); continue
  fi
  if ! cmp -s "$work/n$n.out" "$work/w$n.out"; then
    echo "FAIL $what: events differ"; diff "$work/n$n.out" "$work/w$n.out" | head -5; failed=$((failed + 1)); continue
  fi
  if [ ${#board[@]} -gt 0 ] && ! cmp -s "$work/n$n.board.json" "$work/w$n.board.json"; then
    echo "FAIL $what: boards differ"; failed=$((failed + 1)); continue
  fi
  if [ ! -s "$work/n$n.out" ]; then
    echo "FAIL $what: no events at all"; failed=$((failed + 1)); continue
  fi
  echo "ok   $what ($(wc -l <"$work/n$n.out") events)"
  banked_by[n]=$(grep -o '"total":[0-9]*' "$work/n$n.out" | tail -1 | cut -d: -f2 || true)
done

# Each reads the other's store: the coins banked by the first game case that picks any up count on
# in a second run of another script, whichever program wrote them.
second=(--seed 2 --scene InGame --taps "$(hops 2 40)" --events)
from_case=""
for i in "${!banked_by[@]}"; do
  if [ -n "${banked_by[i]}" ]; then from_case=$i; break; fi
done
if [ -z "$from_case" ]; then
  n=$((n + 1))
  echo "FAIL stores: no game case above banked a coin (or none matched), so there is no store to carry over"
  failed=$((failed + 1))
else
  banked=${banked_by[from_case]}
  for from in n w; do
    cp -r "$work/${from}$from_case" "$work/cross-native-$from"
    cp -r "$work/${from}$from_case" "$work/cross-node-$from"
    set +e
    run_native "${second[@]}" --data-dir "$work/cross-native-$from" >"$work/cross-native-$from.out" 2>"$work/cross-native-$from.err"
    rn=$?
    run_node "${second[@]}" --data-dir "$work/cross-node-$from" >"$work/cross-node-$from.out" 2>"$work/cross-node-$from.err"
    rw=$?
    set -e
    n=$((n + 1))
    writer=$([ $from = n ] && echo native || echo node)
    first=$(grep -o '"total":[0-9]*' "$work/cross-native-$from.out" | head -1 | cut -d: -f2 || true)
    if [ "$rn" != 0 ] || [ "$rw" != 0 ]; then
      echo "FAIL store written by $writer (case $from_case): the second run exits $rn native, $rw node"
      tail -3 "$work/cross-native-$from.err" "$work/cross-node-$from.err"; failed=$((failed + 1))
    elif [ -z "$first" ]; then
      echo "FAIL store written by $writer (case $from_case): the second run picks up no coin, nothing to compare"
      failed=$((failed + 1))
    elif [ "$first" -le "$banked" ]; then
      echo "FAIL store written by $writer (case $from_case): the $banked coins banked before were not read (first total $first)"
      failed=$((failed + 1))
    elif ! cmp -s "$work/cross-native-$from.out" "$work/cross-node-$from.out"; then
      echo "FAIL store written by $writer (case $from_case): native and node read it differently"
      diff "$work/cross-native-$from.out" "$work/cross-node-$from.out" | head -5; failed=$((failed + 1))
    else
      echo "ok   store written by $writer (case $from_case) is read alike by both (coins $banked, then $first)"
    fi
  done
fi

# Recorded runs: node plays each golden replay back to the same log, and verifies it.
for replay in tests/fixtures/replays/*.json; do
  n=$((n + 1))
  name=$(basename "$replay" .json)
  run_node --replay "$replay" --events >"$work/replay-$name.out" 2>"$work/replay-$name.err" || true
  if [ ! -s "$work/replay-$name.out" ]; then
    echo "FAIL replay $name: node plays nothing back"; tail -3 "$work/replay-$name.err"; failed=$((failed + 1))
  elif ! cmp -s "$work/replay-$name.out" "tests/fixtures/replays/$name.events"; then
    echo "FAIL replay $name: node plays it back differently"
    diff "tests/fixtures/replays/$name.events" "$work/replay-$name.out" | head -5; failed=$((failed + 1))
  elif ! node --no-experimental-fetch "$nodejs" --verify "$replay" >/dev/null 2>&1; then
    echo "FAIL replay $name: node does not confirm it"; failed=$((failed + 1))
  else
    echo "ok   replay $name plays back and verifies alike"
  fi
done

echo "node against native: $((n - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
