#!/usr/bin/env bash
# The source-package list of tools/setup.sh, derived from fixture apt
# folders in both forms (the machine's own /etc/apt is not read).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/apt-sources.sh"
fixtures=$root/tests/tools/fixtures/apt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() { # name etc-folder expected
  local got
  got=$(vl_deb_src_sources "$2")
  if [ "$got" != "$3" ]; then
    echo "FAIL: $1 gave:"
    echo "$got"
    echo "--- expected:"
    echo "$3"
    failures=$((failures + 1))
  fi
}

# deb822: the same mirror and suites, an embedded key kept as it is; a
# stanza with its sources already, a disabled one, our own file and other
# files of the folder give nothing.
check deb822 "$fixtures/deb822" "$(cat <<'EXPECTED'
Types: deb-src
URIs: http://127.0.0.1:3142/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: https://mirror.example.org/extra
Suites: stable
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBFakeKey
 -----END PGP PUBLIC KEY BLOCK-----
EXPECTED
)"

# One-line: options in brackets, comments, a deb-src line that covers its
# suite, a flat repository, and the suites of one mirror in one stanza.
check one-line "$fixtures/one-line" "$(cat <<'EXPECTED'
Types: deb-src
URIs: http://ftp.example.net/debian/
Suites: bookworm bookworm-backports
Components: main non-free-firmware

Types: deb-src
URIs: http://security.example.net/debian-security
Suites: bookworm-security
Components: main
Trusted: yes
EXPECTED
)"

# Nothing to add: every suite has its sources, or apt has no sources at all.
mkdir -p "$work/covered/sources.list.d" "$work/empty"
printf 'deb http://m.example.org/debian bookworm main\ndeb-src http://m.example.org/debian/ bookworm main\n' \
  >"$work/covered/sources.list"
check covered "$work/covered" ""
check empty "$work/empty" ""

[ "$failures" -eq 0 ] && echo "apt sources: all cases passed"
exit $((failures > 0))
