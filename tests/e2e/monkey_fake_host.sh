#!/bin/bash
# A stand-in host for the monkey's own test: answers three state lines, then reports a
# sanitizer error and aborts, as a host that crashed would.
n=0
while read -r line; do
  if [ "$line" = state ]; then
    echo '{"scene":1,"tip":0,"visible":{"w":870,"h":1430},"origin":{"x":0,"y":0}}'
    n=$((n + 1))
  fi
  if [ $n -ge 3 ]; then
    echo "runtime error: stand-in" >&2
    kill -ABRT $$
  fi
done
