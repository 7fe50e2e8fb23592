# Local key material is read from MOSS_TALLY_KEY_FILE at configure time (filled in with the
# local encryption code).
