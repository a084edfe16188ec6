#!/usr/bin/env bash
# Damages a built installer at a place that a test has located in it: the byte at OFFSET of
# EXECUTABLE is XORed with MASK (both numbers as bash reads them: 0x.. for hexadecimal).
#   change_byte.sh EXECUTABLE OFFSET MASK
set -euo pipefail
perl -e '
  open(my $file, "+<:raw", $ARGV[0]) or die "$ARGV[0]: $!";
  seek($file, $ARGV[1], 0) or die "seek: $!";
  read($file, my $byte, 1) == 1 or die "no byte at $ARGV[1]\n";
  seek($file, $ARGV[1], 0) or die "seek: $!";
  print $file chr(ord($byte) ^ $ARGV[2]) or die "write: $!";
  close($file) or die "close: $!";
' "$1" "$(($2))" "$(($3))"
