#!/usr/bin/env bash
# Pieces that the gallery, the phone page, the import and the upload share
# are written once: each text below is found in src/ only in the files that
# hold the shared piece. A second copy (a page serving its files its own way,
# a second label-row reader, keyset or file-row write) fails the test.
# Usage: written_once_test.sh <source dir>
set -u
src="$1/src"
failed=0

# expect <text> <file>...: the files of src/ holding <text> are exactly these.
expect() {
  local text="$1"
  shift
  local want got
  want="$(printf '%s\n' "$@" | sort)"
  got="$(cd "$src" && grep -rlF --include='*.cpp' --include='*.h' -- "$text" . | sed 's|^\./||' | sort)"
  if [[ "$got" != "$want" ]]; then
    echo "FAIL: \"$text\" is in:"
    printf '  %s\n' ${got:-(nowhere)}
    echo "  expected only in: $*"
    failed=1
  fi
}

# once <text> <file>: one line of src/ holds <text>, in <file>.
once() {
  local got
  got="$(cd "$src" && grep -rnF --include='*.cpp' --include='*.h' -- "$1" . | sed 's|^\./||')"
  if [[ "$(wc -l <<<"$got")" != 1 || "${got%%:*}" != "$2" ]]; then
    echo "FAIL: \"$1\" is written more than once, or not in $2:"
    printf '  %s\n' "$got"
    failed=1
  fi
}

# The pages' files: lookup, validator, content types and security headers.
expect 'emplace_back("Content-Security-Policy"' webstatic/StaticFiles.cpp
expect 'emplace_back("X-Frame-Options"' webstatic/StaticFiles.cpp
expect 'emplace_back("Cache-Control", "no-cache")' webstatic/StaticFiles.cpp
expect 'NoneMatchHits(const std::string*' webstatic/StaticFiles.cpp webstatic/StaticFiles.h
expect '"text/javascript; charset=utf-8"' webstatic/StaticFiles.cpp
expect 'i < kAssetCount' # the lookup is webstatic::FindAsset over a page's table
# FileLabel rows: the head of a row is read in one place.
# The gallery's keyset clause.
once 'A.CreateTime=? AND A.FileId<?' datalayer/gallery.cpp
once 'IsCanDel = r.' datalayer/labelrow.h
# The file-row write of the import and the upload.
expect '.InsertFileInfo(' datalayer/filerowwrite.cpp
expect '->InsertFileInfo(' # no caller outside the shared write
expect '.UpdateFileInfo(' datalayer/filerowwrite.cpp
expect '->UpdateFileInfo(' # as above

if (( failed )); then exit 1; fi
echo "every shared piece is written once"
