#!/usr/bin/env bash
# Makes a throw-away self-signed certificate for a loopback HTTPS server, unless a valid one is
# already there:  scripts/cert.sh DIR DAYS SUBJECT_ALT_NAMES  (writes DIR/cert.pem, DIR/key.pem)
set -euo pipefail
dir=$1 days=$2 names=$3
mkdir -p "$dir"
if [[ ! -s "$dir/cert.pem" ]] || ! openssl x509 -checkend 86400 -noout -in "$dir/cert.pem" >/dev/null; then
  openssl req -x509 -newkey rsa:2048 -nodes -days "$days" -subj "/CN=localhost" \
    -addext "subjectAltName=$names" -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
fi
