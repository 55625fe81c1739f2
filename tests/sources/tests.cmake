# The readers-on-store test generates its store with the demo generator: build it first.
add_dependencies(sources_test_readers_on_store ravelstone-demo-logs)
# The differential tests of the sieve and of the value trees read generated stores and the real
# samples under every filter: under a minute each, several under AddressSanitizer.
add_dependencies(sources_test_row_sieve ravelstone-demo-logs)
add_dependencies(sources_test_value_tree_rows ravelstone-demo-logs)
ravelstone_test_timeout(sources.test_row_sieve 900)
ravelstone_test_timeout(sources.test_value_tree_rows 1200)
ravelstone_test_timeout(sources.test_value_tree_samples 900)
# The copies test copies a store the demo generator writes: build it first.
add_dependencies(sources_test_copies_on_store ravelstone-demo-logs)
