# Helpers of the scripts that check what the build installs and packs.

# Fails with `message` unless the files `want` and `got` hold the same bytes.
function(incjoin_expect_same_bytes want got message)
  file(SHA256 "${want}" want_hash)
  file(SHA256 "${got}" got_hash)
  if(NOT want_hash STREQUAL got_hash)
    message(FATAL_ERROR "${message}")
  endif()
endfunction()
