# Sourced by tools/setup.sh (and its test): the source-package entries for
# the machine's own apt sources.
#
#   vl_deb_src_sources ETC_APT [OWN_FILE]
#
# reads the binary entries ("deb") of ETC_APT/sources.list and of the
# *.list and *.sources files in ETC_APT/sources.list.d, in the one-line and
# the deb822 form, leaving out OWN_FILE there (default vanterlook-src.sources,
# the file setup writes), and prints them as deb822 "Types: deb-src" stanzas
# with the same URIs, suites, components and trust options. A suite whose
# sources are configured already, a disabled stanza and a flat repository
# give nothing. Prints nothing when nothing is left.

vl_deb_src_sources() {
  local etc=$1 own=${2:-vanterlook-src.sources} f
  local files=()
  [ -f "$etc/sources.list" ] && files+=("$etc/sources.list")
  for f in $(LC_ALL=C ls "$etc/sources.list.d" 2>/dev/null); do
    case $f in
      "$own") ;;
      *.list | *.sources) [ -f "$etc/sources.list.d/$f" ] && files+=("$etc/sources.list.d/$f") ;;
    esac
  done
  [ ${#files[@]} -gt 0 ] || return 0
  LC_ALL=C awk '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    function words(s) { s = trim(s); gsub(/[ \t]+/, " ", s); return s }
    function plain_uri(u) { sub(/\/+$/, "", u); return u }
    # The trust options, in one fixed order, as deb822 lines.
    function option_line(name, value,    first, rest) {
      if (value == "") return ""
      first = value; rest = ""
      if (index(value, "\n")) { first = substr(value, 1, index(value, "\n") - 1); rest = substr(value, index(value, "\n")) }
      return name ":" (first == "" ? "" : " " first) rest "\n"
    }
    function options(signed, trusted, valid, insecure, weak) {
      return option_line("Signed-By", signed) option_line("Trusted", trusted) \
        option_line("Check-Valid-Until", valid) option_line("Allow-Insecure", insecure) \
        option_line("Allow-Weak", weak)
    }
    # One entry per URI and suite; a deb-src entry only covers.
    function add(type, uri, suite, comps, opts) {
      if (suite ~ /\/$/ || comps == "") return
      if (type == "deb-src") { covered[plain_uri(uri) SUBSEP suite] = 1; return }
      if (type != "deb") return
      n++; e_uri[n] = uri; e_suite[n] = suite; e_comps[n] = comps; e_opts[n] = opts
    }
    function end_stanza(    t, nt, nu, ns, types, uris, suites, i, j, k, opts) {
      if (!in_stanza) return
      in_stanza = 0
      if (tolower(trim(field["enabled"])) == "no") { delete field; return }
      opts = options(field["signed-by"], field["trusted"], field["check-valid-until"],
                     field["allow-insecure"], field["allow-weak"])
      nt = split(words(field["types"]), types, " ")
      nu = split(words(field["uris"]), uris, " ")
      ns = split(words(field["suites"]), suites, " ")
      for (i = 1; i <= nt; i++)
        for (j = 1; j <= nu; j++)
          for (k = 1; k <= ns; k++) add(types[i], uris[j], suites[k], words(field["components"]), opts)
      delete field
    }
    FNR == 1 { end_stanza(); deb822 = FILENAME ~ /\.sources$/ }
    deb822 && /^#/ { next }
    deb822 && /^[ \t]*$/ { end_stanza(); next }
    deb822 && /^[ \t]/ { if (last != "") field[last] = field[last] "\n" $0; next }
    deb822 {
      colon = index($0, ":")
      if (!colon) next
      last = tolower(trim(substr($0, 1, colon - 1)))
      field[last] = trim(substr($0, colon + 1))
      in_stanza = 1
      next
    }
    {
      if ($0 ~ /^[ \t]*#/) next
      line = $0
      sub(/[ \t]#.*/, "", line)
      line = words(line)
      if (line == "") next
      type = line; sub(/ .*/, "", type); line = substr(line, length(type) + 2)
      signed = trusted = valid = insecure = weak = ""
      if (substr(line, 1, 1) == "[") {
        close_at = index(line, "]")
        if (!close_at) next
        m = split(substr(line, 2, close_at - 2), opt, " ")
        for (i = 1; i <= m; i++) {
          eq = index(opt[i], "=")
          if (!eq) continue
          key = tolower(substr(opt[i], 1, eq - 1)); value = substr(opt[i], eq + 1)
          sub(/[+-]$/, "", key)
          if (key == "signed-by") signed = value
          else if (key == "trusted") trusted = value
          else if (key == "check-valid-until") valid = value
          else if (key == "allow-insecure") insecure = value
          else if (key == "allow-weak") weak = value
        }
        line = trim(substr(line, close_at + 1))
      }
      m = split(line, part, " ")
      if (m < 2) next
      comps = ""
      for (i = 3; i <= m; i++) comps = comps (comps == "" ? "" : " ") part[i]
      add(type, part[1], part[2], comps, options(signed, trusted, valid, insecure, weak))
    }
    # Entries that share a URI, components and options share a stanza, in
    # the order they were first met.
    END {
      end_stanza()
      for (i = 1; i <= n; i++) {
        if ((plain_uri(e_uri[i]) SUBSEP e_suite[i]) in covered) continue
        g = plain_uri(e_uri[i]) SUBSEP e_comps[i] SUBSEP e_opts[i]
        if (!(g in group)) { group[g] = ++groups; g_uri[groups] = e_uri[i]; g_comps[groups] = e_comps[i]; g_opts[groups] = e_opts[i] }
        k = group[g]
        if (index(" " g_suites[k] " ", " " e_suite[i] " ")) continue
        g_suites[k] = g_suites[k] (g_suites[k] == "" ? "" : " ") e_suite[i]
      }
      for (k = 1; k <= groups; k++) {
        if (k > 1) print ""
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n%s", g_uri[k], g_suites[k], g_comps[k], g_opts[k]
      }
    }
  ' "${files[@]}"
}
