#!/usr/bin/env bash
# own_namespace.sh COMMAND...: runs COMMAND as root where it can: as it is when run by root, else in
# a user namespace of its own in which the runner is root and may mount (unshare --user
# --map-root-user --mount), where the system allows that; else as it is, to skip what needs root.
if [ "$(id -u)" = 0 ]; then
  exec "$@"
elif unshare --user --map-root-user --mount true 2>/dev/null; then
  exec unshare --user --map-root-user --mount "$@"
else
  exec "$@"
fi
