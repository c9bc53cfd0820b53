#!/usr/bin/env bash
# The Debian package from CPack: it builds, installs into a clean folder
# (dpkg -x) and holds the program (stripped), the manual page, TESSARK.COM,
# TESSARK.DOC, the diskette image, the copyright and, where the source tree
# has one, the bash completion; its Depends name the shared libraries' packages.
# Exit 77 (skipped) where dpkg-deb or cpack is missing.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
completion=${2:-}
for tool in dpkg-deb cpack readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (Debian: dpkg, cmake, binutils)"; exit 77; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$work"/tessark_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single tessark_*.deb: $(ls "$work")"
deb=${debs[0]}
echo "== $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Architecture Depends

[ "$(dpkg-deb -f "$deb" Package)" = tessark ] || fail "package name"
version=$("$build/tessark" --version | awk '{ print $2 }')
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not the program's $version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libncursesw6 libtinfo6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

echo "== contents"
dpkg-deb -c "$deb" | tee "$work/contents" | awk '{ print $2, $NF }'
owners=$(awk '$2 != "root/root"' "$work/contents")
[ -z "$owners" ] || fail "files not owned by root: $owners"
expected=(usr/bin/tessark usr/share/man/man1/tessark.1.gz usr/share/tessark/TESSARK.COM
          usr/share/tessark/TESSARK.DOC usr/share/tessark/tessark-floppy.img usr/share/doc/tessark/copyright)
[ -n "$completion" ] && [ -f "$completion" ] && expected+=(usr/share/bash-completion/completions/tessark)
for path in "${expected[@]}"; do
  grep -q " \./$path\$" "$work/contents" || fail "the package lacks /$path"
done

root=$work/root
dpkg -x "$deb" "$root"
cmp "$root/usr/share/tessark/TESSARK.COM" "$build/TESSARK.COM" || fail "TESSARK.COM differs from the build's"
cmp "$root/usr/share/tessark/TESSARK.DOC" "$build/TESSARK.DOC" || fail "TESSARK.DOC differs from the build's"
cmp "$root/usr/share/tessark/tessark-floppy.img" "$build/tessark-floppy.img" || fail "the diskette image differs"
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
gzip -dc "$root/usr/share/man/man1/tessark.1.gz" | cmp -s - "$source_dir/tessark.1" || fail "the manual page differs"
cmp -s "$root/usr/share/doc/tessark/copyright" "$source_dir/LICENSE" || fail "copyright is not the LICENSE"
if readelf -S "$root/usr/bin/tessark" | grep -q '\.symtab'; then fail "/usr/bin/tessark is not stripped"; fi
[ "$("$root/usr/bin/tessark" --version)" = "tessark $version" ] || fail "the packaged program does not run"
echo "the package installs into a clean folder; contents as expected"
