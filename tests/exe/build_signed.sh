#!/bin/bash
# Makes a throwaway code-signing certificate and builds the installer signed with it, in a build
# tree of its own (a fixture's setup). The certificate is left as <folder>/certificate.pem.
# usage: build_signed.sh <source tree> <folder> <cmake arguments...>
set -euo pipefail
source_tree=$1 folder=$2
shift 2
rm -rf "$folder"
mkdir -p "$folder"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorvel Frostlark test signer" \
  -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
  -keyout "$folder/key.pem" -out "$folder/certificate.pem" 2>/dev/null
openssl rand -hex 16 >"$folder/password"
openssl pkcs12 -export -inkey "$folder/key.pem" -in "$folder/certificate.pem" \
  -passout "file:$folder/password" -out "$folder/certificate.p12"
cmake -S "$source_tree" -B "$folder/build" -G Ninja "$@" \
  -DSIGNING_PKCS12="$folder/certificate.p12" -DSIGNING_PASSWORD_FILE="$folder/password"
cmake --build "$folder/build" --target installer
