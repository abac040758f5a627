#!/bin/sh
# End-to-end checks of tolvin-res, one scenario a run, each in a fresh folder:
#   sh tolvin_res_checks.sh TOOL SCENARIO
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"

printf 'line one\nline two\n' >in.txt

case $scenario in
packs-and-unpacks-every-kind)
  for kind in raw scrambled compressed auto; do
    echo old >packed.bin
    expect_exit 0 "$tool" pack --kind "$kind" in.txt packed.bin
    expect_exit 0 "$tool" unpack packed.bin back.txt
    cmp -s in.txt back.txt || fail "the $kind meta file unpacks to other bytes"
  done
  expect_no_temporary_file
  ;;
pack-keeps-the-old-file-on-failure)
  echo old >packed.bin
  # A name longer than 65,535 bytes makes the meta file writer fail once OUT is open.
  long_name=$(head -c 70000 /dev/zero | tr '\0' n)
  expect_exit 1 "$tool" pack --name "$long_name" in.txt packed.bin
  [ "$(cat packed.bin)" = old ] || fail "the old OUT is gone"
  expect_no_temporary_file
  ;;
refuses-a-folder-as-out)
  mkdir empty
  expect_exit 0 "$tool" pack in.txt packed.bin
  for command in pack unpack; do
    input=in.txt
    [ "$command" = unpack ] && input=packed.bin
    expect_exit 1 "$tool" "$command" "$input" empty
    expect_in_err "empty is a folder"
    [ -d empty ] || fail "$command removed the folder given as OUT"
  done
  ;;
cat-gives-the-reason)
  mkdir dir
  expect_exit 0 "$tool" pack in.txt packed.bin
  head -c 40 packed.bin >dir/damaged.txt
  expect_exit 1 "$tool" cat missing.txt --dir dir
  expect_in_err "missing.txt: No such file or directory"
  expect_exit 1 "$tool" cat damaged.txt --dir dir
  expect_in_err "damaged.txt: found, but its content cannot be read"
  ;;
ls-escapes-control-characters)
  mkdir dir
  touch dir/plain.txt "dir/$(printf 'line\nbreak')" "dir/$(printf 'tab\tand\001')"
  expect_exit 0 "$tool" ls --dir dir
  [ "$(wc -l <out)" -eq 3 ] || fail "not one line a name: $(cat out)"
  for line in 'dir	plain.txt' 'dir	"line\nbreak"' 'dir	"tab\tand\001"'; do
    grep -q -x -F -e "$line" out || fail "'$line' is not listed: $(cat out)"
  done
  ;;
verbose-shows-why-a-pack-was-dropped)
  mkdir pack
  cat >pack/broken.json <<'JSON'
{"chunks": [{"index": 0, "name": "missing-chunk.bin"}],
 "files": {"a.txt": {"size": 1, "fileSize": 1, "chunk": 0, "offset": 0, "sha256": ""}}}
JSON
  expect_exit 1 "$tool" ls --pack pack/broken.json
  ! grep -q 'contentpack' err || fail "the pack's log reached standard error without --verbose"
  expect_exit 1 "$tool" --verbose ls --pack pack/broken.json
  expect_in_err '\[contentpack\] \[error\] .*missing-chunk\.bin'
  ;;
image-writes-the-resized-png)
  mkdir dir
  # A 40 x 20 RGB PNG.
  echo 'iVBORw0KGgoAAAANSUhEUgAAACgAAAAUCAIAAABwJOjsAAAAJElEQVR4nO3NMQ0AAAwDoEqf81VGHxJ+8peJzSoWi8VisVg8UYzHrR1JiC96AAAAAElFTkSuQmCC' |
    base64 -d >dir/logo.png
  expect_exit 0 "$tool" image logo.png --size 20x10 --out small.png --dir dir
  { grep -q -x -F 'source: 40x20' out && grep -q -x -F 'result: 20x10' out; } || fail "sizes not printed: $(cat out)"
  expect_exit 0 "$tool" image logo.png --size 20x10 --out again.png --dir dir
  cmp -s small.png again.png || fail "the same request wrote other bytes"
  [ "$(head -c 8 small.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "OUT is not a PNG"
  expect_no_temporary_file
  ;;
image-keeps-the-old-file-on-failure)
  mkdir dir
  echo 'not an image' >dir/broken.png
  echo old >keep.png
  expect_exit 1 "$tool" image missing.png --size 8x8 --out keep.png --dir dir
  expect_in_err "Image 'missing.png' could not be accessed: No such file or directory"
  expect_exit 1 "$tool" image broken.png --size 8x8 --out keep.png --dir dir
  expect_in_err "broken.png: found, but it cannot be decoded as an image"
  [ "$(cat keep.png)" = old ] || fail "the old OUT is gone"
  expect_no_temporary_file
  ;;
names-wrong-values-and-kinds)
  expect_exit 2 "$tool" pack --kind bogus in.txt packed.bin
  expect_in_err "unknown kind 'bogus' (raw, scrambled, compressed or auto)"
  [ ! -e packed.bin ] || fail "a wrong kind wrote OUT"
  mkdir dir
  expect_exit 2 "$tool" image logo.png --size 0x10 --out small.png --dir dir
  expect_in_err "--size takes WxH, both whole numbers of at least 1, not '0x10'"
  expect_exit 1 "$tool" ls --factory
  expect_in_err "--factory lists nothing: this program embeds no listed resource names"
  for kind in raw scrambled compressed; do
    expect_exit 0 "$tool" pack --kind "$kind" in.txt packed.bin
    expect_exit 0 "$tool" unpack packed.bin back.txt
    grep -q -x "kind: $kind" out || fail "unpack printed: $(cat out)"
  done
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
