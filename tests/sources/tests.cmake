# The readers-on-store test generates its store with the demo generator: build it first.
add_dependencies(sources_test_readers_on_store ravelstone-demo-logs)
