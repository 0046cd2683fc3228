#!/bin/sh
# Runs a test command on a private D-Bus session bus with a Secret Service keyring daemon whose login
# keyring is created and unlocked with a throwaway password, in a throwaway home, so the host's keyring path
# is exercised without touching the user's own keyring. Usage: provider_secrets_keyring_test.sh <command...>
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/data" "$home/config" "$home/cache" "$home/run"
chmod 700 "$home/run"
# The login keyring the daemon makes on unlock is the default collection, so storing asks no prompt.
mkdir -p "$home/data/keyrings"
printf login > "$home/data/keyrings/default"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
unset DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- sh -c '
  # The daemon reads the login password from standard input and forks itself into the background.
  printf "qel-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  QEL_TEST_KEYRING=1 "$@"
' keyring-test "$@"
