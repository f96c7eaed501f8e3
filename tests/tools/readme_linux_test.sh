#!/bin/sh
# "Running on Linux" in the README says what the program needs of the desktop and what it does not do there: the
# keys of backups and sync live in the desktop's keyring, and there is no installer and no update that installs
# itself, only a daily check that opens the download page.
# Usage: readme_linux_test.sh <README.md>
section=$(sed -n '/^## Running on Linux$/,/^## /p' "$1")
if [ -z "$section" ]; then
  echo "FAIL: the README has no \"Running on Linux\" section"; exit 1
fi
status=0
for needed in "keyring" "Secret Service" "GNOME Keyring or KWallet" "running and unlocked" "no installer" \
  "does not install updates itself" "once a day" "download page"; do
  if ! printf '%s\n' "$section" | tr '\n' ' ' | grep -qF -- "$needed"; then
    echo "FAIL: \"Running on Linux\" does not say \"$needed\""; status=1
  fi
done
[ $status -eq 0 ] && echo "ok: \"Running on Linux\" names the keyring, the missing installer and the update check"
exit $status
