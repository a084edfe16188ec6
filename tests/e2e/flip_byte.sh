#!/usr/bin/env bash
# Damages a built installer the way a broken download would: inverts one byte of EXECUTABLE
# within the bytes that it holds of FILE, found by a stretch of FILE's middle that the executable
# holds only once.
#   flip_byte.sh EXECUTABLE FILE
set -euo pipefail
perl -e '
  sub slurp { open(my $in, "<:raw", $_[0]) or die "$_[0]: $!"; local $/; return <$in>; }
  my $program = slurp($ARGV[0]);
  my $file = slurp($ARGV[1]);
  my $stretch = substr($file, int(length($file) / 2), 64);
  my $at = index($program, $stretch);
  die "the stretch is not found once\n" if $at < 0 || index($program, $stretch, $at + 1) >= 0;
  substr($program, $at + 32, 1) = chr(ord(substr($program, $at + 32, 1)) ^ 0xFF);
  open(my $out, ">:raw", $ARGV[0]) or die "$ARGV[0]: $!";
  print $out $program;
' "$1" "$2"
