#!/bin/sh
# names_no_checkout_folder.sh BINARY FOLDER: fails when BINARY holds the path FOLDER, as an 8-bit
# or as a UTF-16 text (a QStringLiteral): an installed program must not look into the checkout
# it was built from.
set -eu
binary=$1
folder=$2
hits=$({ strings -a "$binary"; strings -a -e l "$binary"; } | grep -F "$folder" | sort -u || true)
if [ -n "$hits" ]; then
  echo "$binary names $folder:"
  echo "$hits"
  exit 1
fi
