#!/usr/bin/env bash
# The Debian package from CPack: it builds, installs into a clean folder
# (dpkg -x) and holds the program (stripped), the manual page, TESSARK.COM,
# TESSARK.DOC, the diskette image, the copyright, the zsh completion and,
# where the source tree has one, the bash completion; its Depends name the
# shared libraries' packages. The helpers tessark-add-to-floppy and
# tessark-boot-image answer --help and, run from the clean folder, use the
# package's own files, not the source tree's.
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
          usr/share/tessark/TESSARK.DOC usr/share/tessark/tessark-floppy.img usr/share/doc/tessark/copyright
          usr/share/zsh/vendor-completions/_tessark usr/bin/tessark-add-to-floppy usr/bin/tessark-boot-image
          usr/libexec/tessark/text_page)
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
cmp -s "$root/usr/share/zsh/vendor-completions/_tessark" "$source_dir/completion/_tessark" ||
  fail "the zsh completion differs"
for program in usr/bin/tessark usr/libexec/tessark/text_page; do
  if readelf -S "$root/$program" | grep -q '\.symtab'; then fail "/$program is not stripped"; fi
done
[ "$("$root/usr/bin/tessark" --version)" = "tessark $version" ] || fail "the packaged program does not run"
echo "the package installs into a clean folder; contents as expected"

echo "== the helpers"
for helper in tessark-add-to-floppy tessark-boot-image; do
  [ -x "$root/usr/bin/$helper" ] || fail "/usr/bin/$helper is not executable"
  help=$("$root/usr/bin/$helper" --help) || fail "$helper --help ends with status $?"
  [[ $help == "usage: $helper "* ]] || fail "$helper --help: $help"
  echo "$helper --help: ${help%%$'\n'*}"
done
# Each helper from the clean folder takes the files installed beside it: a
# TESSARK.DOC changed there is the one copied, a text_page stand-in the one run.
if command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null; then
  echo "package's own" >> "$root/usr/share/tessark/TESSARK.DOC"
  mkfs.fat -C -F 12 "$work/boot.img" 1440 >/dev/null
  added=$("$root/usr/bin/tessark-add-to-floppy" "$work/boot.img" 2>&1) || fail "tessark-add-to-floppy: $added"
  echo "${added##*$'\n'}"
  MTOOLS_SKIP_CHECK=1 mcopy -n -i "$work/boot.img" ::/TESSARK.DOC "$work/copied.doc"
  cmp -s "$work/copied.doc" "$root/usr/share/tessark/TESSARK.DOC" ||
    fail "tessark-add-to-floppy did not copy the package's TESSARK.DOC"
else
  echo "(mkfs.fat or mcopy missing: tessark-add-to-floppy not run)"
fi
message=$("$root/usr/bin/tessark-boot-image" "$work/no.img" 2>&1) && fail "tessark-boot-image booted a missing image"
[ "$message" = "tessark-boot-image: no image $work/no.img" ] || fail "tessark-boot-image on a missing image: $message"
head -c 1048576 /dev/zero > "$work/zeros.img"
mv "$root/usr/libexec/tessark/text_page" "$work/text_page"
message=$("$root/usr/bin/tessark-boot-image" --headless "$work/zeros.img" 2>&1) && fail "tessark-boot-image ran without text_page"
[[ $message == "tessark-boot-image: no $root/usr/libexec/tessark/text_page "* ]] ||
  fail "tessark-boot-image does not look for the package's text_page: $message"
mv "$work/text_page" "$root/usr/libexec/tessark/text_page"
# The packaged tessark installs on the demo disk, the packaged helper boots it.
if command -v qemu-system-i386 >/dev/null && command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null; then
  "$source_dir/tools/make_demo_disk.sh" "$build/demo_parts" "$work/demo.img" >/dev/null
  (cd "$work" && "$root/usr/bin/tessark" --yes --disk demo.img >/dev/null) || fail "the packaged tessark did not install"
  screen=$("$root/usr/bin/tessark-boot-image" --headless --timeout 120 "$work/demo.img") ||
    fail "tessark-boot-image did not boot the demo disk: $screen"
  grep -q "WINBOOT.SYS has been started" <<<"$screen" || fail "tessark-boot-image shows: $screen"
  echo "tessark-boot-image: WINBOOT.SYS has been started"
else
  echo "(qemu-system-i386, mkfs.fat or mcopy missing: tessark-boot-image not booted)"
fi
echo "the helpers run from the clean folder on the package's own files"
