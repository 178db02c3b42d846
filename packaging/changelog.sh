#!/usr/bin/env bash
# Writes the Debian changelog (gzipped) made from NEWS.md: each "## X.Y.Z
# (YYYY-MM-DD)" heading is an entry, its "- " items are the entry's lines.
#   packaging/changelog.sh NEWS.md OUT.gz
set -euo pipefail
news=$1 out=$2
maintainer="Tavlo developers <noreply@tavlo.invalid>"

entry() { # version date
    printf 'tavlo (%s) unstable; urgency=medium\n\n' "$1"
}
trailer() { # date
    printf '\n -- %s  %s\n' "$maintainer" "$(LC_ALL=C date -u -R -d "$1")"
}

{
    version="" date=""
    while IFS= read -r line; do
        if [[ $line =~ ^##\ ([0-9]+\.[0-9]+\.[0-9]+)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\) ]]; then
            [ -n "$version" ] && trailer "$date"
            [ -n "$version" ] && echo
            version=${BASH_REMATCH[1]} date=${BASH_REMATCH[2]}
            entry "$version"
        elif [ -n "$version" ]; then
            case $line in
                "- "*) printf '  * %s\n' "${line#- }" ;;
                "  "?*) printf '    %s\n' "${line#  }" ;;
            esac
        fi
    done <"$news"
    [ -n "$version" ] || { echo "changelog.sh: no version heading in $news" >&2; exit 1; }
    trailer "$date"
} | gzip -9n >"$out.tmp"
mv "$out.tmp" "$out"
