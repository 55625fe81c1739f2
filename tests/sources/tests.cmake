# The readers-on-store test generates its store with the demo generator: build it first.
add_dependencies(sources_test_readers_on_store ravelstone-demo-logs)
# The sieve's differential tests read two generated stores and the real samples under every
# filter, with value trees on and off: about a minute, several under AddressSanitizer.
add_dependencies(sources_test_row_sieve ravelstone-demo-logs)
set_tests_properties(sources.test_row_sieve PROPERTIES TIMEOUT 1200)
