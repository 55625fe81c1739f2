# The .evtx store test writes its stores with the demo generator: build it first.
add_dependencies(platform_test_offline_store_evtx ravelstone-demo-logs)
