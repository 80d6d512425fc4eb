#!/usr/bin/env bash
# The hosted server's unit in the package-test root (run by use_installed.sh, inside its private
# network namespace): systemd's own checks of the unit, then its ExecStart run as systemd would run
# it here, where systemd cannot be PID 1: the settings of /etc/default/nuvora-server, server.conf
# handed over as a credential the service user alone can read, a user that exists nowhere else, a
# read-only system, no home folders, no capabilities, no new privileges.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=tests/package/helpers.sh
source tests/package/helpers.sh
unit=/lib/systemd/system/nuvora-server.service

in_root systemd-analyze verify --man=no nuvora-server.service || fail "systemd-analyze verify"
exposure=$(in_root systemd-analyze security --offline=yes "$unit" 2>&1 | sed -n 's/.*Overall exposure level for nuvora-server.service: \([0-9.]*\).*/\1/p')
[ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "exposure level ${exposure:-unknown} above 2.0"
step "systemd-analyze verify passes; exposure level $exposure"

# What an administrator sets: another port, a public host name behind a proxy, one vendor key.
sed -i -e 's/^NUVORA_PORT=.*/NUVORA_PORT=8790/' \
  -e 's/^NUVORA_SERVER_OPTIONS=.*/NUVORA_SERVER_OPTIONS=--allow-host studio.example.com --threads 2/' \
  "$root/etc/default/nuvora-server"
printf '[openai]\napi_key = unit-check-stand-in-key-5be1\n' >>"$root/etc/nuvora-server/server.conf"

# The unit's settings, read from the installed unit itself.
setting() { sed -n "s/^$1=//p" "$root$unit"; }
[ "$(setting DynamicUser)" = yes ] && [ "$(setting ProtectSystem)" = strict ] && [ "$(setting NoNewPrivileges)" = yes ] ||
  fail "the unit lost DynamicUser, ProtectSystem=strict or NoNewPrivileges"
credential=$(setting LoadCredential)
state=/var/lib/private/$(setting StateDirectory)
creds=/run/credentials/nuvora-server.service
uid=61873 # in systemd's range for dynamic users, known to no passwd file
mkdir -p "$root$state" "$root$creds"
cp "$root${credential#*:}" "$root$creds/${credential%%:*}"
chown -R "$uid:$uid" "$root$state" "$root$creds" && chmod 0400 "$root$creds/${credential%%:*}"
ln -sfn "private/$(setting StateDirectory)" "$root/var/lib/$(setting StateDirectory)"

# ExecStart with systemd's expansion: ${NAME} is one word, $NAME splits at white space; %S is /var/lib.
mapfile -d '' argv < <(UNIT_ENV_FILE="$root$(setting EnvironmentFile)" EXEC_START="$(setting ExecStart)" \
  CREDENTIALS_DIRECTORY="$creds" python3 - <<'PY'
import os, re, shlex, sys
env = {"CREDENTIALS_DIRECTORY": os.environ["CREDENTIALS_DIRECTORY"]}
for line in open(os.environ["UNIT_ENV_FILE"]):
    line = line.strip()
    if line and not line.startswith("#") and "=" in line:
        key, value = line.split("=", 1)
        env[key] = value
words = []
for word in shlex.split(os.environ["EXEC_START"]):
    whole = re.fullmatch(r"\$([A-Za-z_][A-Za-z0-9_]*)", word)
    if whole:
        words += env.get(whole.group(1), "").split()
    else:
        words.append(re.sub(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\}", lambda m: env.get(m.group(1), ""), word))
sys.stdout.write("".join(w + "\0" for w in words))
PY
)
mapfile -t environment < <(grep -E '^[A-Z_]+=' "$root$(setting EnvironmentFile)"; setting Environment | tr ' ' '\n' | sed 's|%S|/var/lib|')
log=$work/unit-server.log
bwrap --ro-bind "$root" / --dev /dev --proc /proc --tmpfs /tmp --tmpfs /home --tmpfs /root \
  --bind "$root$state" "$state" --ro-bind "$root$creds" "$creds" --unshare-pid --die-with-parent \
  --cap-add CAP_SETUID,CAP_SETGID --clearenv --setenv PATH /usr/bin:/bin --setenv CREDENTIALS_DIRECTORY "$creds" \
  env "${environment[@]}" setpriv --reuid="$uid" --regid="$uid" --clear-groups --no-new-privs --bounding-set=-all \
  --inh-caps=-all "${argv[@]}" >"$log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q "listening on" "$log" && break; kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
grep -q "nuvora-server listening on http://127.0.0.1:8790" "$log" || { cat "$log"; fail "the unit's server did not start"; }
grep -q "vendor settings from $creds/server.conf" "$log" || { cat "$log"; fail "server.conf was not read as a credential"; }
health() { curl -s -o /dev/null -w '%{http_code}' -H "Host: $1" http://127.0.0.1:8790/health; }
[ "$(health studio.example.com)" = 200 ] || fail "/health for the allowed host"
[ "$(health elsewhere.example.com)" = 403 ] || fail "/health for a host not allowed"
curl -sf http://127.0.0.1:8790/health | grep -q '"service":"nuvora-server"' || fail "/health on loopback"
grep -q "unit-check-stand-in-key" "$log" && fail "the server logged the vendor key"
kill -TERM "$server"
wait "$server" || true
rm -rf "${root:?}$creds" # systemd drops a stopped service's credentials
step "the unit's server answers /health with its settings, as a dynamic user on a read-only system"
